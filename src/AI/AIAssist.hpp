#pragma once
// The assistant engine: turns a terminal situation into a model request and
// the model's one-line tagged reply into something the input line can act
// on. The tags are the program's protocol with the model; a reply is
// untrusted text, so it is bounded before it is read, and a reply that fits
// no grammar still yields a value, never a crash or a partly read command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

struct AssistThread;

class AIAssist {
 public:
  // The focal context of a request.
  struct Context {
    std::optional<std::string> command;
    std::string output;
    std::optional<std::int32_t> exitCode;
    std::optional<std::string> cwd;
    std::string sessionBlock;
    friend bool operator==(const Context&, const Context&) = default;
  };

  struct ProposedCommand {
    std::string text;  // sanitised; may be empty
    friend bool operator==(const ProposedCommand&, const ProposedCommand&) = default;
  };
  struct ClarifyingQuestion {
    std::string text;
    friend bool operator==(const ClarifyingQuestion&, const ClarifyingQuestion&) = default;
  };
  struct Explanation {
    std::string text;
    friend bool operator==(const Explanation&, const Explanation&) = default;
  };
  // A parsed fix reply.
  using Outcome = std::variant<ProposedCommand, ClarifyingQuestion, Explanation>;

  // The failure of a thread turn.
  struct AssistError {
    struct Provider {
      std::string text;
      friend bool operator==(const Provider&, const Provider&) = default;
    };
    struct Unavailable {
      friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    std::variant<Provider, Unavailable> value;
    friend bool operator==(const AssistError&, const AssistError&) = default;
  };

  static constexpr std::string_view fenceMark = "```";
  // Attempt outputs a thread prompt shows in total, newest first.
  static constexpr std::size_t threadOutputBudget = 6000;

  static std::string buildPrompt(const Context& context, const std::optional<std::string>& followUp = std::nullopt);
  static std::string buildExplainPrompt(const Context& context, bool detailed);
  static std::string buildPrompt(const AssistThread& thread, bool useCloudCappedFocal);
  static Outcome parse(std::string_view reply);

 private:
  static void appendFocalBlock(const Context& context, std::vector<std::string>& lines);
};

}  // namespace korvex
