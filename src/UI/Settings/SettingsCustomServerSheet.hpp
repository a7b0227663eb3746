#pragma once
// The AI tab's custom-server sheet: adds an OpenAI-compatible server under a
// name, or changes the address of a saved one. Its fields live beside the
// tab's form and survive closing the sheet; every way of opening it sets them
// first. A save writes the saved-server file and the keyring at once (through
// the shared connection-sheet save) and points the staged form at the server;
// the rest waits for Apply, except that a live connection bound to the
// server follows it.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "Configuration/Configuration.hpp"
#include "Connections/CustomServer.hpp"
#include "UI/Settings/ConnectionSheetSave.hpp"
#include "UI/Settings/SettingsAIForm.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvex {

class CustomServerStore;

namespace ConnectionFormPresentation {
std::string customSheetTitle(const std::optional<std::string>& changingAddressOf);
}

struct CustomServerSheetState {
  bool showCustomServerSheet = false;
  std::string customName, customBaseURL, customModel, customKey;
  std::optional<std::string> customSheetError;
  std::optional<std::string> changingAddressOf;  // the saved server's name while its address changes
  std::optional<Uuid> changingAddressID;

  // "New custom server…": every field cleared.
  void openForAdding();
  void openChangeAddressSheet(const CustomServer& server, const std::string& stagedModel, const LLMConfiguration& live);
  bool canSave() const;
  std::optional<std::string> keyCaption(const CustomServerStore& store) const;
  // A typed key for a plain-http address off this computer is never sent there.
  bool keyRefused() const;

  // The save of the sheet's button: on success the form shows the stored
  // server (returned), on failure the sheet keeps its fields and the error.
  std::optional<CustomServer> saveCustomServer(SettingsAIForm& form, CustomServerStore& store,
                                               const ConnectionSheetSave::KeyWriter& writeKey,
                                               const SettingsAIForm::KeyReader& readKey);
};

// A key field that showed the key of a saved server whose key is gone shows none.
void sheetRemovedKey(SettingsAIForm& form, const Uuid& id);

class SettingsCustomServerSheet : public QDialog {
 public:
  // `save` runs the save and answers whether the sheet may close.
  SettingsCustomServerSheet(CustomServerSheetState& state, const CustomServerStore& store, std::function<bool()> save,
                            QWidget* parent);
  void sync();

 private:
  CustomServerSheetState& state_;
  const CustomServerStore& store_;
  QLabel* title_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* model_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* refused_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace korvex
