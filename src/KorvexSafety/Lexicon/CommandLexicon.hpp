#pragma once
// The shared shell vocabulary: the command-name sets that the risk rules and
// the agent's policies sort commands by, a line's verb and arguments, a few
// quick one-sided tests on a line, and the test for credential paths. All
// rules are pure over text; the sets are built once, on first use.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Parser/Tokenizer.hpp"

namespace korvex::CommandLexicon {

const StringSet& shellOperators();
const StringSet& interpreters();
const StringSet& nonShellInterpreters();
// Single characters, each as a one-byte text.
const StringSet& expansionMetacharacters();
const StringSet& downloaders();
const StringSet& transferVerbs();
const StringSet& sshFamily();
const StringSet& archivers();
const StringSet& payloadGenerators();
const StringSet& tier0AutoRunVerbs();
const StringSet& targetReadVerbs();
const StringSet& tier1TrustVerbs();
const StringSet& neverAutoRunReaders();
const StringSet& createVerbs();

// The first word's last path component, lower-cased; no unwrapping.
std::optional<std::string> verb(std::string_view line);
// Every word after the first, operators left out.
std::vector<std::string> arguments(std::string_view line);

bool hasShellOperator(std::string_view line);
bool hasExpansionMetacharacter(std::string_view line);
bool hasInlineInterpreterCode(std::string_view line);
bool isFollowOrWatch(std::string_view verb, const std::vector<std::string>& args);
bool isUnboundedScan(std::string_view verb, const std::vector<std::string>& args);
bool isSensitivePath(std::string_view path);

// The last path component by the platform's rules ("/" for only slashes).
std::string lastPathComponent(std::string_view path);

// --- Path probes: the only lexicon operations that read the file system.
// They only read, never follow a link they report as a link, and fold every
// failure into their answers. Callable from any thread; each answer is a
// snapshot of the moment.

enum class PathKind { regularFile, directory, nonRegular, missing };

struct ProbedPath {
  std::string canonicalPath;
  PathKind kind = PathKind::missing;
  friend bool operator==(const ProbedPath&, const ProbedPath&) = default;
};

// What a create command aimed at one path would make.
struct CreateResolution {
  std::string canonicalAnchor;  // the longest existing leading part, canonical; "/" at least
  bool anchorIsDir = false;
  std::vector<std::string> toCreate;
  bool leafIsExistingSymlink = false;
  PathKind leafKind = PathKind::missing;
  std::string fullLiteralPath;  // joined to the base, nothing resolved
  friend bool operator==(const CreateResolution&, const CreateResolution&) = default;
};

std::optional<std::string> realpathOfExisting(std::string_view path);
std::string canonicalize(std::string_view path, std::string_view base);
ProbedPath probe(std::string_view path, std::string_view base);
const StringSet& safeCreateOptions(std::string_view verb);
CreateResolution resolveCreateTarget(std::string_view path, std::string_view base);
bool isPlainCreatableComponent(std::string_view component);
bool anyCreatedComponentSensitive(const CreateResolution& resolution);

inline Tokenizer::Tokens tokenize(std::string_view line) { return Tokenizer::tokenize(line); }
inline std::vector<Tokenizer::Tokens> splitCommands(const Tokenizer::Tokens& tokens) {
  return Tokenizer::splitCommands(tokens);
}
inline std::vector<Tokenizer::Tokens> split(const Tokenizer::Tokens& tokens,
                                            const std::set<std::string, std::less<>>& separators) {
  return Tokenizer::split(tokens, separators);
}

}  // namespace korvex::CommandLexicon
