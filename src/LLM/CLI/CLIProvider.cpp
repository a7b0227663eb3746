/*
 * Runs a coding-assistant tool as a child process and turns what it prints into an answer, whole
 * or in pieces. runCLI and streamCLI both take their CapturedRun options from runOptions and map
 * the run's outcome to a result or an exception. oneShotStream joins them: it tries the streamed
 * form for Claude Code, falls back to runCLI when streamCLI returns false, and passes failures to
 * a handler. A process-wide flag remembers that streaming did not work, and failedTranslation_
 * carries a streamed translation's failure to the next plain translation call.
 */
#include "LLM/CLI/CLIProvider.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "LLM/CLI/CLIEnvironment.hpp"
#include "LLM/CLI/CLIStreamParser.hpp"
#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/CapturedRun.hpp"
#include "Platform/Http.hpp"
#include "Platform/Log.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Uuid.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

// The messages in notFinished and outputCut spell out this limit and the 16 MiB below, so a change
// here needs one there.
constexpr std::chrono::minutes runTimeLimit{10};
constexpr std::chrono::seconds stopGrace{2};
constexpr std::size_t maxOutputBytes = 16u << 20;

// Guards the flag below, which all providers in the process share; reach it through
// streamingUnsupported and setStreamingUnsupported.
std::mutex streamSupportLock;
bool streamingUnsupportedFlag = false;

// Cancellation travels as an http::Error, while tool failures are LLMClientError. oneShotStream
// relies on that difference to end quietly when the user stops a run.
[[noreturn]] void throwCancelled() { throw http::Error(http::Error::Code::cancelled, "The request was cancelled."); }

std::vector<std::string> stripped(std::vector<std::string> args) {
  for (auto& a : args) a = CLIEnvironment::stripControlChars(a);
  return args;
}

std::vector<std::string> childEnvironment(CLITool tool) {
  // Cloud credentials are stripped for both tools.
  auto env = CLIEnvironment::clean(CLIEnvironment::current(), true, paths::homeDirectory().string());
  // Has to follow clean, which removes every name that starts with CLAUDE_CODE_.
  if (tool == CLITool::claudeCode) env["CLAUDE_CODE_DISABLE_ATTACHMENTS"] = "1";
  return CLIEnvironment::toLines(env);
}

// Shared by the one-shot and the streamed argument lists, so both runs carry the same
// restrictions.
const std::vector<std::string>& claudeNoToolFlags() {
  static const std::vector<std::string> flags = {
      "--tools",
      "",
      "--strict-mcp-config",
      "--permission-mode",
      "dontAsk",
      "--safe-mode",
      "--no-session-persistence",
      "--disable-slash-commands",
      "--settings",
      R"({"disableAllHooks":true,"env":{"CLAUDE_CODE_DISABLE_ATTACHMENTS":"1"}})"};
  return flags;
}

// The folder of one Codex answer file: fresh, 0700, in the per-user runtime
// folder, removed with the file when the run ends whatever its outcome.
class AnswerFile {
 public:
  AnswerFile() {
    const auto base = paths::privateRuntimeFolder();
    if (!base) throw LLMClientError::toolFailed("Codex", "No private folder for the answer file.");
    std::string pattern = (*base / "korvex-codex-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real folder
    // name.
    if (!::mkdtemp(pattern.data())) throw LLMClientError::toolFailed("Codex", "No private folder for the answer file.");
    folder_ = pattern;
    path_ = folder_ / ("korvex-codex-" + Uuid::random().toString() + ".txt");
    // O_EXCL refuses a file that already exists and O_NOFOLLOW a symbolic link, so the file opened
    // is one made by this call. It is closed at once because the tool writes to it by path.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      std::error_code ignored;
      // The destructor does not run for an object whose constructor throws, so the folder is
      // removed by hand here.
      std::filesystem::remove(folder_, ignored);
      throw LLMClientError::toolFailed("Codex", "The answer file could not be created.");
    }
    ::close(fd);
  }
  ~AnswerFile() {
    std::error_code ignored;
    // The file goes first, since remove deletes a folder only when it is empty. The error_code
    // overloads keep a failed removal from throwing out of the destructor.
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(folder_, ignored);
  }
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Empty when the file is missing or unreadable; nothing when it is past
  // the output cap.
  std::optional<std::string> read() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::string();
    // One byte more than the cap is asked for, so a file of exactly 16 MiB is accepted and one
    // byte more is noticed.
    std::string text(maxOutputBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer leaves the stream in a failed state, which is expected;
    // gcount still tells how much arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxOutputBytes) return std::nullopt;
    return text::repairUtf8(text);
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Looks the tool up through the shared resolver and throws when it isn't found, so an object built
// this way has an executable path.
CLIProvider::CLIProvider(Tool tool, const std::optional<std::string>& model)
    : tool_(tool), claudeModel_(claudeCodeModel(model)) {
  auto found = CLIToolResolver::shared().resolve(tool);
  if (!found) throw LLMClientError::toolUnavailable(shortName(tool));
  executable_ = *found;
}

// Takes the path as given, without a lookup or a check; a wrong one shows up when a run cannot be
// started.
CLIProvider::CLIProvider(Tool tool, std::filesystem::path executable, const std::optional<std::string>& model)
    : tool_(tool), executable_(std::move(executable)), claudeModel_(claudeCodeModel(model)) {}

std::string CLIProvider::shortName(Tool tool) { return tool == Tool::claudeCode ? "Claude Code" : "Codex"; }

std::string CLIProvider::updateHint(Tool tool) {
  return tool == Tool::claudeCode ? "Update Claude Code to 2.1.169 or later (run: claude update)."
                                  : "Update Codex to 0.153.3 or later (run: codex update).";
}

// Reduces any model name to one of two words. " Claude-OPUS-x " gives "opus"; every other name, a
// blank one or none at all gives "sonnet".
std::string CLIProvider::claudeCodeModel(const std::optional<std::string>& model) {
  const std::string name = text::lowercase(text::trimWhitespaceAndNewlines(model.value_or("")));
  return name.find("opus") != std::string::npos ? "opus" : "sonnet";
}

// The prompt is in neither list, as runOptions sends it on standard input. The output file matters
// to Codex alone, and claudeModel to Claude Code alone.
std::vector<std::string> CLIProvider::arguments(Tool tool, const std::optional<std::string>& outputFile,
                                                const std::string& claudeModel) {
  std::vector<std::string> args;
  if (tool == Tool::claudeCode) {
    args = {"--model", claudeModel};
    args.insert(args.end(), claudeNoToolFlags().begin(), claudeNoToolFlags().end());
    args.push_back("-p");
    return args;
  }
  args = {"exec",
          "--ignore-user-config",
          "--ignore-rules",
          "--strict-config",
          "--skip-git-repo-check",
          "-s",
          "read-only",
          "--ephemeral",
          "--color",
          "never",
          "--disable",
          "shell_tool",
          "--disable",
          "code_mode_host",
          "--disable",
          "view_image",
          "--disable",
          "plugins",
          "--disable",
          "apps",
          "--disable",
          "hooks",
          "--disable",
          "multi_agent",
          "-c",
          R"(web_search="disabled")"};
  if (outputFile) args.insert(args.end(), {"-o", *outputFile});
  return args;
}

// Claude Code only. The stream-json output is what CLIStreamParser reads line by line in
// streamCLI; of the efforts, low alone adds a flag.
std::vector<std::string> CLIProvider::streamingArguments(Effort effort, const std::string& claudeModel) {
  std::vector<std::string> args = {"--model", claudeModel};
  args.insert(args.end(), claudeNoToolFlags().begin(), claudeNoToolFlags().end());
  args.insert(args.end(), {"--output-format", "stream-json", "--include-partial-messages", "--verbose"});
  if (effort == Effort::low) args.insert(args.end(), {"--effort", "low"});
  args.push_back("-p");
  return args;
}

// Picks the useful part of Codex's output in three steps: the distinct lines that open with
// "error" as a word; failing those, the lines that are not part of its start-up banner; failing
// those too, the text unchanged. With "model: x", "Error: a" and "Error: a" the result is the
// single line "Error: a".
std::string CLIProvider::codexErrorLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    // After the last line feed the rest becomes empty, which ends the loop; a last line without a
    // line feed is still taken.
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  static const Regex errorLine("^(error|ERROR|Error)\\b");
  std::vector<std::string> errors;
  std::set<std::string> seen;
  for (const auto& l : lines)
    if (errorLine.matches(l) && seen.insert(l).second) errors.push_back(l);
  const auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& l : v) out += (out.empty() ? "" : "\n") + l;
    return out;
  };
  if (!errors.empty()) return join(errors);
  static const std::vector<std::string_view> banner = {"Reading additional input from stdin",
                                                       "OpenAI Codex v",
                                                       "--------",
                                                       "workdir:",
                                                       "model:",
                                                       "provider:",
                                                       "approval:",
                                                       "sandbox:",
                                                       "reasoning effort:",
                                                       "reasoning summaries:",
                                                       "session id:"};
  std::vector<std::string> rest2;
  for (const auto& l : lines) {
    bool isBanner = false;
    for (const auto prefix : banner) isBanner = isBanner || startsWith(l, prefix);
    if (!isBanner) rest2.push_back(l);
  }
  if (!rest2.empty()) return join(rest2);
  return text;
}

// Recognises a tool that rejected one of the flags or settings passed to it, by the wording of its
// complaint. The texts are matched as substrings, and only "unknown option" is compared without
// regard to case.
bool CLIProvider::refusedTheRestrictions(Tool tool, const std::string& text) {
  if (tool == Tool::codex)
    return text.find("unexpected argument") != std::string::npos ||
           text.find("Unknown feature flag") != std::string::npos ||
           text.find("unknown configuration field") != std::string::npos;
  return text::asciiLowercase(text).find("unknown option") != std::string::npos ||
         text.find("argument 'dontAsk' is invalid") != std::string::npos;
}

std::string CLIProvider::failureDetail(Tool tool, const std::string& err, const std::string& out) {
  // Standard output is used only when standard error is empty.
  std::string detail = !err.empty() ? err : out;
  if (tool == Tool::codex) detail = codexErrorLines(detail);
  // Redaction comes before both returns, so the text quoted after the hint has been through it as
  // well.
  detail = SecretRedactor::redact(text::trimWhitespaceAndNewlines(detail));
  // The hint has to stay at the very front: oneShotStream recognises this failure by that prefix.
  if (refusedTheRestrictions(tool, detail)) return updateHint(tool) + " It said: " + detail;
  return detail;
}

std::string CLIProvider::translationPrompt(const std::string& request) {
  return "Convert this request into a single shell command for Linux. Output ONLY the command on one line \u2014 no "
         "explanation, no markdown, no backticks.\n\nRequest: " +
         request;
}

std::string CLIProvider::analysisPrompt(const std::string& command, const std::string& errorMessage) {
  return "You are a precise terminal assistant. Given a failed command and its output, explain the likely cause "
         "briefly and give a concrete fix. If a corrected command is appropriate, put it on its own line.\n\n"
         "Command that failed:\n`" +
         command + "`\n\nOutput / error received:\n```\n" + errorMessage +
         "\n```\n\nDiagnose the problem and suggest how to fix it.";
}

std::filesystem::path CLIProvider::workingDirectory() {
  const char* neutral = "/var/empty";
  struct stat st {};
  // The fixed folder is taken only if it is a directory this user can enter but not write to. A
  // process that may write there, as root usually may, gets the private folder below instead.
  if (::stat(neutral, &st) == 0 && S_ISDIR(st.st_mode) && ::access(neutral, W_OK) != 0 && ::access(neutral, X_OK) == 0)
    return neutral;
  // Chosen once per process, so later calls name the same folder and mkdir finds it already there.
  static const std::string name = "korvex-cli-cwd-" + Uuid::random().toString();
  const auto base = paths::privateRuntimeFolder().value_or(std::filesystem::temp_directory_path());
  auto folder = base / name;
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

bool CLIProvider::streamingUnsupported() {
  std::lock_guard lock(streamSupportLock);
  return streamingUnsupportedFlag;
}
void CLIProvider::setStreamingUnsupported(bool value) {
  std::lock_guard lock(streamSupportLock);
  streamingUnsupportedFlag = value;
}

namespace {

// A failed run is noted in the log, in the words the user sees (tool output
// in them is redacted).
LLMClientError logged(LLMClientError error) {
  static const Log log("models");
  log.warning("Model tool run failed: " + error.errorDescription());
  // Handed back so that a call can stand inside a throw expression.
  return error;
}

// The failures a run of the tool can end in, beside its own exit status.
LLMClientError notFinished(CLITool tool) {
  return LLMClientError::toolFailed(CLIProvider::shortName(tool),
                                    "It did not finish within 10 minutes, so Korvex stopped it.");
}
LLMClientError outputCut(CLITool tool) {
  return LLMClientError::toolFailed(CLIProvider::shortName(tool),
                                    "Its output passed 16 MiB, so Korvex cut it off and took no answer from it.");
}
LLMClientError emptyAnswer(CLITool tool) {
  return LLMClientError::toolFailed(CLIProvider::shortName(tool), "It ended without an answer.");
}
// The question is the tool's own words, shown so the user knows what it
// wanted (a password prompt names no secret).
LLMClientError askedForInput(CLITool tool, const std::string& question) {
  return LLMClientError::toolFailed(
      CLIProvider::shortName(tool),
      "It stopped to ask for input (“" + text::trimmed(text::repairUtf8(question)) +
          "”), which Korvex can’t answer, so Korvex stopped it. Run it once in a terminal and answer it there.");
}

// A tool that stops on a question is stopped after this much silence.
constexpr std::chrono::seconds inputPromptQuiet{1};

// The one place where a run's limits, environment and folder are set, for streamed and one-shot
// runs alike. Control characters are removed from every argument and from the prompt.
CapturedRun::Options runOptions(CLITool tool, const std::filesystem::path& executable, std::vector<std::string> args,
                                const std::string& prompt) {
  CapturedRun::Options options;
  options.executable = executable.string();
  options.arguments = stripped(std::move(args));
  // On standard input, where no other user can read it (a command line is
  // public on this machine).
  options.input = CLIEnvironment::stripControlChars(prompt);
  options.environment = childEnvironment(tool);
  options.workingDirectory = CLIProvider::workingDirectory().string();
  options.timeLimit = runTimeLimit;
  options.grace = stopGrace;
  options.maxCapturedBytes = maxOutputBytes;
  options.inputPromptQuiet = inputPromptQuiet;
  return options;
}

}  // namespace

// Runs the tool once and returns its trimmed answer, which is never empty: a run without an answer
// throws. Cancellation throws http::Error, and every failure reported here is an LLMClientError.
std::string CLIProvider::runCLI(Tool tool, const std::filesystem::path& executable, const std::string& prompt,
                                const std::string& claudeModel, std::stop_token stop) {
  if (stop.stop_requested()) throwCancelled();
  // Lives until this function is left, so the file exists for the whole run and is removed on a
  // return and on a throw alike. The callback below refers to it and must not outlive it.
  std::optional<AnswerFile> answerFile;
  if (tool == Tool::codex) answerFile.emplace();
  auto options = runOptions(
      tool, executable,
      arguments(tool, answerFile ? std::optional<std::string>(answerFile->path().string()) : std::nullopt, claudeModel),
      prompt);
  // Its output closed on an answer: that answer is whole, whether or not
  // the tool gets round to exiting.
  options.wholeWhenOutputCloses = [&answerFile](const std::string& out) {
    // Text on standard output is enough by itself. Otherwise Codex's answer file decides, and one
    // past the output cap does not count as an answer.
    if (!text::trimmed(out).empty()) return true;
    std::optional<std::string> written;
    if (answerFile) written = answerFile->read();
    return written && !text::trimmed(*written).empty();
  };
  const auto result = CapturedRun::run(options, stop);
  if (!result) throw LLMClientError::toolFailed(shortName(tool), "The tool could not be started.");
  // The first check that applies names the error, so a cancelled run is reported as cancelled
  // whatever else is set. Cut output is refused before the exit status is looked at, as even a
  // successful run would give a partial answer.
  if (result->cancelled) throwCancelled();
  if (result->askedForInput) throw logged(askedForInput(tool, *result->askedForInput));
  if (result->timedOut) throw logged(notFinished(tool));
  if (result->outputTruncated) throw logged(outputCut(tool));
  const std::string out = text::repairUtf8(result->out);
  // A non-zero status does not count against a run marked heldAfterAnswer, because its answer was
  // already there.
  if (result->exitStatus != 0 && !result->heldAfterAnswer)
    throw logged(LLMClientError::toolFailed(shortName(tool), failureDetail(tool, text::repairUtf8(result->err), out)));
  std::string answer = text::trimmed(out);
  // The answer file decides by what it holds: the tool may leave it empty
  // and answer on standard output.
  if (answerFile) {
    const auto written = answerFile->read();
    if (!written) throw logged(outputCut(tool));
    if (std::string fromFile = text::trimmed(*written); !fromFile.empty()) answer = std::move(fromFile);
  }
  if (answer.empty()) throw logged(emptyAnswer(tool));
  return answer;
}

// Returns true once text was yielded and the answer is complete, and false when the caller should
// ask again through runCLI. Everything else throws. Pieces go out as they arrive, so a caller may
// have received some before an exception.
bool CLIProvider::streamCLI(const std::filesystem::path& executable, const std::string& prompt, Effort effort,
                            const std::string& claudeModel, const std::function<void(std::string)>& yield,
                            std::stop_token stop) {
  CLIStreamParser parser;
  std::string pending;
  bool produced = false;
  // Takes one complete line. Lines from which the parser gets no text yield nothing and leave
  // produced unchanged.
  const auto line = [&](std::string_view bytes) {
    if (auto piece = parser.text(text::repairUtf8(bytes))) {
      produced = true;
      yield(std::move(*piece));
    }
  };
  auto options = runOptions(Tool::claudeCode, executable, streamingArguments(effort, claudeModel), prompt);
  options.maxCapturedBytes = maxOutputBytes;
  // The result line makes the answer whole, whether or not the tool exits.
  options.wholeWhenOutputCloses = [&](const std::string&) {
    // The last line may lack its line feed, so it is parsed before asking whether the result was
    // seen. Clearing it keeps the check after the run from parsing it a second time.
    if (!pending.empty()) {
      line(pending);
      pending.clear();
    }
    return parser.sawResult;
  };
  options.onStdout = [&](std::string_view bytes) {
    // Lines are cut at line-feed bytes before decoding, so a character is
    // never split; the scan starts where the last one ended.
    std::size_t from = pending.size();
    // With "ab" pending and "c\nd" arriving, the search starts at index 2 and finds the line feed
    // at 3. The line "abc" is parsed, the first 4 bytes are erased and "d" waits for more.
    pending.append(bytes);
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = start = lf + 1)
      line(std::string_view(pending).substr(start, lf - start));
    pending.erase(0, start);
    return true;
  };
  const auto result = CapturedRun::run(options, stop);
  // The tool never started, so nothing was asked and the one-shot run may try; its own error is
  // the one reported if that fails as well.
  if (!result) {
    setStreamingUnsupported(true);
    return false;
  }
  if (result->cancelled) throwCancelled();
  if (result->askedForInput) throw logged(askedForInput(Tool::claudeCode, *result->askedForInput));
  if (result->timedOut) throw logged(notFinished(Tool::claudeCode));
  if (result->outputTruncated) throw logged(outputCut(Tool::claudeCode));
  // A last line without a line feed is still here if the callback above did not take it.
  if (!pending.empty()) line(pending);
  // Used when no partial text was streamed: the result line then supplies the answer in one piece.
  // After streamed pieces it would repeat them.
  if (!parser.streamedAnything && parser.finalResult && !text::trimmed(*parser.finalResult).empty()) {
    produced = true;
    yield(*parser.finalResult);
  }
  // An exit status of 0 is not enough: without the result line the answer still counts as broken
  // off.
  if (produced) {
    // Text came, but the run broke off: what arrived is no whole answer.
    if ((result->exitStatus != 0 && !result->heldAfterAnswer) || !parser.sawResult)
      throw logged(LLMClientError::toolFailed(
          shortName(Tool::claudeCode), "Its answer broke off before it finished, so Korvex took no answer from it."));
    return true;
  }
  // A tool that refused the streamed form (it failed before printing one
  // event) has not taken the request: the one-shot run may ask it. One that
  // ran has answered, and is never asked the same thing twice.
  if (!parser.sawEvent && result->exitStatus != 0) {
    setStreamingUnsupported(true);
    return false;
  }
  // A run that exits with 0 and prints no event still throws below, but later requests go straight
  // to the one-shot form.
  if (!parser.sawEvent) setStreamingUnsupported(true);
  if (result->exitStatus != 0)
    throw logged(LLMClientError::toolFailed(shortName(Tool::claudeCode),
                                            failureDetail(Tool::claudeCode, text::repairUtf8(result->err), "")));
  throw logged(emptyAnswer(Tool::claudeCode));
}

// Starts a stream whose worker holds copies of the tool, path and model and does not use this
// object. Exceptions are caught inside the worker and reach the caller through onFailure, if one
// was given; otherwise the stream just ends.
TextStream CLIProvider::oneShotStream(const std::string& prompt, Effort effort, bool showsUpdateHint,
                                      FailureHandler onFailure) {
  // Decided when the stream is created, so a change of the flag after that affects later streams
  // only.
  const bool stream = tool_ == Tool::claudeCode && !streamingUnsupported();
  return TextStream::start(
      [tool = tool_, executable = executable_, model = claudeModel_, prompt, effort, showsUpdateHint, stream,
       onFailure = std::move(onFailure)](TextStream::Continuation& out) {
        // Reads the exception being handled, so it may be called from inside a catch block only.
        const auto fail = [&] {
          if (onFailure) onFailure(std::current_exception());
        };
        try {
          // True means the answer has been delivered. False falls through to the one-shot run with
          // the same prompt.
          if (stream && streamCLI(
                            executable, prompt, effort, model, [&](std::string piece) { out.yield(std::move(piece)); },
                            out.stopToken()))
            return;
          std::string answer = runCLI(tool, executable, prompt, model, out.stopToken());
          if (!answer.empty()) out.yield(std::move(answer));
        } catch (const http::Error& e) {
          // Stopping a run is not a failure, so the handler is not told.
          if (e.code() != http::Error::Code::cancelled) fail();
        } catch (const LLMClientError& e) {
          if (e.kind() == LLMClientError::Kind::toolFailed && startsWith(e.detail(), updateHint(tool))) {
            // The user is being told to update the tool, so the flag is reset and the next request
            // tries streaming again.
            if (tool == Tool::claudeCode) setStreamingUnsupported(false);
            fail();
            // The hint goes out as ordinary answer text. Translation passes false here, so it
            // cannot be mistaken for a command.
            if (showsUpdateHint) out.yield(e.errorDescription());
            return;
          }
          fail();
        } catch (...) {
          fail();
        }
      },
      false);
}

// Only the prompt reaches the tool: the two numbers are ignored, here and in the variants below.
std::string CLIProvider::generateResponse(const std::string& prompt, int, float) {
  return runCLI(tool_, executable_, prompt, claudeModel_);
}
std::string CLIProvider::generateStoppableResponse(const std::string& prompt, int, float, bool, std::stop_token stop) {
  return runCLI(tool_, executable_, prompt, claudeModel_, std::move(stop));
}
TextStream CLIProvider::generateStreamingResponse(const std::string& prompt, int, float) {
  return oneShotStream(prompt, Effort::standard, true, nullptr);
}
TextStream CLIProvider::generateStreamingResponse(const std::string& prompt, int, float, FailureHandler onFailure) {
  return oneShotStream(prompt, Effort::standard, true, std::move(onFailure));
}
std::string CLIProvider::translateToCommand(const std::string& naturalLanguage) {
  return stoppableTranslateToCommand(naturalLanguage, {});
}
// Reports a stored failure instead of running the tool again when the streamed translation of the
// same request has just failed. A different request ignores the record and runs normally.
std::string CLIProvider::stoppableTranslateToCommand(const std::string& naturalLanguage, std::stop_token stop) {
  std::exception_ptr failed;
  {
    // The lock is released before the exception is rethrown or the tool runs, so a long run does
    // not block a stream that wants to record its failure. Taking the error also clears it: a
    // failure is reported once, and the next call with the same text runs the tool.
    std::lock_guard guard(failedTranslation_->lock);
    if (failedTranslation_->error && failedTranslation_->request == naturalLanguage)
      failed = std::exchange(failedTranslation_->error, nullptr);
  }
  if (failed) std::rethrow_exception(failed);
  return runCLI(tool_, executable_, translationPrompt(naturalLanguage), claudeModel_, std::move(stop));
}
TextStream CLIProvider::streamTranslateToCommand(const std::string& naturalLanguage) {
  {
    std::lock_guard guard(failedTranslation_->lock);
    // A failure left by an earlier stream must not be reported for this one.
    failedTranslation_->error = nullptr;
  }
  // The handler stores the request beside the error, so the plain call can tell whether the
  // failure belongs to its own text. It captures the record and not this object, like the worker
  // that calls it.
  return oneShotStream(translationPrompt(naturalLanguage), Effort::low, false,
                       [record = failedTranslation_, naturalLanguage](std::exception_ptr error) {
                         std::lock_guard guard(record->lock);
                         record->request = naturalLanguage;
                         record->error = error;
                       });
}
std::string CLIProvider::analyzeError(const std::string& command, const std::string& errorMessage) {
  return runCLI(tool_, executable_, analysisPrompt(command, errorMessage), claudeModel_);
}

}  // namespace korvex
