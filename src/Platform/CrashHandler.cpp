/*
 * Reports a fatal signal in a small file and then lets that signal end the process. The work is
 * split in two: install creates the folder, copies the paths and the JSON header into static
 * buffers and loads the unwinder, while the handler just reads those buffers and formats through
 * Writer into arrays on its stack. The buffers must be complete before the sigaction calls,
 * because the handler may run right after them. The atomic entry flag lets a single entry write a
 * report.
 */
#include "Platform/CrashHandler.hpp"

#include "Platform/CapturedRun.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Platform/FileSystem.hpp"

namespace korvex::CrashHandler {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kHeaderCapacity = 2048;
constexpr int kMaxFrames = 64;

// Filled once by `install`, only read by the handler.
char gFolder[kPathCapacity];
char gAppName[256];
char gHeader[kHeaderCapacity];
std::size_t gHeaderLength = 0;
alignas(16) char gAlternateStack[64 * 1024];
std::atomic<int> gEntered{0};

// A small fixed buffer the handler formats into: no allocation.
struct Writer {
  char* data;
  std::size_t capacity;
  std::size_t length = 0;
  // Text that does not fit is cut, not refused. One byte is kept back for the terminator, so
  // capacity must be at least 1.
  void put(const char* text) {
    while (*text && length + 1 < capacity) data[length++] = *text++;
    data[length] = '\0';
  }
  void put(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && length + 1 < capacity; ++i) data[length++] = text[i];
    data[length] = '\0';
  }
  // Digits come out lowest first and are copied backwards. The do loop makes zero print as "0",
  // and width pads with zeros: value 7 with width 2 gives "07".
  void number(unsigned long long value, int width = 0, int base = 10) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value > 0 && n < 32);
    while (n < width && n < 32) digits[n++] = '0';
    while (n > 0 && length + 1 < capacity) data[length++] = digits[--n];
    data[length] = '\0';
  }
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil(long long days, long long& y, unsigned& m, unsigned& d) {
  // Moves day zero to 1 March of year 0, so a leap day falls at the end of a counted year.
  days += 719468;
  // An era is 400 years or 146097 days. Subtracting 146096 first makes the division round down for
  // negative days.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 0 of the epoch gives era 4, yoe 369, doy 306 and mp 10,
  // hence d = 1, m = 1 and, with the extra year for January and February, y = 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
  }
}

// Goes on after a short write or an interruption and gives up quietly on any other failure, since
// the handler has nobody to tell.
void writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t wrote = ::write(fd, data, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    data += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  // A fault while reporting (or a second thread's) ends the process now.
  if (gEntered.exchange(1) != 0) ::_exit(128 + sig);
  const int savedErrno = errno;
  // A model tool we started must not outlive us.
  CapturedRun::killAllNow();

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char path[kPathCapacity + 128];
  Writer p{path, sizeof path};
  p.put(gFolder);
  p.put("/");
  char name[512];
  reportName(name, sizeof name, gAppName, now.tv_sec);
  p.put(name);

  // O_EXCL keeps an earlier report of the same second from being overwritten. When the open fails,
  // the report is skipped and the signal is still raised below.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    writeAll(fd, gHeader, gHeaderLength);
    char body[1024];
    Writer b{body, sizeof body};
    b.put("Signal: ");
    b.number(static_cast<unsigned>(sig));
    b.put(" (");
    b.put(signalName(sig));
    b.put(")\nCode: ");
    b.number(info ? static_cast<unsigned>(info->si_code) : 0u);
    b.put("\nAddress: 0x");
    b.number(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0ull, 0, 16);
    b.put("\nTime: ");
    b.number(static_cast<unsigned long long>(now.tv_sec));
    b.put(" (seconds since 1970, UTC)\nProcess: ");
    b.number(static_cast<unsigned long long>(::getpid()));
    b.put("\n\nBacktrace:\n");
    // Written before the backtrace, so a fault while unwinding still leaves the signal details in
    // the file.
    writeAll(fd, body, b.length);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
  }

  errno = savedErrno;
  // The handler was reset on entry: the default action now ends the process
  // with the signal, as it would have without us.
  ::raise(sig);
  ::_exit(128 + sig);
}

// Refuses text that would not fit with its terminator and leaves `out` untouched then: 4096 bytes
// of capacity take at most 4095 characters.
bool copyInto(char* out, std::size_t capacity, const std::string& text) {
  if (text.size() + 1 > capacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

std::size_t reportName(char* out, std::size_t capacity, const char* appName, long long epochSeconds) {
  // Rounds down for times before 1970 too: -1 becomes day -1 with 86399 seconds in it, which reads
  // 1969-12-31-235959.
  const long long days = epochSeconds >= 0 ? epochSeconds / 86400 : (epochSeconds - 86399) / 86400;
  const long long inDay = epochSeconds - days * 86400;
  long long y = 0;
  unsigned m = 0, d = 0;
  civil(days, y, m, d);
  Writer w{out, capacity};
  w.put(appName);
  w.put("-");
  w.number(static_cast<unsigned long long>(y < 0 ? 0 : y), 4);
  w.put("-");
  w.number(m, 2);
  w.put("-");
  w.number(d, 2);
  w.put("-");
  // Second 3661 of the day gives 1, 61 % 60 = 1 and 1, written as "010101".
  w.number(static_cast<unsigned long long>(inDay / 3600), 2);
  w.number(static_cast<unsigned long long>(inDay / 60 % 60), 2);
  w.number(static_cast<unsigned long long>(inDay % 60), 2);
  w.put(".ips");
  return w.length;
}

namespace {

// Taken by install and installProblem only; the handler must stay away from it, as the interrupted
// thread could be holding it.
std::mutex gProblemLock;
std::optional<std::string> gProblem;

void noteProblem(std::string text) {
  std::lock_guard guard(gProblemLock);
  gProblem = std::move(text);
}

}  // namespace

std::optional<std::string> installProblem() {
  std::lock_guard guard(gProblemLock);
  return gProblem;
}

bool install(const std::filesystem::path& folder, const std::string& appName, const std::string& appVersion) {
  // Made 0700 with its missing parents whatever the umask; one that was
  // there already is the user's.
  if (auto refused = fs::ensureDirectory(folder, 0700, false)) {
    std::string why = refused->message;
    if (why.empty() || why.back() != '.') why += '.';
    noteProblem("Crash reports can\u2019t be kept \u2014 " + why +
                " Korvex runs without them; repair the folder, then restart Korvex.");
    return false;
  }
  utsname system{};
  std::string os = "Linux";
  if (::uname(&system) == 0) os = std::string(system.sysname) + " " + system.release;
  nlohmann::ordered_json header = {{"app_name", appName}, {"app_version", appVersion}, {"os_version", os}};
  // Indent -1 keeps the header on one line. The replace handler swaps invalid UTF-8 for a
  // substitute character, where the default would throw.
  const std::string headerLine = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!copyInto(gFolder, kPathCapacity, folder.string()) || !copyInto(gAppName, sizeof gAppName, appName) ||
      !copyInto(gHeader, kHeaderCapacity, headerLine)) {
    noteProblem("Crash reports can\u2019t be kept \u2014 the path of the crash-report folder \u201c" + folder.string() +
                "\u201d is too long. Korvex runs without them.");
    return false;
  }
  gHeaderLength = headerLine.size();

  // The first backtrace loads the unwinder, which allocates: not in the handler.
  void* warm[2];
  ::backtrace(warm, 2);

  stack_t alternate{};
  alternate.ss_sp = gAlternateStack;
  alternate.ss_size = sizeof gAlternateStack;
  ::sigaltstack(&alternate, nullptr);  // so a stack overflow can still report

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise at the end of onFatalSignal takes effect at once. SA_ONSTACK selects the
  // alternate stack set above.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) ::sigaction(sig, &action, nullptr);
  return true;
}

}  // namespace korvex::CrashHandler
