#pragma once
// The managed engine's part of the AI tab: the download confirmation, the
// activation (install and start, then the connection and the form pointed at
// the engine), the activity surface with progress, phase or the last failure
// and its recovery buttons, and the model picker sheet. It reads what the
// application model publishes and keeps only the form state of its own.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"

class QDialog;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvex {

class ManagedEngine;

class SettingsManagedEnginePanel : public QWidget {
 public:
  struct Services {
    std::function<ManagedEngine*()> engine;
    // The model of the live connection.
    std::function<std::string()> activeModel;
    // Lists the engine's models at the address (blocking, off the main thread).
    std::function<std::vector<std::string>(const std::optional<std::string>& baseURL)> listModels;
    // The first-run AI set-up over the main window, the settings closed.
    std::function<void()> useCloudKey;
    // Applies only the engine's model.
    std::function<void(const std::string& model)> useModel;
    std::function<void(const std::string& url)> openURL;
  };
  // The form's side, set by the tab: the staged model and address, and the
  // form staged on the engine at a port with a model, then re-baselined.
  struct Form {
    std::function<std::string()> modelIdentifier;
    std::function<std::string()> baseURL;
    std::function<void(std::uint16_t port, const std::string& model)> stageOnEngine;
    std::function<void(const std::string& model)> modelChosen;
  };

  SettingsManagedEnginePanel(Services services, QWidget* parent = nullptr);
  ~SettingsManagedEnginePanel() override;
  void setForm(Form form) { form_ = std::move(form); }
  bool available() const;

  // The provider grid's click on the engine's row.
  void askToDownload();
  void startMLXActivation();
  // Opens the picker with an empty field, so the loaded selection fills it.
  void chooseModel();
  // Follows the application model; `showModelRow` while the engine is staged.
  void sync(bool showModelRow);

  QDialog* picker() const { return picker_; }

 private:
  void openPicker();
  void loadMLXModels();
  void syncPicker();
  void runAction(int action);

  Services s_;
  Form form_;
  std::optional<CatalogFailureKind> mlxFailure_;
  std::vector<std::string> mlxModels_;
  std::string mlxModelText_;
  std::vector<ModelRow> mlxRecommendedRows_;
  bool activating_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QProgressBar* progress_ = nullptr;
  QLabel* activity_ = nullptr;
  QLabel* failure_ = nullptr;
  QWidget* actionsRow_ = nullptr;
  QHBoxLayout* actions_ = nullptr;
  QWidget* modelRow_ = nullptr;
  QLabel* model_ = nullptr;
  QDialog* picker_ = nullptr;
};

}  // namespace korvex
