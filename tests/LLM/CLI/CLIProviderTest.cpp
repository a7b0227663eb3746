#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "LLM/CLI/CLIProvider.hpp"
#include "LLM/CLI/CLIStreamParser.hpp"
#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"
#include "support/FakeTool.hpp"
#include "support/StreamDrain.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::drain;
using testing::errorAs;
using testing::joined;

std::string startText(int index) { return testing::textBlockStart(index); }
std::string delta(int index, const std::string& text, const std::string& type = "text_delta") {
  return testing::textDelta(index, text, type);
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
  const auto claude = CLIProvider::arguments(CLITool::claudeCode, std::nullopt, "opus");
  EXPECT_EQ(claude.back(), "-p");
  EXPECT_EQ(claude[1], "opus");
  const auto codex = CLIProvider::arguments(CLITool::codex, "/run/a.txt", "sonnet");
  EXPECT_EQ(codex.front(), "exec");
  EXPECT_EQ(std::vector<std::string>(codex.end() - 2, codex.end()), (std::vector<std::string>{"-o", "/run/a.txt"}));
  const auto low = CLIProvider::streamingArguments(CLIProvider::Effort::low, "sonnet");
  EXPECT_NE(std::find(low.begin(), low.end(), "stream-json"), low.end());
  EXPECT_NE(std::find(low.begin(), low.end(), "low"), low.end());

  EXPECT_EQ(CLIProvider::codexErrorLines("OpenAI Codex v0.1\nworkdir: /x\nERROR: quota\nnoise\nERROR: quota\n"),
            "ERROR: quota");
  EXPECT_EQ(CLIProvider::codexErrorLines("workdir: /x\nmodel: m\n"), "workdir: /x\nmodel: m\n");
  EXPECT_EQ(CLIProvider::failureDetail(CLITool::claudeCode, "error: unknown option '--safe-mode'\n", ""),
            CLIProvider::updateHint(CLITool::claudeCode) + " It said: error: unknown option '--safe-mode'");
  EXPECT_EQ(CLIProvider::failureDetail(CLITool::codex, "", "  plain out \n"), "plain out");
}

using testing::FakeTool;
std::string jsonLines(const std::vector<std::string>& lines) { return testing::printLines(lines); }
using testing::successResult;

TEST(CLIProviderTest, StreamsClaudeCodeDeltasIncludingPartialAndHugeLines) {
  CLIProvider::setStreamingUnsupported(false);
  const std::string big(2 << 20, 'x');
  FakeTool tool("claude", "case \"$*\" in *stream-json*) ;; *) echo one-shot; exit 0;; esac\n" +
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
  EXPECT_EQ(tool.file("stdin"), "say hi");
  EXPECT_EQ(tool.file("args").find("say"), std::string::npos);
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
    // The tool broke off, not a server.
    const auto error = errorAs<LLMClientError>(reported);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(),
              "Claude Code: Its answer broke off before it finished, so Korvex took no answer from it.");
  }
  {
    // A tool that refuses the streamed form has not taken the request: the
    // one-shot run asks it.
    FakeTool tool("claude", "case \"$*\" in *stream-json*) echo \"error: unknown option '--verbose'\" >&2; exit 2;; "
                            "esac\necho 'ls -la'\n");
    CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
    EXPECT_EQ(joined(drain(provider.streamTranslateToCommand("list")).values), "ls -la");
    EXPECT_TRUE(CLIProvider::streamingUnsupported());
    EXPECT_NE(tool.file("stdin").find("Request: list"), std::string::npos);
    EXPECT_EQ(tool.runs(), 2);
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

// Every fault a tool can show, as the user meets it: the answer, or the
// failure's text; and how often the tool was asked.
TEST(CLIProviderTest, ToolFaultsEndAsTheUserShouldSeeThem) {
  struct Case {
    const char* fault;
    CLITool tool;
    bool streamed;
    std::string body;
    std::string answer;  // empty: a failure whose text holds `failure`
    std::string failure;
  };
  const std::string codexFile = "while [ \"$1\" != -o ]; do shift; done\n";
  const std::vector<Case> cases = {
      {"asks on the terminal", CLITool::claudeCode, false,
       "if (exec 3</dev/tty) 2>/dev/null; then echo 'Do you trust the files in this folder? [y/N]' >/dev/tty; "
       "read a </dev/tty; fi\necho ls\n",
       "ls", ""},
      {"leaves a child holding its output", CLITool::claudeCode, false,
       "(trap '' TERM; exec sleep 300) &\necho 'git log'\n", "git log", ""},
      {"streams, then leaves a child holding its output", CLITool::claudeCode, true,
       "sleep 300 &\n" + jsonLines({startText(0), delta(0, "pwd"), successResult("pwd")}), "pwd", ""},
      {"answers, closes its output and never exits", CLITool::claudeCode, false,
       "echo 'ls -la'\nexec >/dev/null 2>&1\nsleep 300\n", "ls -la", ""},
      {"streams its answer, closes its output and never exits", CLITool::claudeCode, true,
       jsonLines({startText(0), delta(0, "pwd"), successResult("pwd")}) + "exec >/dev/null 2>&1\nsleep 300\n", "pwd",
       ""},
      {"asks for a password", CLITool::claudeCode, false, "printf '[sudo] password for dev: ' >&2\nsleep 300\n", "",
       "stopped to ask for input (“[sudo] password for dev:”)"},
      {"streams, then asks whether to go on", CLITool::claudeCode, true,
       jsonLines({R"({"type":"system","subtype":"init"})"}) + "printf 'Continue? [y/N] '\nsleep 300\n", "",
       "stopped to ask for input"},
      {"prints 20 MiB", CLITool::claudeCode, false, "head -c 20000000 /dev/zero | tr '\\0' x\n", "", "16 MiB"},
      {"streams 20 MiB on one line", CLITool::claudeCode, true, "head -c 20000000 /dev/zero | tr '\\0' x\n", "",
       "16 MiB"},
      {"streams 20 MiB of text", CLITool::claudeCode, true,
       jsonLines({startText(0)}) + "i=0; while [ $i -lt 400 ]; do printf '%s\\n' '" +
           delta(0, std::string(60000, 'y')) + "'; i=$((i+1)); done\n",
       "", "16 MiB"},
      {"answers on standard output only", CLITool::codex, false, codexFile + "echo 'git status'\n", "git status", ""},
      {"answers in its file and banners on standard output", CLITool::codex, false,
       codexFile + "echo banner\nprintf 'ls -a\\n' > \"$2\"\n", "ls -a", ""},
      {"removes its answer file and answers on standard output", CLITool::codex, false,
       codexFile + "rm -f \"$2\"\necho 'df -h'\n", "df -h", ""},
      {"prints an invalid byte", CLITool::claudeCode, false, "printf ' fake \\342\\234\\223 caf\\351\\n'\n",
       "fake \u2713 caf\uFFFD", ""},
      {"streams an invalid byte", CLITool::claudeCode, true,
       jsonLines({startText(0)}) + "printf '%s\\351%s\\n' '" +
           delta(0, " fake \u2713 caf").substr(0, delta(0, " fake \u2713 caf").size() - 4) + "' '\"}}}'\n" +
           jsonLines({successResult("x")}),
       " fake \u2713 caf\uFFFD", ""},
      {"prints only blanks", CLITool::claudeCode, false, "printf '  \\n\\n'\n", "", "without an answer"},
      {"streams events but no text", CLITool::claudeCode, true, jsonLines({startText(0), successResult("")}), "",
       "without an answer"},
      {"streams nothing and exits 0", CLITool::claudeCode, true, "exit 0\n", "", "without an answer"},
      {"streams, then fails", CLITool::claudeCode, true,
       jsonLines({R"({"type":"system","subtype":"init"})"}) + "echo 'API Error: 529 overloaded' >&2\nexit 1\n", "",
       "Claude Code: API Error: 529 overloaded"},
      {"fails with its reason", CLITool::codex, false, "echo 'ERROR: quota exceeded' >&2\nexit 1\n", "",
       "Codex: ERROR: quota exceeded"},
  };
  for (const Case& c : cases) {
    CLIProvider::setStreamingUnsupported(!c.streamed);
    FakeTool tool(c.tool == CLITool::codex ? "codex" : "claude", c.body);
    CLIProvider provider(c.tool, tool.script, "sonnet");
    std::exception_ptr reported;
    const auto started = std::chrono::steady_clock::now();
    auto out = drain(
        provider.generateStreamingResponse("the secret prompt", 1, 0.f, [&](std::exception_ptr e) { reported = e; }));
    // Far below the 10-minute limit, even under the sanitizers: the run never waits for a leftover child.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << c.fault;
    if (!c.answer.empty()) {
      EXPECT_EQ(joined(out.values), c.answer) << c.fault;
      EXPECT_FALSE(reported) << c.fault;
    } else {
      // A stream may have shown some text before it failed; the failure
      // still comes.
      if (!c.streamed) {
        EXPECT_TRUE(out.values.empty()) << c.fault;
      }
      const auto error = errorAs<LLMClientError>(reported);
      ASSERT_TRUE(error) << c.fault;
      EXPECT_NE(error->errorDescription().find(c.failure), std::string::npos)
          << c.fault << ": " << error->errorDescription();
    }
    EXPECT_EQ(tool.runs(), 1) << c.fault << ": the tool was asked more than once";
    EXPECT_EQ(tool.file("stdin"), "the secret prompt") << c.fault;
    EXPECT_EQ(tool.file("args").find("secret"), std::string::npos) << c.fault;
  }
  CLIProvider::setStreamingUnsupported(false);
}

// A streamed translation ends silently on a failure, and its caller falls
// back to the one-shot translation: that answers with the same failure
// rather than asking the tool again.
TEST(CLIProviderTest, ATranslationThatFailedStreamingIsNotAskedAgain) {
  CLIProvider::setStreamingUnsupported(false);
  FakeTool tool("claude", "head -c 20000000 /dev/zero | tr '\\0' x\n");
  CLIProvider provider(CLITool::claudeCode, tool.script, "sonnet");
  EXPECT_TRUE(drain(provider.streamTranslateToCommand("list")).values.empty());
  try {
    provider.translateToCommand("list");
    ADD_FAILURE() << "no failure";
  } catch (const LLMClientError& e) {
    EXPECT_NE(e.errorDescription().find("16 MiB"), std::string::npos) << e.errorDescription();
  }
  EXPECT_EQ(tool.runs(), 1);
  // Another request is asked as usual.
  EXPECT_THROW(provider.translateToCommand("other"), LLMClientError);
  EXPECT_EQ(tool.runs(), 2);
  CLIProvider::setStreamingUnsupported(false);
}

TEST(CLIProviderTest, CodexAnswersThroughAPrivateAnswerFile) {
  FakeTool tool("codex", "while [ \"$1\" != -o ]; do shift; done\n"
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

#include "LLM/Route/AIReadiness.hpp"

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
  EXPECT_EQ(
      classify(ProviderType::codexCLI, LLMClientError::toolFailed("Codex", hint + " It said: unexpected argument")),
      ReadinessFailure::cliTooOld("Codex", hint));
  EXPECT_EQ(classify(ProviderType::codexCLI, LLMClientError::toolUnavailable("Codex")),
            ReadinessFailure::cliMissing("Codex"));
  // Another kind's tool-shaped failure keeps its own words.
  EXPECT_EQ(classify(ProviderType::bedrock, LLMClientError::toolFailed("throttlingException", "401 credentials")),
            ReadinessFailure::other("401 credentials"));
}

}  // namespace
}  // namespace korvex
