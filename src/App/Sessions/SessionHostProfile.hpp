#pragma once
// Whether the pane's shell is running a command that reaches another host
// through ssh or mosh, and which host profile applies there. Recomputed from
// each started line alone; the pipeline takes the profile's floor for every
// decision while the command runs. Main thread only.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KorvexSafety/Profiles/HostProfileRules.hpp"
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"

namespace korvex {

class SessionHostProfile final : public QObject {
  Q_OBJECT

 public:
  using RulesProvider = std::function<HostProfileRules()>;
  using HostExtractor = std::function<std::vector<std::string>(const std::string&)>;

  SessionHostProfile(RulesProvider rulesProvider, HostExtractor hostExtractor, QObject* parent = nullptr);

  // Called at each command start with the shell's last submitted line.
  void commandStarted(const std::optional<std::string>& command);
  // The finish hook returns the pane to local.
  void reset();

  const std::optional<HostSafetyProfile>& active() const { return active_; }
  bool remoteSessionActive = false;

 signals:
  void activeChanged();

 private:
  void setActive(std::optional<HostSafetyProfile> profile);

  std::optional<HostSafetyProfile> active_;
  RulesProvider rulesProvider_;
  HostExtractor hostExtractor_;
};

}  // namespace korvex
