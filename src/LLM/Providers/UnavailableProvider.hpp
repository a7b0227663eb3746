#pragma once
// The provider installed when none could be built: every collecting request
// fails with the error that made the route unavailable, the plain streamed
// answer shows that error's text as its one piece, and the streamed
// translation ends at once.

#include <exception>
#include <string>

#include "LLM/Providers/LLMProvider.hpp"

namespace korvex {

class UnavailableProvider final : public LLMProvider {
 public:
  using LLMProvider::generateResponse;
  using LLMProvider::generateStreamingResponse;

  // NOLINTNEXTLINE(bugprone-throw-keyword-missing): a stored exception, reported later, not one to throw
  explicit UnavailableProvider(std::exception_ptr error) : error_(std::move(error)) {}
  const std::exception_ptr& error() const { return error_; }
  // The error's text for the user.
  std::string description() const;

  std::string generateResponse(const std::string&, int, float) override { std::rethrow_exception(error_); }
  std::string generateResponse(const std::string&, int, float, bool) override { std::rethrow_exception(error_); }
  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) override;
  std::string translateToCommand(const std::string&) override { std::rethrow_exception(error_); }
  TextStream streamTranslateToCommand(const std::string&) override { return TextStream::finished(); }
  std::string analyzeError(const std::string&, const std::string&) override { std::rethrow_exception(error_); }
  float getContextUsage() override { return 0.0f; }
  void clearContext() override {}

 private:
  std::exception_ptr error_;
};

// The user-facing text of any error.
std::string errorDescription(const std::exception_ptr& error);

}  // namespace korvex
