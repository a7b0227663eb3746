#pragma once
// Small helpers that the class rules share; private to the library.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Rules/ClassRules.hpp"

namespace korvex::class_rules {

inline constexpr const char* kPrivilegeNote = "Runs as root (sudo) — affects the whole system, not just your files.";

inline Words privilegeNote(bool privileged) { return privileged ? Words{kPrivilegeNote} : Words{}; }

// A finding that cannot be undone, with the notes after it.
inline RiskAssessment lastingWith(RiskAssessment::Tier tier, std::string text, const Words& then = {}) {
  RiskAssessment r{tier, {std::move(text)}, false, std::nullopt};
  r.findings.insert(r.findings.end(), then.begin(), then.end());
  return r;
}

// The operands: the arguments that are no option, in order.
Words operandsOf(const Words& args);
bool hasWord(const Words& args, std::initializer_list<std::string_view> words);
// The values of an option, every time it stands: "-u 0", "-u0", a cluster
// ending in the letter, "--uid 0", "--uid=0".
Words optionValuesOf(const Words& args, char letter, std::string_view longName);
// A short option cluster holding `letter` ("-fr" holds 'r').
bool hasShortLetter(const Words& args, char letter);

// The folder a web server shares ("." for the one it runs in), if `cmd`
// serves one.
std::optional<std::string> servedFolder(const std::string& cmd, const Words& args);
// A home folder, the root or a secret served to the network; relative
// folders lie in `workingFolder` when a preceding "cd" chose one.
RiskAssessment folderServed(const std::string& cmd, const Words& args, bool privileged,
                            const std::optional<std::string>& workingFolder);

// A code server (a notebook) open on every address with no token.
RiskAssessment openCodeServer(const std::string& cmd, const Words& args, bool privileged);

// A compressor replacing a tree or a glob of the user's files (or the
// system's) with compressed copies.
RiskAssessment compressionInPlace(const std::string& cmd, const Words& args, bool privileged);

// The same as `archiveExtraction`, with the folder a preceding "cd" chose.
RiskAssessment extractionInto(const std::string& cmd, const Words& args, bool privileged,
                              const std::optional<std::string>& workingFolder);

}  // namespace korvex::class_rules
