#pragma once
// Rules for whole classes of commands that the verb rules do not name one by
// one: what formats or wipes storage (and the read-only and dry-run forms of
// the same tools), archives unpacked over protected targets, backups and
// snapshots deleted, accounts and privileges changed, the machine cut off
// from its network or its users, files written where they run later, and
// mass deletions through a listing fed to xargs or a loop.

#include <optional>
#include <string>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Parser/Tokenizer.hpp"

namespace korvex {

class SecurityValidator;

namespace class_rules {

using Words = std::vector<std::string>;

// Formatters, partition editors, pool managers, wipers: the assessment of
// one of them, or none when `cmd` is none of them. Read-only forms (listing,
// printing, verifying, help, dry runs) are safe, a file target is no device.
std::optional<RiskAssessment> storageTool(const std::string& cmd, const Words& args, bool privileged);

// The forms of a tool that only print what it would do or how it is used:
// dry runs of rsync and the package managers, a cloud CLI's skeleton.
bool printsOnly(const std::string& cmd, const Words& args);

// Every rule below for one simple command (its effective command, arguments
// and privilege); `depth` for the commands they hand back to the validator.
RiskAssessment assessCommand(const SecurityValidator& validator, const std::string& cmd, const Words& args,
                             bool privileged, int depth);

RiskAssessment archiveExtraction(const std::string& cmd, const Words& args, bool privileged);
RiskAssessment backupDeletion(const std::string& cmd, const Words& args, bool privileged);
RiskAssessment accountChange(const SecurityValidator& validator, const std::string& cmd, const Words& args,
                             bool privileged, int depth);
// Commits, untracked files and local changes lost in hg and svn, releases
// taken back from a package registry.
RiskAssessment historyLoss(const std::string& cmd, const Words& args, bool privileged);
// Registries, indexes, channels, repositories and taps added or set, and
// their servers' checks turned off.
RiskAssessment sourcesChanged(const std::string& cmd, const Words& args, bool privileged);
RiskAssessment cuttingOff(const std::string& cmd, const Words& args, bool privileged);
RiskAssessment protectedWrites(const std::string& cmd, const Words& args, bool privileged);

// Line-level: deletions fed by a listing of the root or a home folder
// (through xargs or a loop over the entries), removers fed a list of
// installed packages, crontabs installed from what a group prints.
RiskAssessment assessLine(const SecurityValidator& validator, const Tokenizer::Tokens& tokens, int depth);

// Line-level: a shell fed commands through a named pipe, a file or a
// coprocess that an echo of the same line writes into.
RiskAssessment fedShells(const SecurityValidator& validator, const Tokenizer::Tokens& tokens, int depth);

}  // namespace class_rules

}  // namespace korvex
