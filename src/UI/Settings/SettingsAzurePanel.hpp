#pragma once
// The AI tab's Azure OpenAI panel: name, resource, deployment, API version
// and key of a deployment, and "Add Connection", which stores it as a saved
// server (its address the resource's, carrying the version) with its key in
// the keyring, through the shared connection-sheet save. Apply never writes
// the Azure key: until Add Connection succeeds a typed key lives only here.

#include <QGroupBox>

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

struct AzureFields {
  static constexpr const char* defaultAPIVersion = "2024-10-21";
  struct KeyField {
    std::string text;
    bool edited = false;
    SettingsAIForm::KeyLoaded loaded = SettingsAIForm::KeyLoaded::noKey;
    friend bool operator==(const KeyField&, const KeyField&) = default;
  };

  std::string azureName, azureResource, azureDeployment, azureAPIVersion = defaultAPIVersion;
  KeyField azureKeyField, azureLoadedKeyField;
  std::optional<CustomServer> azureKeySource;  // whose key `azureLoadedKeyField` holds
  std::optional<std::string> saveError;

  // Azure OpenAI chosen as a new connection.
  void reset();
  // A saved Azure server became the form's connection.
  void hydrate(const CustomServer& server, const SettingsAIForm& form, const LLMConfiguration& live,
               const std::vector<CustomServer>& servers, const SettingsAIForm::KeyReader& readKey);

  std::string displayName() const;
  // The record "Add Connection" would store now.
  CustomServer record() const;
  bool saveKeepsLoadedKey(const CustomServerStore& store) const;
  bool canSave(const CustomServerStore& store) const;
  std::optional<std::string> keyCaption() const;
  void userTypedKey(std::string text);
  // After an edit: an untouched key field follows whether the save keeps the loaded key.
  void followLoadedKey(const CustomServerStore& store);

  struct Save {
    std::optional<ConnectionSheetSave::Outcome> outcome;  // none: the fields are incomplete
    std::optional<CustomServer> server, previous;
  };
  // "Add Connection": the saved server and key written, the form pointed at it.
  Save save(SettingsAIForm& form, CustomServerStore& store, const ConnectionSheetSave::KeyWriter& writeKey);
  static std::string lostKeyMessage(const std::string& name);

 private:
  std::optional<bool> keptLoadedKey_;
};

class SettingsAzurePanel : public QGroupBox {
 public:
  SettingsAzurePanel(AzureFields& fields, const CustomServerStore& store, const std::function<void()>& edited,
                     std::function<void()> add, QWidget* parent);
  // Deployment edits also set the form's model.
  std::function<void(const std::string&)> onDeploymentEdited;
  void sync();

 private:
  AzureFields& fields_;
  const CustomServerStore& store_;
  QLineEdit* name_ = nullptr;
  QLineEdit* resource_ = nullptr;
  QLabel* preview_ = nullptr;
  QLineEdit* deployment_ = nullptr;
  QLineEdit* version_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* keyCaption_ = nullptr;
  QPushButton* add_ = nullptr;
  QLabel* validation_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace korvex
