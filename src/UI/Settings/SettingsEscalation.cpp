/*
 * Holds the rules and the widget for a second connection and model that a stalled /fix
 * conversation can be handed to. Free functions filter the catalog, probe a preset's key and
 * propose a model. EscalationDesignation keeps the form's copy and answers with a record to store,
 * and the section passes that record's two designation fields to the injected store callback. User
 * edits go through chooseConnection() or editModel(), then store(), then sync(), which redraws the
 * controls from the form and the stored configuration. The form must be hydrated before it is
 * shown, and sync() may itself store a model that a command-line tool designation lacks.
 */
#include "UI/Settings/SettingsEscalation.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "Configuration/ConfigurationManager.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "Platform/Text.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

// These two types run as tools: their model comes from a fixed picker or caption, so a typed model
// name is never carried to or from them.
bool isCLI(ProviderType type) { return type == ProviderType::claudeCodeCLI || type == ProviderType::codexCLI; }
bool blank(std::string_view s) { return text::trimSpacesAndTabs(s).empty(); }

// The result points into `entries`, so the vector must outlive it. No id and an unknown id both
// give null, and the first match wins.
const ConnectionEntry* findEntry(const std::vector<ConnectionEntry>& entries, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& e : entries)
    if (e.id == *id) return &e;
  return nullptr;
}

const ConnectionPreset* findPreset(const std::vector<ConnectionPreset>& presets, const std::string& id) {
  for (const auto& p : presets)
    if (p.id == id) return &p;
  return nullptr;
}

// The destination answering now, from the stored record.
std::string answeringDestination(const LLMConfiguration& llm) {
  // A stored provider type that doesn't parse counts as ollama, so there is always an id to
  // compare against.
  return EscalationTargetCandidate::destinationID(
      LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama), llm.modelIdentifier, llm.baseURL);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace EscalationDesignationPicker {

// Keeps catalog order. The provider type check drops MLX entries whatever their source, while the
// id list applies to preset entries alone, so a custom server whose id happened to be "azure"
// would stay.
std::vector<ConnectionEntry> entries(const std::vector<ConnectionEntry>& catalog) {
  std::vector<ConnectionEntry> offered;
  for (const auto& e : catalog) {
    if (e.providerType == ProviderType::mlx) continue;
    if (const auto* p = std::get_if<ConnectionEntry::Preset>(&e.source);
        p && std::find(excludedPresetIDs.begin(), excludedPresetIDs.end(), p->id) != excludedPresetIDs.end())
      continue;
    offered.push_back(e);
  }
  return offered;
}

// The key is read last, after the checks that need no key access. A default probe means there is
// nothing to report: no designation, no reader, a custom server, a preset that isn't
// OpenAI-compatible, or one the picker doesn't offer.
PresetKeyProbe presetKeyProbe(const std::optional<ConnectionEntry>& designated,
                              const std::vector<ConnectionEntry>& catalog, const std::vector<ConnectionPreset>& presets,
                              const KeyReader& readKey) {
  if (!designated || !readKey) return {};
  const auto* p = std::get_if<ConnectionEntry::Preset>(&designated->source);
  if (!p || p->id == "custom") return {};
  const ConnectionPreset* row = findPreset(presets, p->id);
  if (!row || row->providerType != ProviderType::openAICompatible) return {};
  if (!findEntry(entries(catalog), designated->id)) return {};
  // Key slots are named by preset, so a preset with id "x" is read from account "preset:x". A
  // failed read sets `unreadable` and leaves `missing` false, so note() doesn't ask for a key that
  // may well be there. A key of nothing but spaces or tabs counts as missing.
  const auto outcome = readKey("preset:" + p->id);
  PresetKeyProbe probe;
  probe.displayName = designated->displayName;
  if (outcome.isFailed())
    probe.unreadable = true;
  else if (auto key = outcome.key())
    probe.missing = blank(*key);
  else
    probe.missing = true;
  return probe;
}

// Names an id that the picker no longer offers. "custom:abc" hides its id behind "Removed
// connection"; "preset:x" becomes "preset:x (unavailable)" while the preset table still lists x,
// and "preset:x (removed)" once it doesn't.
std::string staleDesignationLabel(const std::string& id) {
  if (id.starts_with("custom:")) return "Removed connection";
  for (const auto& p : ConnectionPresets::all())
    if (id == "preset:" + p.id) return id + " (unavailable)";
  return id + " (removed)";
}

// None means there is nothing to write, not that there is no model. An absent, empty or blank
// model gives "sonnet", which is also what claudeCodeModel() shows for blank text, so the stored
// value agrees with the picker.
std::optional<std::string> claudeCodeModelToPersist(const std::optional<std::string>& persistedModel) {
  if (persistedModel && !blank(*persistedModel)) return std::nullopt;
  return "sonnet";
}

std::optional<std::string> codexModelToPersist(const std::optional<std::string>& persistedModel) {
  if (persistedModel && !blank(*persistedModel)) return std::nullopt;
  return "default";
}

}  // namespace EscalationDesignationPicker

// The first source that applies wins: the custom server's own default, the tool's fixed model,
// then the last model used with this provider type. An empty result leaves the model for the user
// to type.
std::string EscalationModelDefault::resolve(
    const ConnectionEntry& entry, const std::vector<CustomServer>& customServers,
    const std::optional<std::map<std::string, std::string>>& lastModelByProvider,
    const std::optional<std::string>& activeDestinationID, const std::vector<ConnectionPreset>& presets) {
  const CustomServer* server = nullptr;
  if (const auto* c = std::get_if<ConnectionEntry::Custom>(&entry.source))
    for (const auto& s : customServers)
      if (s.id == c->id) server = &s;
  std::string candidate;
  const auto* preset = std::get_if<ConnectionEntry::Preset>(&entry.source);
  // A custom server without a default model falls through to the later branches, so it can still
  // receive the last model used with its provider type.
  if (server && !server->defaultModel.empty()) {
    candidate = server->defaultModel;
  } else if (entry.providerType == ProviderType::claudeCodeCLI) {
    // Both tool branches return before the comparison with the active destination, so the proposal
    // can equal the model answering now; note() tells the user when that happens.
    return "opus";
  } else if (entry.providerType == ProviderType::codexCLI) {
    return "default";
  } else if (entry.providerType == ProviderType::openAICompatible && preset) {
    // No guess is made for these presets. The last-used map is keyed by provider type, so its
    // model may belong to another endpoint of the same type.
    return {};
  } else if (lastModelByProvider) {
    if (auto it = lastModelByProvider->find(LLMProviderFactory::toString(entry.providerType));
        it != lastModelByProvider->end())
      candidate = it->second;
  }
  if (candidate.empty()) return {};
  std::optional<std::string> base;
  if (server)
    base = server->baseURL;
  else if (preset && entry.providerType == ProviderType::openAICompatible)
    if (const ConnectionPreset* row = findPreset(presets, preset->id)) base = row->baseURL;
  // With no active destination the candidate stands. Otherwise type, model and address are
  // compared as one id: a server whose default is "m1" yields nothing while that same server
  // already answers with "m1", but yields "m1" if another model is answering.
  if (!activeDestinationID ||
      EscalationTargetCandidate::destinationID(entry.providerType, candidate, base) != *activeDestinationID)
    return candidate;
  return {};
}

// --- The form's copy

void EscalationDesignation::hydrate(const LLMConfiguration& stored, const std::vector<ConnectionEntry>& catalog,
                                    const EscalationDesignationPicker::KeyReader& readKey) {
  connectionID = stored.escalationConnectionID;
  modelText = stored.escalationModel.value_or("");
  // Must come after connectionID is set, because the probe looks up its entry by the form's id.
  refreshKeyProbe(catalog, readKey);
}

std::optional<ConnectionEntry> EscalationDesignation::designatedEntry(
    const std::vector<ConnectionEntry>& catalog) const {
  // Searches the whole catalog, so an entry that isn't offered still reveals its provider type.
  // The entry is returned as a copy and stays valid after a temporary catalog is gone.
  if (const ConnectionEntry* e = findEntry(catalog, connectionID)) return *e;
  return std::nullopt;
}

void EscalationDesignation::refreshKeyProbe(const std::vector<ConnectionEntry>& catalog,
                                            const EscalationDesignationPicker::KeyReader& readKey) {
  // Replaces the whole probe, so no display name or flag from the previous connection survives.
  keyProbe = EscalationDesignationPicker::presetKeyProbe(designatedEntry(catalog), catalog, ConnectionPresets::all(),
                                                         readKey);
}

// Gives one reason at a time, in order: same destination, no model, no key. The connection comes
// from the form but the model from the stored record, so callers store an edit before asking for
// the note.
std::optional<std::string> EscalationDesignation::note(const LLMConfiguration& stored,
                                                       const std::vector<ConnectionEntry>& catalog) const {
  if (!connectionID) return std::nullopt;
  const std::string answering = answeringDestination(stored);
  const std::string model = stored.escalationModel.value_or("");
  if (const auto entry = designatedEntry(catalog);
      entry && isCLI(entry->providerType) &&
      EscalationTargetCandidate::destinationID(entry->providerType, model, std::nullopt) == answering) {
    return entry->providerType == ProviderType::claudeCodeCLI
               ? "This is the destination already answering \u2014 choose a different model or connection to turn "
                 "the /fix handoff on."
               : "This is the destination already answering \u2014 pick a different connection to turn the /fix "
                 "handoff on.";
  }
  if (blank(model)) return "Incomplete \u2014 enter a model to turn the /fix handoff on.";
  if (keyProbe.missing && keyProbe.displayName)
    return "Add your " + *keyProbe.displayName + " API key (AI Provider \u25b8 " + *keyProbe.displayName +
           ", above) to turn the /fix handoff on.";
  return std::nullopt;
}

// Works on its own copy and changes just the two designation fields. Spaces and tabs at the ends
// are cut: " m1 " is stored as "m1", and "  " as no model.
LLMConfiguration EscalationDesignation::persisted(LLMConfiguration stored) const {
  const std::string model(text::trimSpacesAndTabs(modelText));
  stored.escalationConnectionID = connectionID;
  stored.escalationModel = model.empty() ? std::nullopt : std::optional(model);
  return stored;
}

std::optional<LLMConfiguration> EscalationDesignation::connectionDidChange(
    const std::optional<std::string>& newID, const LLMConfiguration& stored, const std::vector<CustomServer>& servers,
    const std::vector<ConnectionEntry>& catalog, const EscalationDesignationPicker::KeyReader& readKey) {
  const auto& previous = stored.escalationConnectionID;
  // Filling the form with the stored id is no change.
  if (newID == previous) return std::nullopt;
  // The choice is checked against the offered rows, not the whole catalog, so a stale or excluded
  // id can't be newly designated.
  const auto offered = EscalationDesignationPicker::entries(catalog);
  const std::string previousModel = stored.escalationModel.value_or("");
  std::optional<std::string> id;
  std::string model;
  if (newID) {
    if (const ConnectionEntry* chosen = findEntry(offered, newID)) {
      // Null when nothing was designated before or the old id is no longer offered; a model that
      // isn't blank then carries over unless the new choice is a tool. For example, "m1" survives
      // a move between two custom servers, but moving from Claude Code with "opus" to an
      // OpenAI-compatible preset leaves the model empty.
      const ConnectionEntry* before = findEntry(offered, previous);
      // A typed model carries over between connections, never to or from a tool.
      if (isCLI(chosen->providerType) || (before && isCLI(before->providerType)) || blank(previousModel))
        model = EscalationModelDefault::resolve(*chosen, servers, stored.lastModelByProvider,
                                                answeringDestination(stored), ConnectionPresets::all());
      else
        model = previousModel;
      id = newID;
    } else {
      // An id that isn't offered keeps the old designation, yet a record is still returned and the
      // caller stores it again. Choosing none skips this block and clears both id and model.
      id = previous;
      model = previousModel;
    }
  }
  connectionID = id;
  modelText = model;
  LLMConfiguration updated = stored;
  updated.escalationConnectionID = id;
  updated.escalationModel = text::trimSpacesAndTabs(model).empty() ? std::nullopt : std::optional(model);
  // Runs after connectionID is updated, so the probe reads the new connection's key slot.
  refreshKeyProbe(catalog, readKey);
  return updated;
}

std::optional<LLMConfiguration> EscalationDesignation::completeLegacyDesignation(
    const LLMConfiguration& stored, const std::vector<ConnectionEntry>& catalog) {
  // The model is taken from `stored`, so it may be completed only while form and record name the
  // same connection; otherwise one connection's model would be judged for another.
  if (stored.escalationConnectionID != connectionID) return std::nullopt;
  const auto entry = designatedEntry(catalog);
  if (!entry || !isCLI(entry->providerType)) return std::nullopt;
  const auto model = entry->providerType == ProviderType::claudeCodeCLI
                         ? EscalationDesignationPicker::claudeCodeModelToPersist(stored.escalationModel)
                         : EscalationDesignationPicker::codexModelToPersist(stored.escalationModel);
  if (!model) return std::nullopt;
  // Set before persisted(), which builds the record from modelText. A Codex designation without a
  // model comes back with "default".
  modelText = *model;
  return persisted(stored);
}

std::string EscalationDesignation::claudeCodeModel() const {
  // Matches "opus" anywhere in the text, ignoring case, so "Claude-Opus-X" shows as Opus. Anything
  // else, including empty text, shows as Sonnet.
  return text::lowercase(text::trimmed(modelText)).find("opus") != std::string::npos ? "opus" : "sonnet";
}

// --- The section

SettingsEscalationSection::SettingsEscalationSection(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setAccessibleName("Escalation model");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  column->addWidget(ViewStyle::separatorLine(this));
  auto* header = new QLabel("Escalation model", this);
  header->setFont(ViewStyle::headlineFont());
  column->addWidget(header);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  picker_ = new QComboBox(this);
  picker_->setAccessibleName("Escalation model");
  picker_->setMaximumWidth(420);
  row->addWidget(picker_);
  modelLabel_ = new QLabel("Model", this);
  row->addWidget(modelLabel_);
  claudeModel_ = new QComboBox(this);
  claudeModel_->setAccessibleName("Model");
  claudeModel_->addItem("Sonnet", "sonnet");
  claudeModel_->addItem("Opus", "opus");
  claudeModel_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(claudeModel_);
  codexCaption_ = new QLabel("Uses Codex\u2019s default model", this);
  ViewStyle::setTextColour(codexCaption_, ViewStyle::secondaryText(codexCaption_->palette()));
  row->addWidget(codexCaption_);
  model_ = new QLineEdit(this);
  model_->setAccessibleName("Escalation model name");
  model_->setPlaceholderText("Model");
  model_->setMaximumWidth(420);
  row->addWidget(model_, 1);
  row->addStretch();
  column->addLayout(row);

  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(note_, WarningCaption::color(note_->palette()));
  column->addWidget(note_);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  error_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(error_, ViewStyle::failure(error_->palette()));
  column->addWidget(error_);
  auto* help = new QLabel("When a /fix conversation stalls or keeps failing, Korvex offers to hand it to this stronger "
                          "model \u2014 one click, and nothing runs until you approve a proposal.",
                          this);
  help->setWordWrap(true);
  help->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(help, ViewStyle::secondaryText(help->palette()));
  column->addWidget(help);

  // `activated` fires on a user's choice and not on setCurrentIndex(), so sync() can't trigger a
  // store through it. The "None" row carries a null value, which becomes no connection.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    const QVariant value = picker_->itemData(index);
    chooseConnection(value.isValid() && !value.isNull() ? std::optional(value.toString().toStdString()) : std::nullopt);
  });
  connect(claudeModel_, &QComboBox::activated, this,
          [this](int index) { editModel(claudeModel_->itemData(index).toString().toStdString()); });
  // `textEdited` skips changes made by setText(). Each keystroke is stored at once.
  connect(model_, &QLineEdit::textEdited, this, [this](const QString& text) { editModel(text.toStdString()); });
  // Adding, renaming or removing a custom server can change the rows or make the designation
  // stale.
  connect(&s_.servers, &CustomServerStore::serversChanged, this, [this] { sync(); });
  // Comes last because it ends in sync(), which touches all the controls created above.
  hydrate();
}

// Builds a new list on each call, so callers keep it in a local while they hold pointers into it.
std::vector<ConnectionEntry> SettingsEscalationSection::catalog() const {
  return ConnectionCatalog::entries(ConnectionPresets::all(), s_.servers.servers());
}

void SettingsEscalationSection::hydrate() {
  form_.hydrate(s_.configuration.getConfiguration().llm, catalog(), s_.readKey);
  // Cleared before sync(), which may store a completed tool model and set a new error that has to
  // stay visible.
  saveError_.reset();
  sync();
}

void SettingsEscalationSection::refreshKeyProbe(bool always) {
  if (!always && form_.keyProbe.unreadable) return;
  form_.refreshKeyProbe(catalog(), s_.readKey);
  sync();
}

// Passes on the two designation fields alone; the rest of `llm` is not written from here. An error
// message stays until a later store succeeds or hydrate() runs.
void SettingsEscalationSection::store(const LLMConfiguration& llm) {
  if (!s_.storeDesignation) return;
  // The record in memory already holds the designation; a failed write is said, not hidden.
  if (auto error = s_.storeDesignation(llm.escalationConnectionID, llm.escalationModel))
    saveError_ = "Your settings couldn\u2019t be saved: " + error->message;
  else
    saveError_.reset();
}

void SettingsEscalationSection::chooseConnection(const std::optional<std::string>& id) {
  const auto all = catalog();
  if (auto updated = form_.connectionDidChange(id, s_.configuration.getConfiguration().llm, s_.servers.servers(), all,
                                               s_.readKey))
    store(*updated);
  // Runs even when nothing was stored, so the picker returns to what the form holds after a choice
  // that changed nothing.
  sync();
}

void SettingsEscalationSection::editModel(const std::string& text) {
  // Keeps the raw text while persisted() trims what is stored. Typing "m1 " leaves the space in
  // the field, so the user can go on typing, and stores "m1".
  form_.modelText = text;
  store(form_.persisted(s_.configuration.getConfiguration().llm));
  sync();
}

void SettingsEscalationSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window coming to the front re-reads the key, unless it could not be read before.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) refreshKeyProbe(false);
}

// The missing tool model is completed first, so that the model picker and the note below already
// see it. It calls store() directly, since chooseConnection() and editModel() would call back into
// this method.
void SettingsEscalationSection::sync() {
  const auto all = catalog();
  const auto offered = EscalationDesignationPicker::entries(all);
  const auto entry = form_.designatedEntry(all);
  // Without an entry (an id that names none) the model is a text field.
  const ProviderType kind = entry ? entry->providerType : ProviderType::ollama;
  // Shown as a Claude Code picker or the Codex caption: a designation stored without a model gets the tool's.
  if (form_.connectionID && isCLI(kind))
    if (auto completed = form_.completeLegacyDesignation(s_.configuration.getConfiguration().llm, all))
      store(*completed);
  {
    // Held to the end of this block, so clearing and refilling the controls emits nothing while
    // the rows are half built.
    const QSignalBlocker b1(picker_), b2(claudeModel_), b3(model_);
    for (QWidget* control : std::initializer_list<QWidget*>{picker_, claudeModel_, model_})
      control->setEnabled(static_cast<bool>(s_.storeDesignation));
    // Rows are rebuilt only when they changed, never under an open list.
    std::vector<std::string> rows;
    // True also for an entry that is in the catalog but filtered out of the offer, not just for a
    // removed one.
    const bool stale = form_.connectionID && !findEntry(offered, form_.connectionID);
    if (stale) rows.push_back("stale\n" + *form_.connectionID);
    // The display name is part of the key, so renaming a connection rebuilds the rows although its
    // id stays the same.
    for (const auto& e : offered) rows.push_back(e.id + "\n" + e.displayName);
    if (rows != pickerRows_) {
      pickerRows_ = rows;
      picker_->clear();
      picker_->addItem("None", QVariant());
      // The stale row sits right after "None". Qt's standard item model keeps an item's flags
      // under Qt::UserRole - 1, so storing 0 there makes the row neither enabled nor selectable.
      if (stale) {
        picker_->addItem(q(EscalationDesignationPicker::staleDesignationLabel(*form_.connectionID)),
                         q(*form_.connectionID));
        const int at = picker_->count() - 1;
        picker_->setItemData(at, q(*form_.connectionID), Qt::ToolTipRole);
        // Visible, but it cannot be chosen again once left.
        picker_->setItemData(at, 0, Qt::UserRole - 1);
      }
      for (const auto& e : offered) picker_->addItem(q(e.displayName), q(e.id));
    }
    // findData() gives -1 for an id without a row, which the max turns into 0, the "None" row.
    picker_->setCurrentIndex(form_.connectionID ? std::max(0, picker_->findData(q(*form_.connectionID))) : 0);
    const bool shown = form_.connectionID.has_value();
    const bool claude = shown && kind == ProviderType::claudeCodeCLI;
    const bool codex = shown && kind == ProviderType::codexCLI;
    modelLabel_->setVisible(shown && !codex);
    claudeModel_->setVisible(claude);
    claudeModel_->setCurrentIndex(form_.claudeCodeModel() == "opus" ? 1 : 0);
    codexCaption_->setVisible(codex);
    model_->setVisible(shown && !claude && !codex);
    // Setting equal text again would move the cursor to the end on each keystroke, because
    // editModel() calls sync().
    if (model_->text().toStdString() != form_.modelText) model_->setText(q(form_.modelText));
  }
  // Reads the configuration again, since the store above may have just filled in the model this
  // note checks.
  const auto note = form_.note(s_.configuration.getConfiguration().llm, all);
  note_->setText(note ? q(*note) : QString());
  note_->setVisible(note.has_value());
  error_->setText(saveError_ ? q(*saveError_) : QString());
  error_->setVisible(saveError_.has_value());
}

}  // namespace korvex
