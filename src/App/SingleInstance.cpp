#include "App/SingleInstance.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace korvex {

InstanceLock InstanceLock::acquire(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock(-1, Outcome::unavailable);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd, Outcome::acquired);
  const Outcome outcome = errno == EWOULDBLOCK ? Outcome::heldByAnother : Outcome::unavailable;
  ::close(fd);
  return InstanceLock(-1, outcome);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), outcome_(other.outcome_) {
  other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    outcome_ = other.outcome_;
    other.fd_ = -1;
  }
  return *this;
}

InstanceService::InstanceService(std::function<void()> onActivate, QObject* parent)
    : QObject(parent), onActivate_(std::move(onActivate)) {}

bool InstanceService::registerOnSessionBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!bus.registerService(serviceName)) return false;
  return bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
}

bool InstanceService::askRunningToActivate() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Activate");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void InstanceService::Activate() {
  if (onActivate_) onActivate_();
}

}  // namespace korvex
