#include "Terminal/PtyProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Log.hpp"

extern char** environ;

namespace korvex {

namespace {

const Log& log() {
  static const Log instance("Terminal");
  return instance;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

void wakeUp(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}
void drainWake(int fd) {
  std::uint64_t value;
  [[maybe_unused]] const auto n = ::read(fd, &value, sizeof value);
}

int statusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

struct PtyProcess::Shared {
  // Main thread only.
  bool alive = true;
  std::function<void()>* onData = nullptr;
  std::function<void(std::optional<int>)>* onExit = nullptr;

  mutable std::mutex mutex;  // guards everything below
  std::deque<std::string> chunks;
  std::size_t backlogBytes = 0;
  std::size_t backlogLimit = kDefaultBacklogLimit;
  bool readerHeld = false;  // the reader stopped at the limit
  std::vector<std::function<void()>> tasks;
  bool readerDone = false;
  bool reaped = false;
  std::optional<int> exitStatus;
  bool terminating = false;
  std::chrono::steady_clock::time_point killAt{};

  std::atomic<bool> dataPosted{false};
  // Tells the main queue once that there is data, however often it is asked
  // before that notice runs.
  void postData(MainQueue& main, const std::shared_ptr<Shared>& self) {
    if (dataPosted.exchange(true)) return;
    main.post([self] {
      self->dataPosted = false;
      if (self->alive && *self->onData) (*self->onData)();
    });
  }
  bool full() const { return backlogBytes >= backlogLimit; }

  std::mutex writeMutex;
  std::deque<std::string> writes;
  bool writesClosed = false;
};

PtyProcess::PtyProcess(MainQueue& main) : main_(main), shared_(std::make_shared<Shared>()) {
  shared_->onData = &onData;
  shared_->onExit = &onExit;
}

PtyProcess::~PtyProcess() {
  shared_->alive = false;
  setBacklogLimit(SIZE_MAX);  // no one takes chunks any more: let the reader finish
  if (reader_.joinable()) {
    terminate();
    reader_.join();
  }
  if (writer_.joinable()) {
    writer_.request_stop();
    wakeUp(writeWake_);
    writer_.join();
  }
  for (int fd : {master_, pidfd_, wake_, writeWake_})
    if (fd >= 0) ::close(fd);
}

bool PtyProcess::start(const Options& options) {
  if (pid_ > 0) {
    error_ = "already started";
    return false;
  }
  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> argStore;
  argStore.push_back(options.argv0.value_or(options.executable));
  argStore.insert(argStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  std::vector<char*> envp;
  if (options.environment) {
    envStore = *options.environment;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  char* const* envArray = options.environment ? envp.data() : environ;
  const std::string path = options.executable;
  const std::string dir = options.workingDirectory;
  static constexpr char kExecFailed[] = "korvex: cannot run the shell: ";

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(std::max(1, options.rows));
  size.ws_col = static_cast<unsigned short>(std::max(1, options.cols));

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    log().error(error_);
    return false;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    struct termios tio {};
    if (tcgetattr(STDIN_FILENO, &tio) == 0) {
      tio.c_iflag |= IUTF8;  // erase whole characters, not bytes
      tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      // Stay where we are: the shell still starts.
    }
    ::execve(path.c_str(), argv.data(), envArray);
    const int err = errno;
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, kExecFailed, sizeof kExecFailed - 1);
    const char* text = strerrordesc_np(err);
    if (text) n = ::write(STDERR_FILENO, text, std::strlen(text));
    n = ::write(STDERR_FILENO, "\r\n", 2);
    ::_exit(127);
  }

  pid_ = pid;
  master_ = master;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidfd_ = pidfdOpen(pid);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  writeWake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
  writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
  return true;
}

bool PtyProcess::running() const {
  if (pid_ <= 0) return false;
  std::lock_guard lock(shared_->mutex);
  return !shared_->reaped;
}

std::optional<int> PtyProcess::exitStatus() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->exitStatus;
}

void PtyProcess::readLoop(std::stop_token stop) {
  auto shared = shared_;
  std::vector<char> buffer(1 << 16);
  bool masterOpen = true;
  bool killed = false;
  std::optional<std::chrono::steady_clock::time_point> exitSeen;

  bool held = false;  // a copy of `readerHeld`, for this thread's poll
  const auto readAvailable = [&] {
    std::size_t total = 0;
    while (masterOpen && !held) {
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n > 0) {
        {
          std::lock_guard lock(shared->mutex);
          shared->chunks.emplace_back(buffer.data(), static_cast<std::size_t>(n));
          shared->backlogBytes += static_cast<std::size_t>(n);
          held = shared->readerHeld = shared->full();
        }
        total += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      masterOpen = false;  // EIO: no one holds the other side any more
    }
    if (total > 0) shared->postData(main_, shared);
  };
  const auto runTasks = [&] {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(shared->mutex);
      tasks.swap(shared->tasks);
    }
    for (auto& t : tasks) t();
  };

  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(shared->mutex);
      held = shared->readerHeld;
      if (shared->terminating && !killed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(shared->killAt - std::chrono::steady_clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, left));
      }
    }
    if (exitSeen) timeout = 20;  // the tty layer flushes the last output a little late
    if (stop.stop_requested() && !killed && !exitSeen) timeout = 0;
    pollfd fds[3] = {{masterOpen && !held ? master_ : -1, POLLIN, 0}, {wake_, POLLIN, 0}, {exitSeen ? -1 : pidfd_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents) drainWake(wake_);
    if (fds[0].revents) readAvailable();
    runTasks();

    if (!exitSeen && (fds[2].revents || pidfd_ < 0)) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        exitSeen = std::chrono::steady_clock::now();
        std::lock_guard lock(shared->mutex);
        shared->reaped = true;
        if (r == pid_) shared->exitStatus = statusCode(status);
      }
    }
    if (exitSeen) {
      // Offer what the child printed last, then its exit; stop when the pty
      // closes or stays quiet (a background job may hold it open).
      const bool quiet = ready == 0 && !held;
      if (!masterOpen || quiet || std::chrono::steady_clock::now() - *exitSeen > std::chrono::milliseconds(500))
        break;
      continue;
    }
    bool killNow = false;
    {
      std::lock_guard lock(shared->mutex);
      killNow = !killed && ((shared->terminating && std::chrono::steady_clock::now() >= shared->killAt) ||
                            stop.stop_requested());
    }
    if (killNow) {
      killed = true;
      if (pidfd_ >= 0) pidfdSignal(pidfd_, SIGKILL);
    }
  }

  std::optional<int> status;
  {
    std::lock_guard lock(shared->mutex);
    shared->readerDone = true;
    status = shared->exitStatus;
  }
  runTasks();
  main_.post([shared, status] {
    if (!shared->alive) return;
    bool pending;
    {
      std::lock_guard lock(shared->mutex);
      pending = !shared->chunks.empty();
    }
    // The exit comes after the last output: each call takes at least one
    // chunk, and nothing is read any more.
    while (pending && *shared->onData) {
      (*shared->onData)();
      std::lock_guard lock(shared->mutex);
      pending = !shared->chunks.empty();
    }
    if (*shared->onExit) (*shared->onExit)(status);
  });
  {
    std::lock_guard lock(shared->writeMutex);
    shared->writesClosed = true;
    shared->writes.clear();
  }
}

void PtyProcess::writeLoop(std::stop_token stop) {
  auto shared = shared_;
  std::string current;
  std::size_t offset = 0;
  while (!stop.stop_requested()) {
    if (offset >= current.size()) {
      std::unique_lock lock(shared->writeMutex);
      if (shared->writesClosed) return;
      if (shared->writes.empty()) {
        lock.unlock();
        pollfd fd{writeWake_, POLLIN, 0};
        ::poll(&fd, 1, -1);
        drainWake(writeWake_);
        continue;
      }
      current = std::move(shared->writes.front());
      shared->writes.pop_front();
      offset = 0;
    }
    const ssize_t n = ::write(master_, current.data() + offset, current.size() - offset);
    if (n > 0) {
      offset += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The child is not reading: wait for room, or for a reason to stop.
      pollfd fds[2] = {{master_, POLLOUT, 0}, {writeWake_, POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents) drainWake(writeWake_);
      continue;
    }
    std::lock_guard lock(shared->writeMutex);
    shared->writes.clear();
    current.clear();
    offset = 0;
  }
}

void PtyProcess::write(std::string_view bytes) {
  if (bytes.empty() || pid_ <= 0) return;
  {
    std::lock_guard lock(shared_->writeMutex);
    if (shared_->writesClosed) return;
    shared_->writes.emplace_back(bytes);
  }
  wakeUp(writeWake_);
}

void PtyProcess::resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  if (master_ < 0) return;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(std::max(1, rows));
  size.ws_col = static_cast<unsigned short>(std::max(1, cols));
  size.ws_xpixel = static_cast<unsigned short>(std::max(0, pixelWidth));
  size.ws_ypixel = static_cast<unsigned short>(std::max(0, pixelHeight));
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->reaped || shared_->terminating) return;
    shared_->terminating = true;
    shared_->killAt = std::chrono::steady_clock::now() + grace;
    // Not reaped yet, so neither the pid nor its group can have been reused.
    const pid_t foreground = ::tcgetpgrp(master_);
    if (foreground > 0 && foreground != pid_) {
      ::kill(-foreground, SIGHUP);
      ::kill(-foreground, SIGCONT);
    }
    ::kill(-pid_, SIGHUP);
    ::kill(-pid_, SIGCONT);
  }
  wakeUp(wake_);
}

std::vector<std::string> PtyProcess::takeChunks(std::size_t maxBytes) {
  std::vector<std::string> out;
  bool release = false;
  {
    std::lock_guard lock(shared_->mutex);
    std::size_t taken = 0;
    auto& chunks = shared_->chunks;
    while (!chunks.empty() && (out.empty() || taken + chunks.front().size() <= maxBytes)) {
      taken += chunks.front().size();
      out.push_back(std::move(chunks.front()));
      chunks.pop_front();
    }
    shared_->backlogBytes -= taken;
    release = shared_->readerHeld && !shared_->full();
    if (release) shared_->readerHeld = false;
  }
  if (release) wakeUp(wake_);
  return out;
}

void PtyProcess::offerAgain() { shared_->postData(main_, shared_); }

void PtyProcess::setBacklogLimit(std::size_t bytes) {
  bool release = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->backlogLimit = std::max<std::size_t>(bytes, 1);
    release = shared_->readerHeld && !shared_->full();
    if (release) shared_->readerHeld = false;
  }
  if (release && wake_ >= 0) wakeUp(wake_);
}

std::vector<std::string> PtyProcess::unparsedChunks() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->chunks.begin(), shared_->chunks.end()};
}

void PtyProcess::onReaderThread(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (pid_ > 0 && !shared_->readerDone) {
      shared_->tasks.push_back(std::move(work));
      work = nullptr;
    }
  }
  if (work) {
    work();
    return;
  }
  wakeUp(wake_);
}

}  // namespace korvex
