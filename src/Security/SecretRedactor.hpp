#pragma once
// The one scrubber of obvious secrets in text that leaves the computer (cloud
// prompts, shared fixes, runbook drafts, terminal snapshots, provider error
// bodies). A fixed, ordered list of patterns; each later pattern sees the
// output of the earlier ones, so a key name can disappear with its already
// redacted value.

#include <array>
#include <string>
#include <string_view>

namespace korvex {

struct SecretRedactor {
  // "‹redacted›": ten characters, 14 bytes of UTF-8.
  static constexpr std::string_view placeholder = "\u2039redacted\u203A";

  // What the privacy settings list; redaction does not read it.
  static constexpr std::array<std::string_view, 6> categories = {
      "API keys & tokens (OpenAI, Anthropic, Slack, GitHub, Google, JWTs)",
      "Authorization / Bearer headers",
      "Passwords & secrets in KEY=VALUE form",
      "Connection-string credentials (user:pass@host)",
      "Private-key blocks (PEM / SSH)",
      "Long hex / base64 blobs (hashes, keys)",
  };

  // Every match of every pattern replaced by the placeholder. Never fails;
  // safe from any thread.
  static std::string redact(std::string_view text);

  // The same result by running every pattern over the whole text, without
  // the shortcuts that keep `redact` fast; for tests and the bench.
  static std::string redactWithoutShortcuts(std::string_view text);
};

}  // namespace korvex
