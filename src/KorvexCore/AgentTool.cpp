/*
 * Parses a whole-file write out of a model reply and holds the text helpers this needs.
 * parseWriteFile repairs the encoding, splits the reply into lines, then checks header, path,
 * opening fence, closing fence, body and trailing text in that order, stopping at the first
 * failure. NotATool lets AgentReply::parse go on to look for a command, whereas InvalidTool ends
 * the reading with a message. Headers are compared in a normalised form, but the path is taken
 * from the original text and refused if normalising would change it. The file-writing switch at
 * the end is separate process-wide state that the parser does not consult.
 */
#include "KorvexCore/AgentTool.hpp"

#include <atomic>
#include <vector>

#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {


constexpr std::string_view kMalformedHeader =
    "Malformed WRITE_FILE header: the first line must be exactly `WRITE_FILE: <path>`.";

bool isAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool isBlank(std::string_view line) { return text::trimWhitespace(line).empty(); }

// deobfuscate, NFKC, optionally trimmed of white space, upper-cased. Plain
// ASCII lines, nearly every line of a reply, skip the Unicode services.
std::string normalisedForm(std::string_view line, bool trim) {
  if (isAscii(line)) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) continue;
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c);
    }
    if (!trim) return out;
    return std::string(text::trimWhitespace(out));
  }
  // Invisible characters are removed before NFKC and trimming, so they can neither split the
  // keyword nor shield white space at the ends.
  std::string normal = text::nfkc(AgentTool::deobfuscate(line));
  if (trim) normal = std::string(text::trimWhitespace(normal));
  return text::uppercase(normal);
}

// The underscore is included, so "WRITE FILE", "write-file" and "**WRITE_FILE**" all reduce to the
// same nine letters.
bool isFiller(char c) {
  switch (c) {
    case '*':
    case '`':
    case '#':
    case '>':
    case '_':
    case '-':
    case ' ': return true;
    default: return false;
  }
}

// The tab is no filler, but the normalised form has already dropped it as a
// control character: a misspelt header behind a tab is an attempt too, so a
// reply holding one is refused and never read as a command.
bool looksLikeHeaderAttempt(std::string_view line) {
  const std::string normal = normalisedForm(line, false);
  std::string kept;
  kept.reserve(9);
  for (const char c : normal) {
    if (isFiller(c)) continue;
    kept.push_back(c);
    // Nine is the length of "WRITEFILE"; later characters cannot change the prefix test.
    if (kept.size() == 9) break;
  }
  return text::startsWith(kept, "WRITEFILE");
}

// splitLines breaks only at line feeds and carriage returns, so the other separators can still sit
// inside a path.
bool isLineSeparator(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Only the two ends of a path are tested, so `it's.txt` passes while `'a.txt'` does not.
bool isForbiddenFirst(char32_t c) { return c == U'`' || c == U'"' || c == U'\'' || c == U'<' || c == U'*'; }
bool isForbiddenLast(char32_t c) { return c == U'`' || c == U'"' || c == U'\'' || c == U'>' || c == U'*'; }

std::size_t leadingBackticks(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == '`') ++n;
  return n;
}

std::atomic<bool>& fileWriteSwitch() {
  static std::atomic<bool> on{true};
  return on;
}

}  // namespace

// `reply` must not point into `normal`, which is cleared first, and `normal` must stay alive and
// unchanged while the returned views are used.
std::vector<std::string_view> AgentTool::splitLines(std::string& normal, std::string_view reply) {
  normal.clear();
  normal.reserve(reply.size());
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] == '\r') {
      normal.push_back('\n');
      // Skips the second half of a pair, so "a\r\nb\rc" gives three lines and no empty one.
      if (i + 1 < reply.size() && reply[i + 1] == '\n') ++i;
    } else {
      normal.push_back(reply[i]);
    }
  }
  return text::split(normal, '\n');
}

// The promises here mirror parseWriteFile: the longer-fence rule, the final newline and one write
// per reply. Change both together.
const std::string& AgentTool::writeFileContract() {
  static const std::string contract = text::join(
      {"To create or overwrite a whole file, reply with:", "WRITE_FILE: <relative/path>", "```",
       "<the complete new file contents>", "```",
       "The path is relative to the shell's current working directory (shown in the session context), not the "
       "project root this task started in. Absolute paths are allowed. The user sees the resolved absolute path "
       "before approving. Each line inside the block becomes a line of the file, and the saved file ends with a "
       "newline, so don't add a blank line at the end to get one. If the file's contents themselves contain a line "
       "of three backticks, open and close the block with FOUR or more backticks instead (a longer fence than any "
       "run inside the file). Use this only for whole-file writes you are confident about; the user still previews "
       "the diff and approves it. For anything else, use COMMAND:."},
      "\n");
  return contract;
}

std::string AgentTool::deobfuscate(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  text::forEachScalar(s, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (text::isDefaultIgnorable(c) || text::isControl(c) || text::isFormat(c)) return;
    out.append(s.substr(offset, length));
  });
  return out;
}

std::string AgentTool::withoutInvisibles(std::string_view s) {
  // ASCII holds no default-ignorable or format characters, so the text can be copied as it is.
  if (isAscii(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  text::forEachScalar(s, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (text::isDefaultIgnorable(c) || text::isFormat(c)) return;
    out.append(s.substr(offset, length));
  });
  return out;
}

// Splits at the first colon, so later colons stay in the path. The keyword is compared normalised,
// while the path is only trimmed, which leaves odd characters in place for parseWriteFile to
// refuse.
std::optional<std::string> AgentTool::literalWritePath(std::string_view header) {
  std::size_t offset = 0;
  std::optional<std::size_t> colon;
  std::size_t colonLength = 0;
  while (offset < header.size()) {
    const auto d = text::decodeUtf8At(header, offset);
    // A fullwidth colon counts as well, because NFKC maps it to ":".
    const bool isColon = d.scalar == U':' || (d.scalar >= 0x80 && text::nfkc(text::fromScalar(d.scalar)) == ":");
    if (isColon) {
      colon = offset;
      colonLength = d.length;
      break;
    }
    offset += d.length;
  }
  if (!colon) return std::nullopt;
  if (normalisedForm(header.substr(0, *colon), true) != "WRITE_FILE") return std::nullopt;
  return std::string(text::trimWhitespace(header.substr(*colon + colonLength)));
}

std::optional<std::size_t> AgentTool::openingFenceLength(std::string_view line) {
  const std::string_view t = text::trimWhitespace(line);
  const std::size_t n = leadingBackticks(t);
  if (n < 3) return std::nullopt;
  // An info string such as "```cpp" is accepted, but a further backtick means inline code like
  // "```x```", not a fence.
  if (t.substr(n).find('`') != std::string_view::npos) return std::nullopt;
  return n;
}

AgentTool::ParseResult AgentTool::parseWriteFile(std::string_view reply) {
  // Runs before the copies below, so an oversized reply costs only a size comparison.
  if (reply.size() > maxReplyBytes) return InvalidTool{std::string(replyTooLong)};
  const std::string repaired = text::isValidUtf8(reply) ? std::string(reply) : text::repairUtf8(reply);
  std::string normal;
  const auto lines = splitLines(normal, repaired);

  std::size_t h = 0;
  while (h < lines.size() && isBlank(lines[h])) ++h;
  if (h == lines.size()) return NotATool{};

  if (!text::startsWith(normalisedForm(lines[h], true), "WRITE_FILE:")) {
    // Scans every remaining line, so a write header placed after prose or a COMMAND: line is
    // refused instead of being passed over.
    for (std::size_t i = h; i < lines.size(); ++i)
      if (looksLikeHeaderAttempt(lines[i])) return InvalidTool{std::string(kMalformedHeader)};
    return NotATool{};
  }

  const auto path = literalWritePath(lines[h]);
  // Still reachable after the prefix test: U+2A74 normalises to "::=", which satisfies that test
  // but is not a colon by itself.
  if (!path) return InvalidTool{"WRITE_FILE header is malformed."};
  // Must precede the front() and back() calls below, which need at least one character.
  if (path->empty()) return InvalidTool{"WRITE_FILE is missing a path."};
  if (path->size() > maxPathBytes) return InvalidTool{"WRITE_FILE path is too long."};
  const std::u32string scalars = text::toScalars(*path);
  for (const char32_t c : scalars)
    if (isLineSeparator(c)) return InvalidTool{"WRITE_FILE path contains a line separator."};
  if (isForbiddenFirst(scalars.front()) || isForbiddenLast(scalars.back()))
    return InvalidTool{"WRITE_FILE path must be bare (no backticks, quotes, angle brackets or emphasis)."};
  // NFC on the left accepts a decomposed accent, as both sides compose to the same letter. An "fi"
  // ligature differs, because only NFKC expands it.
  if (text::nfc(*path) != text::nfkc(deobfuscate(*path)))
    return InvalidTool{"WRITE_FILE path contains control, invisible, or compatibility characters."};

  std::size_t o = h + 1;
  while (o < lines.size() && isBlank(lines[o])) ++o;
  const auto fence = o < lines.size() ? openingFenceLength(lines[o]) : std::nullopt;
  if (!fence) return InvalidTool{"WRITE_FILE has no opening code fence."};

  std::optional<std::size_t> close;
  for (std::size_t i = o + 1; i < lines.size(); ++i) {
    const std::string_view t = text::trimWhitespace(lines[i]);
    // The first line made up solely of enough backticks closes the block. With a fence of four, a
    // "```" line is content; with three, it ends the body.
    if (!t.empty() && leadingBackticks(t) == t.size() && t.size() >= *fence) {
      close = i;
      break;
    }
  }
  if (!close) return InvalidTool{"WRITE_FILE's code fence is not closed."};

  for (std::size_t i = o + 1; i < *close; ++i) {
    const std::string_view t = text::trimWhitespace(lines[i]);
    const std::size_t n = leadingBackticks(t);
    // A body line like "```cpp" inside a three-backtick fence suggests a nested block whose own
    // end would have been taken for the outer one, so the write is refused, not cut short.
    if (n >= *fence && !text::trimWhitespace(t.substr(n)).empty())
      return InvalidTool{"WRITE_FILE's body opens a code fence as long as the outer one; use a longer outer fence."};
  }
  for (std::size_t i = *close + 1; i < lines.size(); ++i)
    if (!isBlank(lines[i]))
      return InvalidTool{"Unexpected content after the WRITE_FILE block (send exactly one write)."};

  std::string contents;
  // Lines are copied untrimmed, each ending in a line feed whatever ending the reply used.
  // Adjacent fences give an empty file.
  for (std::size_t i = o + 1; i < *close; ++i) {
    contents.append(lines[i]);
    contents.push_back('\n');
  }
  return Write{AgentToolCall::WriteFile{*path, std::move(contents)}};
}

bool AgentTools::fileWriteEnabled() { return fileWriteSwitch().load(); }
void AgentTools::setFileWriteEnabled(bool on) { fileWriteSwitch().store(on); }

}  // namespace korvex
