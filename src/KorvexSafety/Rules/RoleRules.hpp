#pragma once
// Rules over the lexicon's roles, for every program at once: what a command
// writes, deletes or changes the permissions of, what it runs, what it sends,
// and what it changes that acts later. A program the lexicon does not know is
// judged as if it wrote every protected target it names, and is never safe.

#include <string>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"

namespace korvex {

class SecurityValidator;

namespace role_rules {

using Words = std::vector<std::string>;

// `cmd` as the validator names it; `mayBeProgram` false where the name is
// the user's own script named by its path, a function the line defines or a
// case pattern, which the lexicon cannot know.
RiskAssessment assess(const SecurityValidator& validator, const std::string& cmd, const Words& args, bool privileged,
                      bool mayBeProgram, int depth);

// What the runners in front of a command ("strace -o F", "firejail --put
// …", "sudo -u x") do with their own options and operands: the words of one
// stage as written, up to the command `effectiveCmd` they run, which is
// judged on its own.
RiskAssessment assessRunners(const SecurityValidator& validator, const Words& stageWords,
                             const std::string& effectiveCmd, bool privileged, int depth);

// Whether the command writes, deletes or changes the permissions of any of
// its words, by its entry (an unknown program may).
bool changesFiles(const std::string& cmd, const Words& args);

// A help, version, dry-run or listing form that runs nothing it is handed:
// whatever else it names, it changes nothing.
bool isReadOnlyForm(const std::string& cmd, const Words& args);

}  // namespace role_rules

}  // namespace korvex
