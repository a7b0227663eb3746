#pragma once
// Two status panels of the AI tab's configure area. The local engine panel
// (while the local model server is the staged provider, or the staged type
// is unknown): its health, address, version and models folder, with
// refresh, copy, reveal, an update hint and a reinstall of the copy Korvex
// runs. The remote endpoint panel (while the staged provider talks to a
// typed address): whether that address answers. Both probe on their own,
// off the main thread, and never touch the saved settings. The remote probe
// waits for a pause in typing, and each probe carries a generation: a late
// answer for an older address or an older check is dropped.

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "App/Engines/EngineReinstallOutcome.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"
#include "LLM/Route/SelectedEngineProbe.hpp"
#include "UI/InputBar/ActionStatus.hpp"
#include "UI/Models/EnginePanelState.hpp"

class QGroupBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace korvex {

class AppState;
class SafetyDialogs;
class SettingsAITab;
class SettingsView;

class SettingsEnginePanel : public QWidget {
 public:
  struct Services {
    std::string ollamaHost;  // shown as it is; probed when it parses
    std::string minimumVersion;
    std::string ownedModelsPath;
    std::function<std::optional<bool>()> engineReused;
    std::function<bool()> engineIntegrityFailed;
    std::function<std::optional<CatalogFailureKind>()> engineInstallFailureKind;
    std::function<void()> clearEngineInstallFailureKind;
    // Unset: no reinstall is offered.
    std::function<void(std::function<void(EngineReinstallOutcome)>)> reinstallEngine;
    // Whether an install can run at all (the archive's digest is pinned).
    bool installPinned = true;
    std::function<bool(const std::string&)> copy;  // true when the clipboard took it
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<void(const std::string&)> openLink;
    // The first-run set-up over the main window; unset or false: disabled.
    std::function<bool()> canSetUpAI;
    std::function<void()> setUpAI;
    std::function<void(ActionStatus)> presentStatus;
    // Blocking, off the main thread: whether the server answers, and its version.
    std::function<std::pair<bool, std::string>(const std::string& baseURL)> probeLocal;
    // Blocking, off the main thread: whether any HTTP answer comes back.
    std::function<bool(const std::string& url)> probeRemote;
  };
  static constexpr const char* localFallbackAddress = "http://127.0.0.1:11434";
  static constexpr std::chrono::milliseconds typingPause{600};
  static constexpr std::chrono::milliseconds remoteTimeout{3000};

  explicit SettingsEnginePanel(Services services, QWidget* parent = nullptr);
  ~SettingsEnginePanel() override;
  // The panels of the running program, placed in `tab` of `window`, and
  // checked once now.
  static SettingsEnginePanel* hangIn(AppState& app, SettingsAITab& tab, SettingsView& window, SafetyDialogs& dialogs);

  // The staged provider, address and connection name, at every change of the form.
  void stagedChanged(const std::string& providerType, const std::string& baseURL, const std::string& title);
  void refreshEnginePanel(std::function<void()> done = {});
  void refreshRemoteEndpoint();
  void sync();

  // What the panels show, for tests.
  std::optional<bool> engineReachable() const { return engineReachable_; }
  const std::string& engineVersion() const { return engineVersion_; }
  std::optional<bool> remoteReachable() const { return remoteReachable_; }
  EnginePanelState::Health health() const;
  bool localShown() const;
  bool remoteShown() const;
  const std::optional<std::string>& remoteTarget() const { return remoteTarget_; }
  QGroupBox* localPanel() const { return local_; }
  QGroupBox* remotePanel() const { return remote_; }
  QPushButton* reinstallButton() const { return reinstall_; }
  QMessageBox* reinstallConfirm() const { return confirm_; }
  void confirmReinstall(bool reinstall);

 private:
  template <class R>
  void offMain(std::function<R()> work, std::function<void(R)> then);
  void requestReinstall();
  bool ranOurEngine() const;

  Services s_;
  std::string providerType_;
  std::string title_;
  std::optional<std::string> remoteTarget_;
  std::optional<bool> engineReachable_;
  std::string engineVersion_;
  std::optional<bool> remoteReachable_;
  std::uint64_t engineGeneration_ = 0;
  std::uint64_t remoteGeneration_ = 0;
  bool remoteProbedOnce_ = false;
  QTimer remotePause_;
  std::string shownLog_;
  // Read on the main thread by answers posted from workers: false once gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QGroupBox* local_ = nullptr;
  QLabel* healthDot_ = nullptr;
  QLabel* healthLabel_ = nullptr;
  QWidget* updateHint_ = nullptr;
  QPushButton* setUpAI_ = nullptr;
  QLabel* endpoint_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* updateRecommended_ = nullptr;
  QLabel* models_ = nullptr;
  QPushButton* revealButton_ = nullptr;
  QPushButton* reinstall_ = nullptr;
  QLabel* reinstallCaption_ = nullptr;
  QMessageBox* confirm_ = nullptr;
  QGroupBox* remote_ = nullptr;
  QLabel* remoteDot_ = nullptr;
  QLabel* remoteLabel_ = nullptr;
  QLabel* remoteAddress_ = nullptr;
};

}  // namespace korvex
