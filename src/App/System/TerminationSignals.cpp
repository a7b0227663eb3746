/*
 * Turns termination signals into a callback through a pipe. The handler writes one byte; either
 * the notifier in the main loop reads it and runs the callback, or takePending() does and only
 * reports it. Pipe and handlers belong to the whole process, so only one object should exist at a
 * time.
 */
#include "App/System/TerminationSignals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>

namespace korvex {

namespace {

int pipeFds[2] = {-1, -1};
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// Calls only write(), which is allowed in a signal handler, and restores errno for the code it
// interrupted.
void onSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

void install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : handled) ::sigaction(sig, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> callback, QObject* parent)
    : QObject(parent), onSignal_(std::move(callback)) {
  // The pipe must exist before the handlers are installed.
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignal(); });
  install(onSignal);
}

TerminationSignals::~TerminationSignals() { install(SIG_DFL); }

bool TerminationSignals::takePending() {
  unsigned char byte = 0;
  bool any = false;
  while (pipeFds[0] >= 0 && ::read(pipeFds[0], &byte, 1) == 1) any = true;
  return any;
}

bool TerminationSignals::waitForPending(std::chrono::milliseconds timeout) {
  if (pipeFds[0] < 0) {
    ::poll(nullptr, 0, static_cast<int>(timeout.count()));
    return false;
  }
  pollfd ready{pipeFds[0], POLLIN, 0};
  // SA_RESTART does not cover poll(), so an interrupted wait is repeated.
  while (::poll(&ready, 1, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
  }
  return takePending();
}

void TerminationSignals::readSignal() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(pipeFds[0], &byte, 1) == 1) last = byte;
  // Zero means takePending() had already emptied the pipe.
  if (last == 0) return;
  install(SIG_DFL);
  if (onSignal_) onSignal_(last);
}

}  // namespace korvex
