/*
 * Turns the text of a shell report into a value the session can act on. classifyMark splits an OSC
 * 133 payload at its semicolons, checks the nonce in the field where that kind of mark carries it,
 * and answers Ignored for what does not fit. localPathFromOsc7 does the same for directory
 * reports, taking the host off a file URL and decoding the rest. Both work on their arguments
 * alone and keep no state, so the session may classify the same payload more than once, when it is
 * parsed and again when it is handled.
 */
#include "Terminal/ShellMarks.hpp"

#include <vector>

namespace korvex::shell_marks {

namespace {

// Gives one field more than there are semicolons and keeps empty ones: "L;x;" has three fields,
// the last of them empty. Even an empty payload gives one field, which is why classifyMark may
// read fields[0] without a test. The views point into the payload and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view payload) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto at = payload.find(';', start);
    if (at == std::string_view::npos) {
      fields.push_back(payload.substr(start));
      return fields;
    }
    fields.push_back(payload.substr(start, at - start));
    start = at + 1;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // An escape needs two more characters. In "%41" the test is 0 + 2 >= 3, which is false, and
    // the result is "A"; in "%4" it is 2 >= 2, so the text is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace

// The differences of all bytes are gathered with "or" and tested once at the end, so the loop has
// no early exit. Only a difference in length returns at once.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

MarkOutcome classifyMark(std::string_view payload, std::string_view nonce) {
  const auto fields = splitFields(payload);
  const std::string_view kind = fields[0];
  const std::size_t count = fields.size();
  if (kind == "A" || kind == "B") return {MarkOutcome::Prompt{}};
  if (kind == "C") {
    if (count < 2 || !constantTimeEquals(fields[1], nonce)) return {};
    // The token needs both the sequence and the hash, which only zsh sends. The two-field mark of
    // bash and fish is still a valid start, just without a token.
    if (count == 4) return {MarkOutcome::CommandStart{CommandMarkToken::make(fields[2], fields[3])}};
    return {MarkOutcome::CommandStart{}};
  }
  if (kind == "D") {
    // In a finish mark the nonce is the third field, after the exit status: "D;1;nonce;7" means
    // status 1 for sequence 7. Without the count test a shorter mark would be read past its last
    // field.
    if (count < 3 || !constantTimeEquals(fields[2], nonce)) return {};
    MarkOutcome::Finished finished;
    // A status that is no number or does not fit 32 bits leaves the exit at 0, and the mark still
    // counts as a finish. A negative sequence is dropped in the same way.
    if (auto exit = parseMarkInteger(fields[1]); exit && *exit >= INT32_MIN && *exit <= INT32_MAX)
      finished.exit = static_cast<std::int32_t>(*exit);
    if (count == 4)
      if (auto seq = parseMarkInteger(fields[3]); seq && *seq >= 0) finished.seq = *seq;
    return {finished};
  }
  if (kind == "L") {
    if (count < 2 || !constantTimeEquals(fields[1], nonce)) return {};
    // Two fields say that keys are waiting and the line is not settled yet. A third field settles
    // it: 1 for a line that holds text, 0 for an empty one.
    if (count == 2) return {MarkOutcome::LineStartsWithInput{}};
    if (fields[2] == "1") return {MarkOutcome::LineSettled{true}};
    if (fields[2] == "0") return {MarkOutcome::LineSettled{false}};
    return {};
  }
  return {};
}

std::optional<std::string> localPathFromOsc7(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string_view s = *text;
  constexpr std::string_view scheme = "file://";
  // A text without the scheme is taken as a plain path and not decoded, so a "%" in it stays as it
  // is.
  if (s.substr(0, scheme.size()) != scheme) return std::string(s);
  std::string_view rest = s.substr(scheme.size());
  // The host ends at the first "/"; the rest is the percent-encoded path,
  // taken whole: "?" and "#" are the directory's own characters here.
  const auto slash = rest.find('/');
  if (slash != std::string_view::npos) rest = rest.substr(slash);
  if (auto decoded = percentDecode(rest)) return decoded;
  return std::string(rest);
}

}  // namespace korvex::shell_marks
