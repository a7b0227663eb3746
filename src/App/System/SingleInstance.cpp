/*
 * Decides whether this launch is the first and lets a later one hand over to it. The lock object
 * holds an open descriptor for as long as the process should count as first, and its three
 * outcomes separate success, a running instance and a lock that cannot be used. The bus side has
 * two roles: the first instance claims a name and exports two slots, and a later launch calls them
 * and waits, while watching for an interruption. Both slots end in the same callback, with or
 * without a folder.
 */
#include "App/System/SingleInstance.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>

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
  const auto opened = fs::openStoreFile(file, O_RDWR | O_CREAT, 0600);
  if (!opened.ok()) {
    // These codes can concern either the folder or the file. Only when the file is absent is the
    // folder blamed; an existing file that refuses access falls through to the messages about the
    // lock file itself.
    const int code = opened.error.code;
    // No lock file yet, and none can be made: the folder is at fault.
    if ((code == EACCES || code == EROFS || code == ENOENT || code == ENOTDIR) && !fs::exists(file)) {
      const auto folder = file.parent_path();
      const std::string what = code == ENOENT || code == ENOTDIR
                                   ? "doesn\u2019t exist or isn\u2019t a folder"
                                   : std::string("can\u2019t be written (") + std::strerror(code) + ")";
      return InstanceLock(-1, Outcome::unavailable,
                          "Korvex can\u2019t start: its data folder \u201c" + folder.string() + "\u201d " + what +
                              ", so it can\u2019t make the lock file that tells a second Korvex apart from the "
                              "first. Make the folder writable for your user (or free its disk), then start Korvex "
                              "again.");
    }
    // The general wording holds unless one of the codes below replaces it with a plainer cause.
    std::string what = std::string("can\u2019t be opened (") + std::strerror(code) + ")";
    if (code == ELOOP) what = "is a symbolic link";
    if (code == EISDIR) what = "is a folder";
    if (code == EINVAL || code == ENXIO) what = "is not a regular file";
    if (code == EPERM) what = "belongs to another user";
    if (code == EMLINK) what = "has a second name (a hard link)";
    return InstanceLock(-1, Outcome::unavailable, unusable(file, what));
  }
  const int fd = opened.fd;
  // The lock lives as long as this open descriptor, so the returned object takes it over and keeps
  // it open. LOCK_NB makes a held lock fail at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, Outcome::acquired);
  // Saved before close, which may overwrite errno.
  const int code = errno;
  ::close(fd);
  // Only this code means that another holder exists; other errors say nothing about a running
  // instance and are reported as unavailable.
  if (code == EWOULDBLOCK) return InstanceLock(-1, Outcome::heldByAnother);
  return InstanceLock(-1, Outcome::unavailable,
                      unusable(file, std::string("can\u2019t be locked (") + std::strerror(code) + ")"));
}

// Closing the descriptor gives up the lock, so the object must outlive all work that relies on
// being the only instance.
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(other.fd_), outcome_(other.outcome_), problem_(std::move(other.problem_)) {
  // Without this, the moved-from object's destructor would close the descriptor and drop the lock
  // its new owner still counts on.
  other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  // On self-assignment the close below would release the very lock being kept.
  if (this != &other) {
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
  // Fails when another process owns the name, and then the object is not exported.
  if (!bus.registerService(serviceName)) return false;
  // Exports only the slots marked Q_SCRIPTABLE, so a new slot stays off the bus unless it is
  // marked too.
  return bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
}

InstanceService::Answer InstanceService::askRunningToActivate(const std::string& folder,
                                                              const std::function<bool()>& interrupted) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Answer::noAnswer;
  // The reply arrives on the bus's own thread; the wait here only polls, so
  // a quit signal is seen while a hung first instance keeps us waiting.
  const auto ask = [&](const char* method, const QList<QVariant>& arguments) -> std::optional<QDBusMessage> {
    auto call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    call.setArguments(arguments);
    // The limit is 5000 ms per call. With the fallback call below, the whole wait can reach about
    // ten seconds.
    QDBusPendingCall pending = bus.asyncCall(call, 5000);
    while (!pending.isFinished())
      if (interrupted && interrupted()) return std::nullopt;
    return pending.reply();
  };
  auto reply = ask("ActivateIn", {QString::fromStdString(folder)});
  if (!reply) return Answer::interrupted;
  // Only an unknown method leads to a second try. Other errors, such as nobody owning the name or
  // a timeout, end as noAnswer.
  if (reply->type() == QDBusMessage::ErrorMessage && reply->errorName() == "org.freedesktop.DBus.Error.UnknownMethod") {
    // A running copy from before the folder was sent.
    reply = ask("Activate", {});
    if (!reply) return Answer::interrupted;
  }
  return reply->type() == QDBusMessage::ReplyMessage ? Answer::answered : Answer::noAnswer;
}

// A relative path is refused because it would be resolved against this process's working
// directory, not the sender's. The error_code overload makes a folder that cannot be examined
// count as refused instead of throwing. An accepted "/home/a/../b" is returned as "/home/b".
std::optional<std::string> InstanceService::acceptedFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path path(folder);
  if (folder.empty() || !path.is_absolute() || !std::filesystem::is_directory(path, error)) return std::nullopt;
  return path.lexically_normal().string();
}

void InstanceService::Activate() {
  if (onActivate_) onActivate_(std::nullopt);
}

void InstanceService::ActivateIn(const QString& folder) {
  // A refused folder does not cancel the activation: the callback still runs, with no folder.
  if (onActivate_) onActivate_(acceptedFolder(folder.toStdString()));
}

}  // namespace korvex
