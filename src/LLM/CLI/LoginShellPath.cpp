/*
 * Asks the user's shell for the search path and command names its start-up files set up, and keeps
 * the answer for the whole process. The first group of functions builds the shell command, runs it
 * under a deadline and cuts the marked parts out of its output. The second group holds the shared
 * state behind one lock: warm probes on a separate thread, which ends in applyProbeOutput. Until
 * an answer arrives, resolved serves a list built from this process's PATH and fixed folders.
 */
#include "LLM/CLI/LoginShellPath.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "Platform/Paths.hpp"
#include "Platform/Process.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

std::string kindOf(const std::string& shell) {
  const auto slash = shell.rfind('/');
  return slash == std::string::npos ? shell : shell.substr(slash + 1);
}

// Keeps empty pieces, so n separators give n + 1 pieces. The callers rely on this: fewer than 3
// pieces means that a pair of markers is not there. The separator must not be empty, or `start`
// would never advance.
std::vector<std::string> splitAll(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Empty entries are dropped: "/a::/b" gives /a and /b. In a PATH an empty entry stands for the
// current folder, which therefore never enters the list this way.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  for (auto part : text::split(path, ':'))
    if (!part.empty()) parts.emplace_back(part);
  return parts;
}

// Directories are ruled out explicitly because they usually carry the execute bit too, and
// access() alone would accept them.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

namespace LoginShellPath {

// An interactive bash reads ~/.bashrc only when it is not a login shell, hence no -l for it. "-c"
// must stay last, because probe appends the command right after it.
std::vector<std::string> probeArguments(const std::string& shell) {
  if (kindOf(shell) == "bash") return {"-i", "-c"};
  return {"-l", "-i", "-c"};
}

// No value means the shell's kind is not known here, and probeCommand then asks for the path
// alone.
std::optional<std::string> namesCommand(const std::string& shell) {
  const std::string kind = kindOf(shell);
  if (kind == "zsh") return "print -l ${(k)functions} ${(k)aliases} 2>/dev/null";
  if (kind == "bash") return "compgen -A function 2>/dev/null || true; compgen -A alias 2>/dev/null || true";
  if (kind == "fish") return "functions -n 2>/dev/null";
  return std::nullopt;
}

// The path is printed last, so the names are already out when probe sees the second path marker
// and stops reading. The marker texts written here must equal the constants that parse and names
// split on. Each leading line break separates a marker from an unfinished line left by start-up
// files.
std::string probeCommand(const std::string& shell) {
  std::string pathCommand = "printf '\\n__KORVEX_PATH__%s__KORVEX_PATH__\\n' \"$PATH\"";
  const auto names = namesCommand(shell);
  if (!names) return pathCommand;
  return "printf '\\n__KORVEX_NAMES__\\n'; " + *names + "; printf '\\n" + namesMarker + "\\n'; " + pathCommand;
}

// Returns the output once two path markers have come or the output ends. A shell that cannot be
// run, a failed start or a passed deadline gives no value, even if some text was read.
std::optional<std::string> probe(const std::string& shell, std::chrono::duration<double> timeout,
                                 const std::optional<std::string>& overrideCommand) {
  if (!isExecutableFile(shell)) return std::nullopt;
  ChildProcess::Options options;
  options.executable = shell;
  options.arguments = probeArguments(shell);
  options.arguments.push_back(overrideCommand.value_or(probeCommand(shell)));
  options.environment = process::currentEnvironment();
  // An inherited entry is removed first, so the shell sees this variable exactly once.
  std::erase_if(options.environment, [](const std::string& e) { return e.rfind("KORVEX_PATH_PROBE=", 0) == 0; });
  options.environment.push_back("KORVEX_PATH_PROBE=1");
  auto child = ChildProcess::spawn(options);
  if (!child) return std::nullopt;

  // The end time is fixed before the loop and the time left worked out anew each round, so a shell
  // that keeps printing cannot stretch the wait. Less than 1 ms left truncates to 0 and ends it.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  const std::string needle = marker;
  std::string output;
  std::size_t searched = 0;
  int found = 0;
  bool answered = false;
  char buf[8192];
  while (!answered) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{child->stdoutFd(), POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(child->stdoutFd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      answered = true;  // end of output
      break;
    }
    output.append(buf, static_cast<std::size_t>(n));
    // Search again from just before the old end, so a marker split across
    // two reads is found.
    std::size_t from = searched > needle.size() - 1 ? searched - (needle.size() - 1) : 0;
    // The overlap is one byte shorter than the marker, so it cannot hold a whole one and no marker
    // is counted twice. With a 15-byte marker and 100 bytes searched, the search resumes at 86.
    for (auto at = output.find(needle, from); at != std::string::npos; at = output.find(needle, at + needle.size())) {
      ++found;
      from = at + needle.size();
    }
    searched = output.size();
    if (found >= 2) answered = true;
  }
  // Reached after an answer, a timeout and a failed poll alike, so the child is stopped in each
  // case.
  child->stop(std::chrono::milliseconds(100));
  child->closeStdout();
  if (!answered) return std::nullopt;
  return text::repairUtf8(output);
}

// With M as the marker, "hello M/usr/bin:/binM" gives /usr/bin and /bin; text before the first
// marker is ignored. An empty path counts as no answer.
std::optional<std::vector<std::string>> parse(const std::string& output) {
  const auto pieces = splitAll(output, marker);
  if (pieces.size() < 3) return std::nullopt;
  auto parts = splitPath(pieces[1]);
  if (parts.empty()) return std::nullopt;
  return parts;
}

// Earlier sources win: the shell's answer, this process's PATH, the fixed system folders, then
// those under the home folder. A repeated folder keeps its first place, so /a:/usr/bin followed by
// /usr/bin:/b starts /a, /usr/bin, /b.
std::vector<std::string> directories(const std::optional<std::string>& probeOutput,
                                     const std::optional<std::string>& environmentPath, const std::string& home) {
  std::vector<std::string> all;
  if (probeOutput)
    if (auto parsed = parse(*probeOutput)) all = *parsed;
  if (environmentPath)
    for (auto& p : splitPath(*environmentPath)) all.push_back(p);
  for (const char* d : {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin", "/usr/bin",
                        "/bin", "/usr/sbin", "/sbin"})
    all.emplace_back(d);
  for (const char* d : {"/.local/bin", "/.cargo/bin", "/go/bin", "/.bun/bin"}) all.push_back(home + d);
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (auto& d : all)
    if (seen.insert(d).second) unique.push_back(d);
  return unique;
}

// Takes the lines between the first two name markers. A line with a character outside the allowed
// set is dropped whole, not shortened, and duplicates do not count towards the limit of 5000.
std::set<std::string> names(const std::string& output) {
  std::set<std::string> result;
  const auto pieces = splitAll(output, namesMarker);
  if (pieces.size() < 3) return result;
  int kept = 0;
  const std::string_view allowed = allowedNameCharacters;
  for (auto line : text::split(pieces[1], '\n')) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '-' || text::graphemeCount(line) > 128) continue;
    if (line.find_first_not_of(allowed) != std::string_view::npos) continue;
    if (kept >= 5000) break;
    if (result.emplace(line).second) ++kept;
  }
  return result;
}

}  // namespace LoginShellPath

namespace CommandLookupPath {

namespace {

// `lock` guards the other fields. `shellAnswer` holds only folders the shell itself reported and
// stays empty until a probe succeeds, whereas `resolved` may hold the fallback list.
struct State {
  std::mutex lock;
  std::optional<std::vector<std::string>> resolved;
  std::vector<std::string> shellAnswer;
  std::set<std::string> shellNameAnswer;
  int probeAttempts = 0;
  std::vector<std::thread> probes;
  // A probe is bounded by its timeout, so waiting for it at exit is too.
  ~State() {
    // Destroying a std::thread that is still joinable ends the program, and a running probe still
    // uses these fields, so both need the join.
    for (auto& t : probes)
      if (t.joinable()) t.join();
  }
};

State& state() {
  static State s;
  return s;
}

std::optional<std::string> environmentPath() {
  const char* p = std::getenv("PATH");
  return p ? std::optional<std::string>(p) : std::nullopt;
}

}  // namespace

// Returns at once. Attempts are counted when they start, so two quick calls may run two probes
// side by side, and a third does nothing. The shell's path is copied into the thread, which can
// outlive the caller's string.
void warm(const std::string& shell) {
  auto& s = state();
  {
    std::lock_guard guard(s.lock);
    if (!s.shellAnswer.empty() || s.probeAttempts >= 2) return;
    ++s.probeAttempts;
    s.probes.emplace_back([shell] { applyProbeOutput(LoginShellPath::probe(shell, std::chrono::seconds(10))); });
  }
}

bool isRunnableFile(const std::string& path) { return isExecutableFile(path); }

// Output that is missing or cannot be parsed leaves the earlier state as it was. The lists are
// built before the lock is taken, then all three fields change under it together.
void applyProbeOutput(const std::optional<std::string>& output) {
  if (!output) return;
  auto parsed = LoginShellPath::parse(*output);
  if (!parsed) return;
  auto search = LoginShellPath::directories(output, environmentPath(), paths::homeDirectory().string());
  auto found = LoginShellPath::names(*output);
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.resolved = std::move(search);
  s.shellAnswer = std::move(*parsed);
  s.shellNameAnswer = std::move(found);
}

std::vector<std::string> resolved() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  // The fallback list is built once and kept, so later changes to PATH are not seen until a
  // probe's answer replaces it.
  if (!s.resolved)
    s.resolved = LoginShellPath::directories(std::nullopt, environmentPath(), paths::homeDirectory().string());
  return *s.resolved;
}

std::vector<std::string> shellAnswer() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.shellAnswer;
}

std::set<std::string> shellNameAnswer() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.shellNameAnswer;
}

void waitForProbes() {
  auto& s = state();
  std::vector<std::thread> probes;
  {
    std::lock_guard guard(s.lock);
    // The threads are moved out and joined without the lock, because a finishing probe needs that
    // lock in applyProbeOutput; joining while holding it would deadlock.
    probes.swap(s.probes);
  }
  for (auto& t : probes)
    if (t.joinable()) t.join();
}

void resetForTesting() {
  // Waiting comes first, or a probe still running could store its answer after the fields are
  // cleared.
  waitForProbes();
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.resolved.reset();
  s.shellAnswer.clear();
  s.shellNameAnswer.clear();
  s.probeAttempts = 0;
}

}  // namespace CommandLookupPath

}  // namespace korvex
