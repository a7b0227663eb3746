#pragma once
// The agent's request texts: the contract the model reads, the task, and
// the steps run so far with the tail of each output; and the simpler plan
// request sent once before the first step. Pure functions and constants.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct AgentPrompt {
  struct Step {
    std::string command;
    std::optional<std::int32_t> exitCode;
    std::string output;  // captured output, or one of the step notes
    friend bool operator==(const Step&, const Step&) = default;
  };

  static constexpr int defaultOutputBudget = 500;

  static const std::string& contractHeader();
  static const std::string& toolsContractHeader();
  static const std::string& planInstruction();
  static const std::string& declinedWriteNote();
  static const std::string& skippedCommandNote();
  static const std::string& dryRunCommandNote();
  static const std::string& shellDidNotRunNote();

  // `outputBudget` counts user-perceived characters of each step's output.
  static std::string compose(const std::string& task, const std::vector<Step>& steps, const std::string& sessionBlock,
                             int outputBudget, bool toolsEnabled);
  static std::string composePlanRequest(const std::string& task, const std::string& sessionBlock);

  AgentPrompt() = delete;
};

}  // namespace korvex
