#pragma once
// The safety settings' dialogs on Qt: Qt's own file dialogs (the desktop's
// portal where one runs) and alerts, on the window the sheet host picks; the
// audit file shown through the desktop's file manager.

#include <QPointer>
#include <QWidget>

#include "App/Safety/SafetySettings.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class QtSafetyDialogs final : public SafetyDialogs {
 public:
  QtSafetyDialogs(QWidget* mainWindow, MainQueue& mainQueue) : mainWindow_(mainWindow), mainQueue_(mainQueue) {}

  void chooseFileToOpen(const FileRequest& request, FileAnswer then) override;
  void chooseFileToSave(const FileRequest& request, FileAnswer then) override;
  void showWarning(const std::string& message, const std::string& informative) override;
  void revealInFileManager(const std::filesystem::path& file) override;

 private:
  void runFileDialog(bool save, const FileRequest& request, FileAnswer then);

  QPointer<QWidget> mainWindow_;
  MainQueue& mainQueue_;
};

}  // namespace korvex
