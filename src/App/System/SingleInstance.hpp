#pragma once
// One Korvex per user. Two would fork the audit chain and write over each
// other's history and last session. An exclusive lock on a file in the data
// folder decides who is first; the kernel drops it when the process ends, so
// a crashed first never blocks the next launch. A later launch asks the
// first over the session bus to open a new tab and come to the front.

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvex {

// Without a usable lock nothing tells two writers apart, so a launch that
// cannot take it does not start (fail closed): only a regular file of this
// user with one name is a lock, opened without following a link or blocking.
class InstanceLock {
 public:
  enum class Outcome { acquired, heldByAnother, unavailable };
  // Never blocks.
  static InstanceLock acquire(const std::filesystem::path& file);
  // With `unavailable`: what is wrong with the lock file and how to repair
  // it, as sentences for stderr and a dialog.
  const std::string& problem() const { return problem_; }
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  Outcome outcome() const { return outcome_; }

 private:
  InstanceLock(int fd, Outcome outcome, std::string problem = {})
      : fd_(fd), outcome_(outcome), problem_(std::move(problem)) {}
  int fd_ = -1;
  Outcome outcome_;
  std::string problem_;
};

// The running instance's end on the session bus: "Activate" opens a new tab
// and raises the window; "ActivateIn" opens it in the folder the second
// launch ran in (an existing absolute folder, else as "Activate" does). The session bus is the user's own; no other
// user can call it.
class InstanceService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.holbrin.korvex.Application")

 public:
  static constexpr const char* serviceName = "com.holbrin.korvex";
  static constexpr const char* objectPath = "/com/holbrin/korvex";
  static constexpr const char* interfaceName = "com.holbrin.korvex.Application";

  using Activation = std::function<void(std::optional<std::string> folder)>;
  explicit InstanceService(Activation onActivate, QObject* parent = nullptr);
  // Claims the name and the object; false when the bus is not there or the
  // name is taken.
  bool registerOnSessionBus();
  // The second launch's side. `interrupted` is asked every few milliseconds
  // while the answer is awaited; true from it ends the wait at once.
  enum class Answer { answered, noAnswer, interrupted };
  static Answer askRunningToActivate(const std::string& folder, const std::function<bool()>& interrupted);
  // What "ActivateIn" makes of the folder it is sent.
  static std::optional<std::string> acceptedFolder(const std::string& folder);

 public slots:  // NOLINT(readability-redundant-access-specifiers): moc registers what follows "slots"
  Q_SCRIPTABLE void Activate();
  Q_SCRIPTABLE void ActivateIn(const QString& folder);

 private:
  Activation onActivate_;
};

}  // namespace korvex
