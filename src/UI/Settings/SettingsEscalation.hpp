#pragma once
// The escalation model of the AI tab: the second connection (and model) a
// stuck fix thread may be handed to. Unlike the rest of the tab it does not
// wait for Apply: each change is stored at once through the safety settings,
// and Apply passes the two stored fields through untouched. The rules are pure;
// `EscalationDesignation` is the form's copy, which answers with the record
// to store rather than storing it, so the section decides how a failed save
// shows.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Configuration/Configuration.hpp"
#include "Connections/APIKeyStore.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"
#include "Platform/FileSystem.hpp"

class QComboBox;
class QLabel;
class QLineEdit;

namespace korvex {

class ConfigurationManager;
class CustomServerStore;

namespace EscalationDesignationPicker {

using KeyReader = std::function<APIKeyStore::KeyReadOutcome(const std::string& account)>;

// Whether the designated preset's key slot holds a key; neutral when there is nothing to check.
struct PresetKeyProbe {
  bool missing = false;
  std::optional<std::string> displayName;
  bool unreadable = false;
  friend bool operator==(const PresetKeyProbe&, const PresetKeyProbe&) = default;
};

// Rows that only start adding a connection, and the remote MLX server, are never offered.
inline const std::vector<std::string> excludedPresetIDs = {"bedrock", "azure", "custom", "mlx"};

std::vector<ConnectionEntry> entries(const std::vector<ConnectionEntry>& catalog);
PresetKeyProbe presetKeyProbe(const std::optional<ConnectionEntry>& designated,
                              const std::vector<ConnectionEntry>& catalog, const std::vector<ConnectionPreset>& presets,
                              const KeyReader& readKey);
std::string staleDesignationLabel(const std::string& id);
std::optional<std::string> claudeCodeModelToPersist(const std::optional<std::string>& persistedModel);
std::optional<std::string> codexModelToPersist(const std::optional<std::string>& persistedModel);

}  // namespace EscalationDesignationPicker

namespace EscalationModelDefault {
// The model proposed for a newly chosen connection; empty for none, and
// never one that points the hand-off at the destination answering now.
std::string resolve(const ConnectionEntry& entry, const std::vector<CustomServer>& customServers,
                    const std::optional<std::map<std::string, std::string>>& lastModelByProvider,
                    const std::optional<std::string>& activeDestinationID,
                    const std::vector<ConnectionPreset>& presets);
}  // namespace EscalationModelDefault

struct EscalationDesignation {
  std::optional<std::string> connectionID;
  std::string modelText;
  EscalationDesignationPicker::PresetKeyProbe keyProbe;

  void hydrate(const LLMConfiguration& stored, const std::vector<ConnectionEntry>& catalog,
               const EscalationDesignationPicker::KeyReader& readKey);
  // The first catalogue entry (offered or not) with the form's id.
  std::optional<ConnectionEntry> designatedEntry(const std::vector<ConnectionEntry>& catalog) const;
  void refreshKeyProbe(const std::vector<ConnectionEntry>& catalog,
                       const EscalationDesignationPicker::KeyReader& readKey);
  // Why the hand-off is off, worked out against the stored record; none when it is on.
  std::optional<std::string> note(const LLMConfiguration& stored, const std::vector<ConnectionEntry>& catalog) const;

  // A new choice in the picker: the record to store, none when nothing changes.
  std::optional<LLMConfiguration> connectionDidChange(const std::optional<std::string>& newID,
                                                      const LLMConfiguration& stored,
                                                      const std::vector<CustomServer>& servers,
                                                      const std::vector<ConnectionEntry>& catalog,
                                                      const EscalationDesignationPicker::KeyReader& readKey);
  // The form's designation over `stored`, a blank model as none.
  LLMConfiguration persisted(LLMConfiguration stored) const;
  // A command-line tool designation stored without a model gets the tool's;
  // the record to store, none when nothing is missing.
  std::optional<LLMConfiguration> completeLegacyDesignation(const LLMConfiguration& stored,
                                                            const std::vector<ConnectionEntry>& catalog);
  // What the Claude Code picker shows.
  std::string claudeCodeModel() const;
};

// The "Escalation model" section: header, connection picker, model control,
// the note and the help text.
class SettingsEscalationSection : public QWidget {
 public:
  // Stores the designation (the application's safety settings); a failed write comes back.
  using DesignationStore = std::function<std::optional<fs::IoError>(std::optional<std::string> connectionID,
                                                                    std::optional<std::string> model)>;
  struct Services {
    ConfigurationManager& configuration;
    CustomServerStore& servers;
    EscalationDesignationPicker::KeyReader readKey;
    // Unset: the section shows the designation and cannot change it.
    DesignationStore storeDesignation;
  };
  explicit SettingsEscalationSection(Services services, QWidget* parent = nullptr);

  const EscalationDesignation& form() const { return form_; }
  void hydrate();
  // Re-reads the designated preset's key; a slot found unreadable is left alone unless `always`.
  void refreshKeyProbe(bool always = true);
  void sync();

  void chooseConnection(const std::optional<std::string>& id);
  void editModel(const std::string& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::vector<ConnectionEntry> catalog() const;
  void store(const LLMConfiguration& llm);

  Services s_;
  EscalationDesignation form_;
  std::optional<std::string> saveError_;
  QComboBox* picker_ = nullptr;
  std::vector<std::string> pickerRows_;
  QLabel* modelLabel_ = nullptr;
  QComboBox* claudeModel_ = nullptr;
  QLabel* codexCaption_ = nullptr;
  QLineEdit* model_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace korvex
