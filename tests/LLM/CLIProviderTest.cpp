#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "AI/LLMClientError.hpp"
#include "LLM/CLIProvider.hpp"
#include "LLM/CLIStreamParser.hpp"
#include "LLM/CLIToolResolver.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"
#include "support/StreamDrain.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::drain;
using testing::errorAs;
using testing::joined;

std::string startText(int index) {
  return R"({"type":"stream_event","event":{"type":"content_block_start","index":)" + std::to_string(index) +
         R"(,"content_block":{"type":"text","text":""}}})";
}
std::string delta(int index, const std::string& text, const std::string& type = "text_delta") {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","index":)" + std::to_string(index) +
         R"(,"delta":{"type":")" + type + R"(","text":")" + text + R"("}}})";
}

TEST(CLIStreamParserTest, ShowsAnnouncedTextDeltasAndKeepsTheFinalResult) {
  CLIStreamParser p;
  struct Step {
    std::string line;
    std::optional<std::string> text;
  };
  const std::vector<Step> steps = {
      {delta(0, "early"), std::nullopt},  // before its block start
      {startText(0), std::nullopt},
      {"  " + delta(0, "Hel") + "\r", "Hel"},
      {delta(0, "lo"), "lo"},
      {delta(1, "thinking"), std::nullopt},  // never announced as text
      {delta(0, ""), std::nullopt},
      {delta(0, "x", "input_json_delta"), std::nullopt},
      {"not json", std::nullopt},
      {"[1,2]", std::nullopt},
      {R"({"type":"system","subtype":"init"})", std::nullopt},
      {R"({"type":"result","subtype":"error_max_turns","result":"no"})", std::nullopt},
      {R"({"type":"result","is_error":true,"result":"no"})", std::nullopt},
      {R"({"type":"result","subtype":"success","result":"Hello"})", std::nullopt},
  };
  for (const Step& s : steps) EXPECT_EQ(p.text(s.line), s.text) << s.line;
  EXPECT_TRUE(p.streamedAnything);
  EXPECT_EQ(p.finalResult, "Hello");
  CLIStreamParser fresh;
  fresh.text(delta(0, ""));
  EXPECT_FALSE(fresh.streamedAnything);
  fresh.text(R"({"type":"result","result":"plain"})");
  EXPECT_EQ(fresh.finalResult, "plain");
}

TEST(CLISignInDetectionTest, TellsASignInFailure) {
  for (const char* yes : {"Invalid API key \u00B7 Please run /login", "API Error: 401 {\"type\":\"error\"}",
                          "You are Not Logged In", "Error: re-run codex login", "OAuth credentials expired"})
    EXPECT_TRUE(CLISignInDetection::matches(yes)) << yes;
  for (const char* no : {"Connection refused", "The request timed out.", ""})
    EXPECT_FALSE(CLISignInDetection::matches(no)) << no;
}

TEST(CLIProviderTest, ArgumentsAndDetails) {
  EXPECT_EQ(CLIProvider::claudeCodeModel("  Claude-OPUS-4\n"), "opus");
  EXPECT_EQ(CLIProvider::claudeCodeModel(std::nullopt), "sonnet");
  EXPECT_EQ(CLIProvider::claudeCodeModel("claude-haiku"), "sonnet");
  const auto claude = CLIProvider::arguments(CLITool::claudeCode, "-rf now", std::nullopt, "opus");
  ASSERT_GE(claude.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(claude.end() - 3, claude.end()), (std::vector<std::string>{"-p", "--", "-rf now"}));
  EXPECT_EQ(claude[1], "opus");
  const auto codex = CLIProvider::arguments(CLITool::codex, "q", "/run/a.txt", "sonnet");
  EXPECT_EQ(codex.front(), "exec");
  EXPECT_EQ(std::vector<std::string>(codex.end() - 4, codex.end()),
            (std::vector<std::string>{"-o", "/run/a.txt", "--", "q"}));
  const auto low = CLIProvider::streamingArguments("q", CLIProvider::Effort::low, "sonnet");
  EXPECT_NE(std::find(low.begin(), low.end(), "stream-json"), low.end());
  EXPECT_NE(std::find(low.begin(), low.end(), "low"), low.end());

  EXPECT_EQ(CLIProvider::codexErrorLines("OpenAI Codex v0.1\nworkdir: /x\nERROR: quota\nnoise\nERROR: quota\n"),
            "ERROR: quota");
  EXPECT_EQ(CLIProvider::codexErrorLines("workdir: /x\nmodel: m\n"), "workdir: /x\nmodel: m\n");
  EXPECT_EQ(CLIProvider::failureDetail(CLITool::claudeCode, "error: unknown option '--safe-mode'\n", ""),
            CLIProvider::updateHint(CLITool::claudeCode) + " It said: error: unknown option '--safe-mode'");
  EXPECT_EQ(CLIProvider::failureDetail(CLITool::codex, "", "  plain out \n"), "plain out");
}

// A stand-in for the tool: a shell script whose behaviour a file beside it
// names, recording its arguments, environment and working folder.
struct FakeTool {
  testing::TempDir dir;
  std::filesystem::path script;

  FakeTool(const std::string& name, const std::string& body) : script(dir / name) {
    testing::writeFile(script, "#!/bin/sh\n"
                               "here=\"" + dir.path().string() + "\"\n"
                               "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                               "env > \"$here/env\"\n"
                               "pwd > \"$here/cwd\"\n" + body);
    ::chmod(script.c_str(), 0755);
  }
  std::string file(const char* name) const {
    return std::filesystem::exists(dir / name) ? testing::readFile(dir / name) : "";
  }
};

std::string jsonLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "printf '%s\\n' '" + l + "'\n";
  return out;
}

TEST(CLIProviderTest, StreamsClaudeCodeDeltasIncludingPartialAndHugeLines) {
  CLIProvider::setStreamingUnsupported(false);
  const std::string big(2 << 20, 'x');
  FakeTool tool("claude",
                "case \"$*\" in *stream-json*) ;; *) echo one-shot; exit 0;; esac\n" +
                    jsonLines({R"({"type":"system","subtype":"init"})", startText(0)}) +
                    // A line written in two pieces, a pause between.
                    "printf '%s' '" + delta(0, "Hel").substr(0, 40) + "'\nsleep 0.2\nprintf '%s\\n' '" +
                    delta(0, "Hel").substr(40) + "'\n" + jsonLines({delta(0, "lo"), delta(0, big)}) +
                    jsonLines({R"({"type":"result","subtype":"success","result":"ignored"})"}));
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
  CLIProvider provider(CLITool::claudeCode, tool.script, "opus");
  auto out = drain(provider.generateStreamingResponse("say \x1bhi\r\x01", 10, 0.f));
  ::unsetenv("ANTHROPIC_API_KEY");
  ASSERT_FALSE(out.error);
  ASSERT_GE(out.values.size(), 3u);
  EXPECT_EQ(out.values[0], "Hel");
  EXPECT_EQ(out.values[1], "lo");
  EXPECT_EQ(joined(out.values), "Hello" + big);
  const std::string args = tool.file("args");
  EXPECT_NE(args.find("\n--\nsay hi\n"), std::string::npos) << args;
  EXPECT_EQ(tool.file("env").find("ANTHROPIC_API_KEY"), std::string::npos);
  EXPECT_NE(tool.file("env").find("CLAUDE_CODE_DISABLE_ATTACHMENTS=1"), std::string::npos);
  EXPECT_FALSE(CLIProvider::streamingUnsupported());
}

TEST(CLIProviderTest, ACutOffStreamIsAFailureAndASilentOneFallsBack) {
  CLIProvider::setStreamingUnsupported(false);
  {
    FakeTool tool("claude", jsonLines({startText(0), delta(0, "rm -r")}) + "exit 1\n");
    CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
    std::exception_ptr reported;
    auto out = drain(provider.generateStreamingResponse("q", 1, 0.f, [&](std::exception_ptr e) { reported = e; }));
    EXPECT_EQ(joined(out.values), "rm -r");
    EXPECT_EQ(errorAs<LLMClientError>(reported), LLMClientError::answerCutOff());
  }
  {
    FakeTool tool("claude", "case \"$*\" in *stream-json*) exit 0;; esac\necho 'ls -la'\n");
    CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
    EXPECT_EQ(joined(drain(provider.streamTranslateToCommand("list")).values), "ls -la");
    EXPECT_TRUE(CLIProvider::streamingUnsupported());
    EXPECT_NE(tool.file("args").find("Request: list"), std::string::npos);
  }
  {
    // Not signed in: the one-shot run's failure tells it.
    FakeTool tool("claude", "echo 'Invalid API key \xC2\xB7 Please run /login' >&2\nexit 1\n");
    CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
    try {
      provider.generateResponse("q", 1, 0.f);
      FAIL() << "no failure";
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e.kind(), LLMClientError::Kind::toolFailed);
      EXPECT_TRUE(CLISignInDetection::matches(e.detail())) << e.detail();
    }
  }
  CLIProvider::setStreamingUnsupported(false);
}

TEST(CLIProviderTest, CodexAnswersThroughAPrivateAnswerFile) {
  FakeTool tool("codex",
                "while [ \"$1\" != -o ]; do shift; done\n"
                "stat -c '%a' \"$2\" > \"$here/filemode\"\n"
                "stat -c '%a' \"$(dirname \"$2\")\" > \"$here/dirmode\"\n"
                "echo \"$2\" > \"$here/path\"\n"
                "echo 'banner on stdout'\n"
                "printf 'git status\\n' > \"$2\"\n");
  CLIProvider provider(CLITool::codex, tool.script, std::nullopt);
  EXPECT_EQ(provider.translateToCommand("what changed"), "git status");
  EXPECT_EQ(tool.file("filemode"), "600\n");
  EXPECT_EQ(tool.file("dirmode"), "700\n");
  const std::filesystem::path path = text::trimmed(tool.file("path"));
  EXPECT_EQ(path.parent_path().parent_path(), *paths::privateRuntimeFolder());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST(CLIProviderTest, CancellingStopsTheToolAndWhatItStarted) {
  CLIProvider::setStreamingUnsupported(true);  // straight to the one-shot run
  FakeTool tool("claude", "sleep 120 &\necho $! > \"$here/child\"\nwait\n");
  CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
  auto stream = provider.generateStreamingResponse("q", 1, 0.f);
  pid_t child = 0;
  for (int i = 0; i < 600 && !child; ++i) {
    const std::string text = tool.file("child");
    if (!text.empty() && text.back() == '\n') child = std::stoi(text);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GT(child, 0) << "the tool never started its child";
  stream.cancel();
  auto out = drain(stream);
  EXPECT_TRUE(out.values.empty());
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    gone = ::kill(child, 0) != 0;
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone) << "the tool's own child outlived the cancel";
  CLIProvider::setStreamingUnsupported(false);
}

TEST(CLIToolResolverTest, FindsNpmInstallsBeforeAskingTheShell) {
  testing::TempDir dir;
  const auto find = [&](const std::string& name) {
    for (const auto& p : CLIToolResolver::candidates(name, dir.path()))
      if (std::filesystem::exists(p)) return std::optional<std::filesystem::path>(p);
    return std::optional<std::filesystem::path>();
  };
  std::filesystem::create_directories(dir / ".npm-global/bin");
  testing::writeFile(dir / ".npm-global/bin/claude-test", "");
  EXPECT_EQ(find("claude-test"), dir / ".npm-global/bin/claude-test");
  ::setenv("NPM_CONFIG_PREFIX", (dir / "prefix").c_str(), 1);
  std::filesystem::create_directories(dir / "prefix/bin");
  testing::writeFile(dir / "prefix/bin/codex-test", "");
  EXPECT_EQ(find("codex-test"), dir / "prefix/bin/codex-test");
  ::unsetenv("NPM_CONFIG_PREFIX");
}

}  // namespace
}  // namespace korvex

#include "LLM/AIReadiness.hpp"

namespace korvex {
namespace {

TEST(CLIReadinessTest, ToolFailuresSortIntoSignInAndTooOld) {
  using LLMProviderFactory::ProviderType;
  const auto classify = [](ProviderType type, const LLMClientError& e) {
    return ReadinessFailure::classify(type, false, "m", 30, std::make_exception_ptr(e));
  };
  EXPECT_EQ(classify(ProviderType::claudeCodeCLI,
                     LLMClientError::toolFailed("Claude Code", "Invalid API key \u00B7 Please run /login")),
            ReadinessFailure::cliNotSignedIn("Claude Code"));
  const std::string hint = CLIProvider::updateHint(CLITool::codex);
  EXPECT_EQ(classify(ProviderType::codexCLI, LLMClientError::toolFailed("Codex", hint + " It said: unexpected argument")),
            ReadinessFailure::cliTooOld("Codex", hint));
  EXPECT_EQ(classify(ProviderType::codexCLI, LLMClientError::toolUnavailable("Codex")),
            ReadinessFailure::cliMissing("Codex"));
  // Another kind's tool-shaped failure keeps its own words.
  EXPECT_EQ(classify(ProviderType::bedrock, LLMClientError::toolFailed("throttlingException", "401 credentials")),
            ReadinessFailure::other("401 credentials"));
}

}  // namespace
}  // namespace korvex
