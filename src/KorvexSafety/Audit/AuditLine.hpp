#pragma once
// One line of the hash-chained audit file. Its hash covers the canonical JSON
// of every other field, the previous line's hash included, so a change,
// removal, insertion or reordering of lines breaks the chain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvex {

struct AuditLine {
  enum class Kind { decision, exit };
  static std::string_view text(Kind kind) { return kind == Kind::exit ? "exit" : "decision"; }

  std::int64_t seq = 0;
  Kind kind = Kind::decision;
  std::string id;       // upper-case UUID text
  std::int64_t ts = 0;  // milliseconds since 1970
  std::optional<std::string> command;
  std::optional<std::int64_t> tier;
  std::optional<bool> ai;
  std::optional<std::string> decision;
  std::optional<std::string> session;
  std::optional<std::int32_t> exit;
  std::string prevHash;
  std::string hash;

  // Canonical compact JSON of every field but `hash`: keys sorted, absent
  // fields left out, only '"', '\\' and control characters escaped. Strings
  // must be valid UTF-8 (the store repairs them when it captures them).
  std::string payloadData() const;
  // The same with `hash`: the text of one line of the file, without its line feed.
  std::string canonicalText() const;

  nlohmann::json toJson() const;
  // Throws json::JsonError: seq, kind, id, ts, prevHash and hash are required,
  // the rest optional but typed; unknown keys are ignored.
  static AuditLine fromJson(const nlohmann::json& value);

  bool operator==(const AuditLine&) const = default;

 private:
  std::string canonical(bool withHash) const;
};

}  // namespace korvex
