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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Platform/Log.hpp"
#include "Platform/Process.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log instance("Terminal");
  return instance;
}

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

void closeAll(std::initializer_list<int*> fds) {
  for (int* fd : fds) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Readers whose pane has gone finish the hang-up on their own. Each is
// joined once it has finished, and those left when the program exits are
// joined then (each within its grace), so every child is reaped.
class OrphanedReaders {
 public:
  void adopt(std::jthread reader, std::shared_ptr<const std::atomic<bool>> finished) {
    std::lock_guard lock(mutex_);
    std::erase_if(readers_, [](Reader& r) {
      if (!*r.finished) return false;
      r.thread.join();
      return true;
    });
    readers_.push_back({std::move(reader), std::move(finished)});
  }
  ~OrphanedReaders() {
    // Joined, not stopped: a stop would kill at once, before the grace.
    for (auto& r : readers_) r.thread.join();
  }

 private:
  struct Reader {
    std::jthread thread;
    std::shared_ptr<const std::atomic<bool>> finished;
  };
  std::mutex mutex_;
  std::vector<Reader> readers_;
};

OrphanedReaders& orphanedReaders() {
  static OrphanedReaders readers;
  return readers;
}

}  // namespace

struct PtyProcess::Shared {
  explicit Shared(MainQueue& queue) : main(queue) {}
  ~Shared() { closeAll({&master, &pidfd, &wake, &writeWake}); }

  // Set by `start` before the threads begin, then only read.
  MainQueue& main;
  pid_t pid = -1;
  int master = -1;
  int pidfd = -1;
  int wake = -1;       // eventfd: wakes the reader
  int writeWake = -1;  // eventfd: wakes the writer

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

  std::function<void(std::size_t)> readerWake;  // set before the threads begin
  std::atomic<bool> dataPosted{false};
  // Tells the main queue once that there is data, however often it is asked
  // before that notice runs.
  // `read`: what the reader read since it last told, when it ran dry.
  void postData(const std::shared_ptr<Shared>& self, std::size_t read = SIZE_MAX) {
    if (readerWake) {
      readerWake(read);
      return;
    }
    if (dataPosted.exchange(true)) return;
    post([self] {
      self->dataPosted = false;
      if (self->alive && *self->onData) (*self->onData)();
    });
  }
  bool full() const { return backlogBytes >= backlogLimit; }
  // Shared with the list of orphaned readers, which must not keep the rest.
  std::shared_ptr<std::atomic<bool>> readerFinished = std::make_shared<std::atomic<bool>>(false);

  std::mutex writeMutex;
  std::deque<std::string> writes;
  bool writesClosed = false;

  // A lock of its own, so that a post (an allocation and a wake-up) never
  // keeps the parser from the backlog.
  std::mutex postMutex;
  // Set under both locks: the main queue may be gone too, so nothing is
  // posted and what the child still prints is dropped.
  bool ownerGone = false;

  void post(std::function<void()> work) {
    std::lock_guard lock(postMutex);
    if (!ownerGone) main.post(std::move(work));
  }
};

PtyProcess::PtyProcess(MainQueue& main) : shared_(std::make_shared<Shared>(main)) {
  shared_->onData = &onData;
  shared_->onExit = &onExit;
}

PtyProcess::~PtyProcess() {
  shared_->alive = false;
  {
    std::scoped_lock lock(shared_->mutex, shared_->postMutex);
    shared_->ownerGone = true;
  }
  setBacklogLimit(SIZE_MAX);  // no one takes chunks any more: let the reader finish
  if (writer_.joinable()) {
    writer_.request_stop();
    wakeUp(shared_->writeWake);
    writer_.join();
  }
  if (!reader_.joinable()) return;
  // The hang-up, the grace and the kill go on in the reader; the main
  // thread never waits for a child that ignores the hang-up.
  terminate();
  orphanedReaders().adopt(std::move(reader_), shared_->readerFinished);
}

pid_t PtyProcess::pid() const { return shared_->pid; }
int PtyProcess::fd() const { return shared_->master; }

bool PtyProcess::fail(std::string what) {
  error_ = std::move(what);
  log().error(error_);
  return false;
}

bool PtyProcess::start(const Options& options) {
  if (shared_->pid > 0) return fail("already started");
  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> argStore;
  argStore.push_back(options.argv0.value_or(options.executable));
  argStore.insert(argStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argStore.size() + 1);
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

  // Made before the fork, so that their failure leaves no child behind.
  Shared& sh = *shared_;
  sh.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sh.wake >= 0) sh.writeWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sh.writeWake < 0) {
    const int err = errno;
    closeAll({&sh.wake, &sh.writeWake});
    return fail(std::string("eventfd: ") + std::strerror(err));
  }

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    const int err = errno;
    closeAll({&sh.wake, &sh.writeWake});
    return fail(std::string("forkpty: ") + std::strerror(err));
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

  sh.master = master;
  const auto undo = [&](const char* what) {
    const int err = errno;
    // Not reaped yet, so the pid still names our child.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    closeAll({&sh.master, &sh.pidfd, &sh.wake, &sh.writeWake});
    return fail(std::string(what) + ": " + std::strerror(err));
  };
  const int flags = ::fcntl(master, F_GETFL);
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
    return undo("fcntl");
  sh.pidfd = process::pidfdOpen(pid);
  if (sh.pidfd < 0) return undo("pidfd_open");
  sh.pid = pid;
  // The writer first: it posts nothing, so it can be stopped at once if the
  // reader cannot be started.
  try {
    writer_ = std::jthread(&PtyProcess::writeLoop, shared_);
    reader_ = std::jthread(&PtyProcess::readLoop, shared_);
  } catch (const std::system_error&) {
    if (writer_.joinable()) {
      writer_.request_stop();
      wakeUp(sh.writeWake);
      writer_.join();
    }
    sh.pid = -1;
    errno = EAGAIN;
    return undo("thread");
  }
  return true;
}

bool PtyProcess::running() const {
  if (shared_->pid <= 0) return false;
  std::lock_guard lock(shared_->mutex);
  return !shared_->reaped;
}

std::optional<int> PtyProcess::exitStatus() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->exitStatus;
}

void PtyProcess::readLoop(std::stop_token stop, std::shared_ptr<Shared> shared) {
  const pid_t pid = shared->pid;
  const int master = shared->master;
  const int wake = shared->wake;
  const int pidfd = shared->pidfd;
  std::vector<char> buffer(1 << 16);
  bool masterOpen = true;
  bool killed = false;
  std::optional<std::chrono::steady_clock::time_point> exitSeen;

  bool held = false;  // a copy of `readerHeld`, for this thread's poll
  const auto readAvailable = [&] {
    std::size_t total = 0;  // this wake-up's
    std::size_t sinceTold = 0;
    bool chunkFull = false;
    // Bounded per wake-up too, so that a child that floods an unbounded
    // backlog (its pane gone) still meets the kill deadline below.
    while (masterOpen && !held && total < (4u << 20)) {
      const ssize_t n = ::read(master, buffer.data(), buffer.size());
      if (n > 0) {
        {
          std::lock_guard lock(shared->mutex);
          // Once the pane has gone, what the child still prints is dropped.
          // Reads (about 4 KiB each from a pty) are joined into chunks of
          // up to `kChunkBytes`: fewer hand-overs and feeds for a flood.
          if (!shared->ownerGone) {
            auto& chunks = shared->chunks;
            const auto bytes = static_cast<std::size_t>(n);
            if (chunks.empty() || chunks.back().size() + bytes > kChunkBytes) {
              chunks.emplace_back();
              chunks.back().reserve(std::max(bytes, kChunkBytes));
            }
            chunks.back().append(buffer.data(), bytes);
            shared->backlogBytes += bytes;
          }
          held = shared->readerHeld = shared->full();
          chunkFull = shared->backlogBytes >= kChunkBytes;
        }
        total += static_cast<std::size_t>(n);
        sinceTold = chunkFull ? 0 : sinceTold + static_cast<std::size_t>(n);
        // Told once a chunk is full, not only once the pty runs dry: a flood
        // seldom does, and the parser would wait for the whole backlog
        // before it began. Not at every read: a wake-up per read slows the
        // reader more than the parser gains.
        if (chunkFull) shared->postData(shared);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      masterOpen = false;  // EIO: no one holds the other side any more
    }
    if (total > 0) shared->postData(shared, sinceTold);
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
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(shared->killAt -
                                                                                std::chrono::steady_clock::now())
                              .count();
        timeout = static_cast<int>(std::max<long long>(0, left));
      }
    }
    if (exitSeen) timeout = 20;  // the tty layer flushes the last output a little late
    if (stop.stop_requested() && !killed && !exitSeen) timeout = 0;
    pollfd fds[3] = {
        {masterOpen && !held ? master : -1, POLLIN, 0}, {wake, POLLIN, 0}, {exitSeen ? -1 : pidfd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents) drainWake(wake);
    if (fds[0].revents) readAvailable();
    runTasks();

    if (!exitSeen && fds[2].revents) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) {
        exitSeen = std::chrono::steady_clock::now();
        std::lock_guard lock(shared->mutex);
        shared->reaped = true;
        if (r == pid) shared->exitStatus = statusCode(status);
      }
    }
    if (exitSeen) {
      // Offer what the child printed last, then its exit; stop when the pty
      // closes or stays quiet (a background job may hold it open).
      const bool quiet = ready == 0 && !held;
      if (!masterOpen || quiet || std::chrono::steady_clock::now() - *exitSeen > std::chrono::milliseconds(500)) break;
      continue;
    }
    bool killNow = false;
    {
      std::lock_guard lock(shared->mutex);
      killNow = !killed &&
                ((shared->terminating && std::chrono::steady_clock::now() >= shared->killAt) || stop.stop_requested());
    }
    if (killNow) {
      killed = true;
      process::pidfdSignal(pidfd, SIGKILL);
    }
  }

  std::optional<int> status;
  bool terminating = false;
  std::chrono::steady_clock::time_point killAt;
  {
    std::lock_guard lock(shared->mutex);
    shared->readerDone = true;
    status = shared->exitStatus;
    terminating = shared->terminating;
    killAt = shared->killAt;
  }
  runTasks();
  shared->post([shared, status] {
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
      if (!shared->alive) return;  // the parse ended the pane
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
  if (terminating) {
    // The pane was closed: what ignored the hang-up (or never heard it,
    // under a shell that ignored it) is killed once the grace is over. The
    // shell led the session, so every process it started is in it.
    while (process::signalSession(pid, 0) > 0 && std::chrono::steady_clock::now() < killAt && !stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int pass = 0; pass < 10 && process::signalSession(pid, SIGKILL) > 0; ++pass) {
    }
  }
  *shared->readerFinished = true;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): jthread moves its own copy in, which keeps Shared alive
void PtyProcess::writeLoop(std::stop_token stop, std::shared_ptr<Shared> shared) {
  const int master = shared->master;
  const int writeWake = shared->writeWake;
  std::string current;
  std::size_t offset = 0;
  while (!stop.stop_requested()) {
    if (offset >= current.size()) {
      std::unique_lock lock(shared->writeMutex);
      if (shared->writesClosed) return;
      if (shared->writes.empty()) {
        lock.unlock();
        pollfd fd{writeWake, POLLIN, 0};
        ::poll(&fd, 1, -1);
        drainWake(writeWake);
        continue;
      }
      current = std::move(shared->writes.front());
      shared->writes.pop_front();
      offset = 0;
    }
    const ssize_t n = ::write(master, current.data() + offset, current.size() - offset);
    if (n > 0) {
      offset += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The child is not reading: wait for room, or for a reason to stop.
      pollfd fds[2] = {{master, POLLOUT, 0}, {writeWake, POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents) drainWake(writeWake);
      continue;
    }
    std::lock_guard lock(shared->writeMutex);
    shared->writes.clear();
    current.clear();
    offset = 0;
  }
}

void PtyProcess::write(std::string_view bytes) {
  if (bytes.empty() || shared_->pid <= 0) return;
  {
    std::lock_guard lock(shared_->writeMutex);
    if (shared_->writesClosed) return;
    shared_->writes.emplace_back(bytes);
  }
  wakeUp(shared_->writeWake);
}

void PtyProcess::resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  if (shared_->master < 0) return;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(std::max(1, rows));
  size.ws_col = static_cast<unsigned short>(std::max(1, cols));
  size.ws_xpixel = static_cast<unsigned short>(std::max(0, pixelWidth));
  size.ws_ypixel = static_cast<unsigned short>(std::max(0, pixelHeight));
  ::ioctl(shared_->master, TIOCSWINSZ, &size);
}

void PtyProcess::terminate(std::chrono::milliseconds grace) {
  const pid_t pid = shared_->pid;
  if (pid <= 0) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->reaped || shared_->terminating) return;
    shared_->terminating = true;
    shared_->killAt = std::chrono::steady_clock::now() + grace;
    // Not reaped yet, so neither the pid nor its group can have been reused.
    const pid_t foreground = ::tcgetpgrp(shared_->master);
    if (foreground > 0 && foreground != pid) {
      ::kill(-foreground, SIGHUP);
      ::kill(-foreground, SIGCONT);
    }
    ::kill(-pid, SIGHUP);
    ::kill(-pid, SIGCONT);
  }
  wakeUp(shared_->wake);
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
  if (release) wakeUp(shared_->wake);
  return out;
}

bool PtyProcess::readerHeld() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->readerHeld;
}

void PtyProcess::setReaderWake(std::function<void(std::size_t)> wake) { shared_->readerWake = std::move(wake); }

void PtyProcess::setBacklogLimit(std::size_t bytes) {
  bool release = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->backlogLimit = std::max<std::size_t>(bytes, 1);
    release = shared_->readerHeld && !shared_->full();
    if (release) shared_->readerHeld = false;
  }
  if (release && shared_->wake >= 0) wakeUp(shared_->wake);
}

std::vector<std::string> PtyProcess::unparsedChunks() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->chunks.begin(), shared_->chunks.end()};
}

void PtyProcess::onReaderThread(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->pid > 0 && !shared_->readerDone) {
      shared_->tasks.push_back(std::move(work));
      work = nullptr;
    }
  }
  if (work) {
    work();
    return;
  }
  wakeUp(shared_->wake);
}

}  // namespace korvex
