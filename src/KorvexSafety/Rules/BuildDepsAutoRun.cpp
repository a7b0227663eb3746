/*
 * Decides by form alone whether a command line is a routine package-manager or build call. The raw
 * first word is checked before the lexicon splits the line into verb and arguments; then each
 * argument must be plain, and the verb's table entry limits which words may follow and how many.
 */
#include "KorvexSafety/Rules/BuildDepsAutoRun.hpp"

#include <algorithm>

#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex::BuildDepsAutoRun {

// "make" has no entry because its targets are free names; isSafeAutoRunForm handles it before the
// lookup.
const std::map<std::string, StringSet, std::less<>>& exactSubcommands() {
  static const std::map<std::string, StringSet, std::less<>> table{
      {"npm", {"install", "ci", "i", "test", "build", "lint", "typecheck"}},
      {"yarn", {"install", "ci", "test", "build", "lint", "typecheck"}},
      {"pnpm", {"install", "i", "ci", "test", "build", "lint", "typecheck"}},
      {"cargo", {"build", "test", "check", "fetch", "clippy", "bench", "doc"}},
      {"bundle", {"install", "update", "check"}},
  };
  return table;
}

const StringSet& nodePackageManagers() {
  static const StringSet set{"npm", "yarn", "pnpm"};
  return set;
}

namespace {

// The raw line's text before its first white-space character of any kind.
std::string_view firstRawWord(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    // Decoding whole characters lets a multi-byte space end the word too.
    const auto d = text::decodeUtf8At(line, i);
    if (text::isInSet(d.scalar, text::TrimSet::whiteSpaceProperty) || text::isNewline(d.scalar)) break;
    i += d.length;
  }
  return line.substr(0, i);
}

bool isPlainArgument(const std::string& arg) {
  static const LazyRegex plain("^[A-Za-z0-9][A-Za-z0-9._:+-]*$");
  if (arg.empty()) return false;
  // Of these, only ".." could pass the pattern below, as in "a..b".
  for (std::string_view banned : {"..", "/", "~", "=", "@"}) {
    if (arg.find(banned) != std::string::npos) return false;
  }
  return plain->matchesWhole(arg);
}

}  // namespace

bool isSafeAutoRunForm(std::string_view line) {
  // Refuses "./npm install" and "CI=1 npm test" on the text as typed.
  if (firstRawWord(line).find_first_of("/\\=") != std::string_view::npos) return false;
  const auto verb = CommandLexicon::verb(line);
  if (!verb) return false;
  const auto args = CommandLexicon::arguments(line);
  if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "-"); })) {
    return false;
  }
  if (!std::all_of(args.begin(), args.end(), isPlainArgument)) return false;
  if (*verb == "make") return args.size() <= 1;
  const auto& table = exactSubcommands();
  const auto entry = table.find(*verb);
  if (entry == table.end()) return false;
  if (args.empty()) return true;
  // "npm install" passes; "npm install lodash" has two arguments and is refused.
  if (entry->second.contains(args[0])) return args.size() == 1;
  // Any plain script name passes: "npm run build" does, "npm run" and "cargo run" do not.
  if (nodePackageManagers().contains(*verb) && args[0] == "run") return args.size() == 2;
  return false;
}

}  // namespace korvex::BuildDepsAutoRun
