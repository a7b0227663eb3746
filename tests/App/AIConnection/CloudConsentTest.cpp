/*
 * Checks the wording and the buttons of the cloud consent prompt against fixed tables. The
 * expected texts are derived from the prompt's own general message, with a destination put in
 * where the connection can be named and the general wording kept where it cannot. The alert and
 * the sheet's footer go through similar rows; they differ in that the footer adds the closing
 * sentence about every cloud connection even to the general text. The tests share no state.
 */
#include "App/AIConnection/CloudConsent.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using LLMProviderFactory::ProviderType;
namespace plan = CloudConsentAlertPlan;

constexpr const char* kEvery = "Your OK applies to every cloud connection in Korvex.";

// Builds the expected text by swapping the general destination for the given one, so "to that
// provider using your API key" becomes, for example, "to Lab box". If the message loses that
// phrase, find() returns npos and replace() throws, so changed wording fails the tests instead of
// slipping through.
std::string named(const std::string& destination) {
  std::string text = plan::message;
  const std::string generic = "to that provider using your API key";
  text.replace(text.find(generic), generic.size(), destination);
  return text + " " + kEvery;
}

TEST(CloudConsentTest, TheAlertNamesWhereRequestsGoOrSaysNoMoreThanItKnows) {
  struct Case {
    std::optional<ProviderType> type;
    std::optional<std::string> name;
    std::string message;
  };
  // The type decides first: a hosted provider is named by its type even when the connection has a
  // name of its own, and the local types keep the general text. For openAICompatible the name
  // counts, and it is trimmed before it is compared with the placeholders, so "Saved connection"
  // with blanks around it is still a placeholder.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, plan::message},
      {ProviderType::ollama, "Local (Ollama)", plan::message},
      {ProviderType::mlx, std::nullopt, plan::message},
      {ProviderType::openAI, "Work key", named("to OpenAI using your API key")},
      {ProviderType::anthropic, std::nullopt, named("to Anthropic using your API key")},
      {ProviderType::azureOpenAI, std::nullopt, named("to Microsoft Azure using your Azure key")},
      {ProviderType::bedrock, std::nullopt, named("to Amazon Bedrock (AWS) using your AWS credentials")},
      {ProviderType::openAICompatible, "  Lab box\n", named("to Lab box")},
      // The placeholders are matched exactly: another spelling is a real name.
      {ProviderType::openAICompatible, "custom server", named("to custom server")},
      {ProviderType::openAICompatible, "Custom server", plan::message},
      {ProviderType::openAICompatible, " Saved connection ", plan::message},
      {ProviderType::openAICompatible, "  \n", plan::message},
      {ProviderType::openAICompatible, std::nullopt, plan::message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.value_or("(no name)"));
    EXPECT_EQ(plan::alertMessage(c.type, c.name), c.message);
  }
  EXPECT_EQ(std::string(plan::message).find("Mac"), std::string::npos);
}

TEST(CloudConsentTest, ACommandLineToolIsNamedTwiceAndItsVendorOnce) {
  EXPECT_EQ(plan::alertMessage(ProviderType::codexCLI, "Codex"),
            "Codex sends your request — and, for a fix, the relevant command and its output — to OpenAI through your "
            "own Codex sign-in. Obvious secrets are redacted first, and nothing is stored by Korvex. Local Ollama "
            "models stay fully on your computer. Your OK applies to every cloud connection in Korvex.");
  const std::string claude = plan::alertMessage(ProviderType::claudeCodeCLI, std::nullopt);
  // rfind() with position 0 can match only at the start of the text.
  EXPECT_EQ(claude.rfind("Claude Code sends your request", 0), 0u);
  EXPECT_NE(claude.find("to Anthropic through your own Claude Code sign-in."), std::string::npos);
  // The first match already reaches the end of the text, so the sentence stands there and nowhere
  // earlier.
  EXPECT_EQ(claude.find(kEvery), claude.size() - std::string(kEvery).size());
}

TEST(CloudConsentTest, TheSheetsFooterAlwaysSaysTheAnswerCoversEveryCloudConnection) {
  struct Case {
    ProviderType type;
    std::optional<std::string> name;
    std::string message;
  };
  const std::string general = std::string(plan::message) + " " + kEvery;
  for (const auto& c : std::vector<Case>{
           {ProviderType::openAI, "Lab box", named("to OpenAI using your API key")},
           {ProviderType::anthropic, std::nullopt, named("to Anthropic using your API key")},
           {ProviderType::azureOpenAI, "Work", named("to Microsoft Azure using your Azure key")},
           {ProviderType::bedrock, std::nullopt, named("to Amazon Bedrock (AWS) using your AWS credentials")},
           {ProviderType::openAICompatible, "  Lab box\n", named("to Lab box")},
           {ProviderType::openAICompatible, "custom server", named("to custom server")},
           {ProviderType::openAICompatible, "Custom server", general},
           {ProviderType::openAICompatible, "Saved connection", general},
           {ProviderType::openAICompatible, std::nullopt, general},
           {ProviderType::ollama, "Local (Ollama)", general},
           {ProviderType::mlx, std::nullopt, general},
       }) {
    SCOPED_TRACE(LLMProviderFactory::toString(c.type) + " " + c.name.value_or("(no name)"));
    EXPECT_EQ(plan::footerMessage(c.type, c.name), c.message);
  }
  // The connection's name is ignored for a command line tool; the tool itself is named.
  const std::string codex = plan::footerMessage(ProviderType::codexCLI, "Lab box");
  EXPECT_EQ(codex, plan::cliMessage(CLITool::codex));
  EXPECT_EQ(codex.find(kEvery), codex.size() - std::string(kEvery).size());
  EXPECT_EQ(codex.find(kEvery), codex.rfind(kEvery));
  EXPECT_EQ(plan::footerMessage(ProviderType::claudeCodeCLI, std::nullopt), plan::cliMessage(CLITool::claudeCode));
}

TEST(CloudConsentTest, TheLocalAnswerIsTheCancelButtonAndTheCloudOneStandard) {
  using plan::Origin;
  for (Origin origin : {Origin::switchConnection, Origin::sheetSave, Origin::readinessReview, Origin::onboardingDoor}) {
    // Position is part of the contract: the local answer comes first and the cloud answer second
    // for each origin.
    const auto buttons = plan::buttons(origin);
    EXPECT_EQ(buttons[0].role, plan::Role::cancel);
    EXPECT_EQ(buttons[1].role, plan::Role::standard);
    EXPECT_EQ(buttons[1].action, plan::Action::useCloud);
  }
}

}  // namespace
}  // namespace korvex
