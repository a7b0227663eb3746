/*
 * Lets one process per lock file run, and lets a later start hand its folder to the running one.
 * InstanceLock opens and checks the file, then takes a non-blocking flock whose life is tied to
 * the descriptor it owns. InstanceService claims a session bus name for the running copy, while
 * askRunningToActivate is the caller's side of the same interface. A lock held by another process
 * is reported apart from a file that cannot be used, and only the latter carries a message.
 */
#include "App/SingleInstance.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/FileSystem.hpp"

namespace korvex {

namespace {

std::string unusable(const std::filesystem::path& file, const std::string& what) {
  return "Korvex can\u2019t start: its lock file \u201c" + file.string() + "\u201d " + what +
         ", so a second Korvex could not be told apart from the first. Remove or repair it (Korvex makes a new one "
         "when nothing is there), then start Korvex again.";
}

}  // namespace

InstanceLock InstanceLock::acquire(const std::filesystem::path& file) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, reported below. O_CLOEXEC keeps the
  // descriptor out of programs this process executes; an inherited copy would hold the lock after
  // Korvex itself had ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP) return InstanceLock(-1, Outcome::unavailable, unusable(file, "is a symbolic link"));
    if (code == EISDIR) return InstanceLock(-1, Outcome::unavailable, unusable(file, "is a folder"));
    return InstanceLock(-1, Outcome::unavailable,
                        unusable(file, std::string("can\u2019t be opened (") + std::strerror(code) + ")"));
  }
  if (auto refusal = fs::refuseForeignFile(fd, file)) {
    ::close(fd);
    std::string what = "is not a regular file";
    if (refusal->code == EPERM) what = "belongs to another user";
    if (refusal->code == EMLINK) what = "has a second name (a hard link)";
    if (refusal->code == EISDIR) what = "is a folder";
    return InstanceLock(-1, Outcome::unavailable, unusable(file, what));
  }
  // The kernel drops the lock when its last descriptor closes, even after a crash, so a lock file
  // left on disk blocks nobody by itself.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, Outcome::acquired);
  // Saved first, because close may overwrite errno.
  const int code = errno;
  ::close(fd);
  if (code == EWOULDBLOCK) return InstanceLock(-1, Outcome::heldByAnother);
  return InstanceLock(-1, Outcome::unavailable,
                      unusable(file, std::string("can\u2019t be locked (") + std::strerror(code) + ")"));
}

// Closing releases the lock, so the acquired object must live as long as the process should count
// as the running one.
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(other.fd_), outcome_(other.outcome_), problem_(std::move(other.problem_)) {
  other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    outcome_ = other.outcome_;
    problem_ = std::move(other.problem_);
    other.fd_ = -1;
  }
  return *this;
}

InstanceService::InstanceService(Activation onActivate, QObject* parent)
    : QObject(parent), onActivate_(std::move(onActivate)) {}

bool InstanceService::registerOnSessionBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Fails when another process already owns the name.
  if (!bus.registerService(serviceName)) return false;
  return bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
}

bool InstanceService::askRunningToActivate(const std::string& folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "ActivateIn");
  call << QString::fromStdString(folder);
  // Blocks the caller for up to five seconds; the fallback call below may wait as long again.
  QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") {
    // A running copy from before the folder was sent.
    call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Activate");
    reply = bus.call(call, QDBus::Block, 5000);
  }
  return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<std::string> InstanceService::acceptedFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path path(folder);
  // Relative paths are refused, since they would resolve against this process's working directory,
  // not the sender's. The error argument turns a failed lookup into false instead of an exception.
  if (folder.empty() || !path.is_absolute() || !std::filesystem::is_directory(path, error)) return std::nullopt;
  return path.lexically_normal().string();
}

void InstanceService::Activate() {
  if (onActivate_) onActivate_(std::nullopt);
}

void InstanceService::ActivateIn(const QString& folder) {
  // A refused folder still activates the window, just with nullopt in place of the path.
  if (onActivate_) onActivate_(acceptedFolder(folder.toStdString()));
}

}  // namespace korvex
