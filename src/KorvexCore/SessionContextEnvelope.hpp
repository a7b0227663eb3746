#pragma once
// A session's memory of what the user just did: a ring of its latest finished
// commands plus where they ran, rendered into the situational block that goes
// with assistant requests. The newest record is the request's focal command
// and travels separately, so the block shows only the ones before it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvexCore/CloudContextLevel.hpp"
#include "KorvexCore/CommandRecord.hpp"

namespace korvex {

class SessionContextEnvelope {
 public:
  // The command a request is about, with its output and exit code.
  struct Focal {
    std::optional<std::string> command;
    std::string output;
    std::optional<std::int32_t> exitCode;
    friend bool operator==(const Focal&, const Focal&) = default;
  };

  // A capacity below 1 is stored as 1.
  explicit SessionContextEnvelope(int capacity, std::optional<std::string> cwd = std::nullopt,
                                  std::optional<std::string> gitBranch = std::nullopt,
                                  std::optional<std::string> projectSummary = std::nullopt);

  const std::vector<CommandRecord>& records() const { return records_; }
  int capacity() const { return capacity_; }

  std::optional<std::string> cwd;
  std::optional<std::string> gitBranch;
  std::optional<std::string> projectSummary;

  // Adds `record` as the newest and drops the oldest beyond the capacity.
  void append(CommandRecord record);
  // Forgets the records; directory, branch, summary and capacity stay.
  void clear() { records_.clear(); }
  // The newest record, or nothing.
  std::optional<CommandRecord> focal() const {
    if (records_.empty()) return std::nullopt;
    return records_.back();
  }

  // The block for a request, within `tokenBudget` tokens. Local requests
  // always get commands and output; `off` gives empty text.
  std::string situationalBlock(bool isLocal, CloudContextLevel cloudLevel, int tokenBudget, double charsPerToken) const;

  // The focal command from the newest record; from the shell's values only
  // when there is no record at all.
  Focal resolveFocal(const std::string& shellOutput, std::optional<std::int32_t> shellExit,
                     std::optional<std::string> fallbackCommand) const;

  // "$ make — exit 2, 3.4s": the line one record renders as.
  static std::string commandLine(const CommandRecord& record);

  friend bool operator==(const SessionContextEnvelope&, const SessionContextEnvelope&) = default;

 private:
  std::vector<std::string> headerLines() const;
  std::string renderRecords(const std::vector<const CommandRecord*>& records, const std::vector<std::string>& header,
                            bool includeOutputs, int tokenBudget, double charsPerToken) const;

  std::vector<CommandRecord> records_;  // oldest first
  int capacity_;
};

}  // namespace korvex
