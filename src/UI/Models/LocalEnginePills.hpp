#pragma once
// The status strip's three local-engine segments: the bootstrap pill, the
// engine set-up nudge and the local model server update nudge. They render
// one presentation value and hand clicks back; none holds state.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "UI/Models/BootstrapPillState.hpp"

class QToolButton;
class QWidget;

namespace korvex {

struct LocalEnginePresentation {
  std::optional<double> bootstrapProgress;
  std::optional<CatalogFailureKind> engineInstallFailureKind;
  bool showOnboarding = false;
  bool aiSetupIncomplete = false;
  bool engineSetupNeeded = false;
  bool mlxSetupNeeded = false;
  std::string activeProviderType;
  bool ollamaUpdateAvailable = false;
  bool aiSetupRoute = false;
  // Whether some view presents where a click leads (the first-run sheet, the
  // AI set-up); a pill that would lead nowhere shows disabled.
  bool onboardingPresented = true;
  bool aiSetupPresented = true;

  bool localEngineMissing() const {
    return (engineSetupNeeded && activeProviderType == "ollama") || (mlxSetupNeeded && activeProviderType == "mlx");
  }
  bool setupNudgeShown() const { return localEngineMissing() || aiSetupIncomplete; }
  bool updateNudgeShown() const { return ollamaUpdateAvailable && activeProviderType == "ollama"; }
  BootstrapPillState bootstrapPillState() const {
    return BootstrapPillState::resolve(bootstrapProgress, engineInstallFailureKind, showOnboarding, setupNudgeShown(),
                                       activeProviderType == "ollama");
  }
};

class LocalEnginePills : public QObject {
 public:
  // The three buttons are children of `parent` until a strip places them.
  explicit LocalEnginePills(QWidget* parent);

  std::function<void()> onBootstrap;  // opens the first-run set-up sheet
  std::function<void()> onSetupNudge;
  std::function<void()> onUpdateNudge;  // a re-check; returns at once

  void sync(const LocalEnginePresentation& presentation);
  QToolButton* bootstrapPill() const { return bootstrap_; }
  QToolButton* setupNudge() const { return setup_; }
  QToolButton* updateNudge() const { return update_; }

 private:
  QToolButton* bootstrap_ = nullptr;
  QToolButton* setup_ = nullptr;
  QToolButton* update_ = nullptr;
  std::string shownLog_ = "none";
};

}  // namespace korvex
