#pragma once
// The provider that reaches a model through a coding-assistant command-line
// tool the user is signed in to. It keeps no key and no conversation: every
// request runs the tool once, with its own tools, plug-ins, hooks and saved
// sessions switched off, a cleaned environment, a neutral working folder and
// the prompt on its standard input (never on the command line, which every
// local user can read). Each run leads its own session, with no terminal, and
// is stopped (SIGTERM, 2 s, SIGKILL) on cancel, time limit or quit. A run
// that breaks off — a non-zero exit, a stream without its result line, output
// past 16 MiB, an empty answer — is a failure, never a finished answer, and
// a tool is asked each request once.

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/CLI/CLITool.hpp"
#include "LLM/Providers/LLMProvider.hpp"

namespace korvex {

class CLIProvider final : public LLMProvider {
 public:
  using Tool = CLITool;
  enum class Effort { low, standard };

  // Throws LLMClientError::toolUnavailable when the tool is not installed.
  CLIProvider(Tool tool, const std::optional<std::string>& model);
  CLIProvider(Tool tool, std::filesystem::path executable, const std::optional<std::string>& model);

  Tool tool() const { return tool_; }
  const std::filesystem::path& executable() const { return executable_; }
  const std::string& claudeModel() const { return claudeModel_; }

  std::string generateResponse(const std::string& prompt, int maxTokens, float temperature) override;
  std::string generateStoppableResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral,
                                        std::stop_token stop) override;
  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) override;
  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature,
                                       FailureHandler onFailure) override;
  std::string translateToCommand(const std::string& naturalLanguage) override;
  std::string stoppableTranslateToCommand(const std::string& naturalLanguage, std::stop_token stop) override;
  TextStream streamTranslateToCommand(const std::string& naturalLanguage) override;
  std::string analyzeError(const std::string& command, const std::string& errorMessage) override;
  float getContextUsage() override { return 0.0f; }
  void clearContext() override {}

  // The pieces the runs are built from.
  static std::string shortName(Tool tool);
  static std::string updateHint(Tool tool);
  static std::string claudeCodeModel(const std::optional<std::string>& model);
  // Options only: the prompt goes on the tool's standard input.
  static std::vector<std::string> arguments(Tool tool, const std::optional<std::string>& outputFile,
                                            const std::string& claudeModel);
  static std::vector<std::string> streamingArguments(Effort effort, const std::string& claudeModel);
  static std::string failureDetail(Tool tool, const std::string& err, const std::string& out);
  static std::string codexErrorLines(const std::string& text);
  static bool refusedTheRestrictions(Tool tool, const std::string& text);
  static std::string translationPrompt(const std::string& request);
  static std::string analysisPrompt(const std::string& command, const std::string& errorMessage);
  static std::filesystem::path workingDirectory();

  // Blocking runs; `stop` ends the child.
  static std::string runCLI(Tool tool, const std::filesystem::path& executable, const std::string& prompt,
                            const std::string& claudeModel, std::stop_token stop = {});
  // Calls `yield` with each text piece; answers true when the answer came,
  // false when the tool refused the streamed form before taking the request
  // (the one-shot run may then ask it). Throws on every other failure:
  // LLMClientError::answerCutOff when text came but the run broke off.
  static bool streamCLI(const std::filesystem::path& executable, const std::string& prompt, Effort effort,
                        const std::string& claudeModel, const std::function<void(std::string)>& yield,
                        std::stop_token stop = {});

  static bool streamingUnsupported();
  static void setStreamingUnsupported(bool value);

 private:
  TextStream oneShotStream(const std::string& prompt, Effort effort, bool showsUpdateHint, FailureHandler onFailure);

  // The failure of the last streamed translation, which ends silently: the
  // one-shot translation its caller falls back to answers it instead of
  // asking the tool the same request again.
  struct FailedTranslation {
    std::mutex lock;
    std::string request;
    std::exception_ptr error;
  };
  std::shared_ptr<FailedTranslation> failedTranslation_ = std::make_shared<FailedTranslation>();

  Tool tool_;
  std::filesystem::path executable_;
  std::string claudeModel_;
};

}  // namespace korvex
