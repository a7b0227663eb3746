/*
 * Holds the custom-server sheet's text in a plain state struct and makes the dialog a view of it:
 * an edit goes into the state, and sync() then redraws the fields, labels and buttons from there.
 * Opening the sheet fills the state, blank or from a saved server, and changingAddressID tells the
 * shared save which of the two it is. A save normalises the address, hands record and key to
 * ConnectionSheetSave, and on success points the settings form at the stored server. The dialog
 * keeps references to the state and the store, so both must outlive it.
 */
#include "UI/Settings/SettingsCustomServerSheet.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>

#include "Connections/ConnectionURL.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Platform/Text.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// The typed key, trimmed; none when nothing is left.
std::optional<std::string> sheetKey(const std::string& typed) {
  std::string key = text::trimmed(typed);
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

// The argument doubles as the mode: a name such as "Studio" gives "Change address for Studio",
// while none means a new server is being added.
std::string ConnectionFormPresentation::customSheetTitle(const std::optional<std::string>& changingAddressOf) {
  return changingAddressOf ? "Change address for " + *changingAddressOf : "Custom OpenAI-compatible server";
}

// Both changing fields must be reset along with the text. An id left from an earlier address
// change would make the next save act on that server instead of adding one.
void CustomServerSheetState::openForAdding() {
  customName.clear();
  customBaseURL.clear();
  customModel.clear();
  customKey.clear();
  customSheetError.reset();
  changingAddressOf.reset();
  changingAddressID.reset();
  showCustomServerSheet = true;
}

// The key field starts empty even when the server has a saved key; the key is not read here, and
// keyCaption gets the server's id to word the caption.
void CustomServerSheetState::openChangeAddressSheet(const CustomServer& server, const std::string& stagedModel,
                                                    const LLMConfiguration& live) {
  customName = server.name;
  customBaseURL = server.baseURL;
  customModel = ConnectionSheetSave::prefilledModel(stagedModel, live, server);
  customKey.clear();
  customSheetError.reset();
  // Kept apart from customName, so the title goes on naming the server as it was saved while the
  // user edits the name field.
  changingAddressOf = server.name;
  changingAddressID = server.id;
  showCustomServerSheet = true;
}

// A name of blanks counts as missing, and the address must be one that normalize accepts. Model
// and key are optional and play no part.
bool CustomServerSheetState::canSave() const {
  return !text::trimmed(customName).empty() && ConnectionURL::normalize(customBaseURL).has_value();
}

std::optional<std::string> CustomServerSheetState::keyCaption(const CustomServerStore& store) const {
  return ConnectionSheetSave::keyCaption(customName, customBaseURL, sheetKey(customKey), store, changingAddressID);
}

// Drives the warning label only; canSave does not look at it, so the save button stays enabled
// while the warning shows.
bool CustomServerSheetState::keyRefused() const {
  return sheetKey(customKey).has_value() && !SettingsAIForm::keyMayTravel(customBaseURL);
}

void sheetRemovedKey(SettingsAIForm& form, const Uuid& id) {
  // The form may be showing another connection by now. Its key field is touched only when it
  // stands for the very account that lost its key.
  if (form.stagedKeyAccount() != CustomServerKeychain::account(id)) return;
  form.keyField = SettingsKeyField::afterSheetRemovedKey(form.keyField);
}

std::optional<CustomServer> CustomServerSheetState::saveCustomServer(SettingsAIForm& form, CustomServerStore& store,
                                                                     const ConnectionSheetSave::KeyWriter& writeKey,
                                                                     const SettingsAIForm::KeyReader& readKey) {
  // The normalised address, not the typed text, goes into both the record and the form. A failure
  // here returns before the previous error is cleared.
  const auto address = ConnectionURL::normalize(customBaseURL);
  if (!address) return std::nullopt;
  customSheetError.reset();
  const auto key = sheetKey(customKey);
  const std::string model(text::trimSpacesAndTabs(customModel));
  CustomServer server;
  // A fresh id is made even for an address change. The id that counts afterwards is the one the
  // outcome reports, so the code below uses *id and not server.id.
  server.id = Uuid::random();
  server.name = customName;
  server.baseURL = *address;
  server.defaultModel = model;
  server.requiresKey = key.has_value();
  server.adapter = ConnectionAdapter::none;
  server.savedAt = std::chrono::system_clock::now();
  const auto outcome = ConnectionSheetSave::save(server, key, store, changingAddressID, writeKey);
  const auto id = outcome.savedID();
  // No saved id means the save failed. A failed save can still have cost a saved server its key,
  // and then the form must stop showing that key.
  if (!id) {
    customSheetError = outcome.failureMessage();
    if (const auto lost = outcome.keyLostID()) sheetRemovedKey(form, *lost);
    return std::nullopt;
  }
  ++form.loadModelsGeneration;
  // The store's own record wins over the one built here, since its fields, such as requiresKey,
  // may differ after the save. The built record serves only if the id is not found.
  CustomServer stored = server;
  for (const auto& saved : store.servers())
    if (saved.id == *id) stored = saved;
  showCustomServerSheet = false;
  form.providerTypeString = "openai_compatible";
  form.baseURL = *address;
  form.modelIdentifier = model;
  form.activeCustomServerID = *id;
  form.activeCustomRequiresKey = stored.requiresKey;
  // The form now stands for a saved server, so a preset chosen earlier must not stay active beside
  // it.
  form.activePresetID.reset();
  form.hydratedActiveServerID = *id;
  if (key) {
    // Shown as typed, so a later Apply writes it to the same account again.
    form.keyField = SettingsKeyField::empty();
    form.keyField.text = *key;
    form.keyField.edited = true;
    form.keyField.loaded = SettingsAIForm::KeyLoaded::key;
  } else {
    // No key was typed, yet the keyring may hold one for this id, for instance after an address
    // change. A key found fills text and pristineText alike, so it does not look like an edit. A
    // failed read is marked unreadable, to keep it apart from having no key.
    form.keyField = SettingsKeyField::empty();
    if (readKey) {
      const auto read = readKey(CustomServerKeychain::account(*id));
      if (auto found = read.key()) {
        form.keyField.text = form.keyField.pristineText = *found;
        form.keyField.loaded = SettingsAIForm::KeyLoaded::key;
      } else if (read.isFailed()) {
        form.keyField.loaded = SettingsAIForm::KeyLoaded::unreadable;
      }
    }
  }
  return stored;
}

// Builds the widgets once and ends with sync(), so the state must have been filled by one of the
// open methods before the dialog is made.
SettingsCustomServerSheet::SettingsCustomServerSheet(CustomServerSheetState& state, const CustomServerStore& store,
                                                     std::function<bool()> save, QWidget* parent)
    : QDialog(parent), state_(state), store_(store) {
  setWindowModality(Qt::WindowModal);
  setAccessibleName("Custom server");
  setFixedWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  title_ = new QLabel(this);
  title_->setFont(ViewStyle::headlineFont());
  column->addWidget(title_);
  auto* form = new QFormLayout;
  const auto field = [&](const QString& label, const QString& placeholder, bool secret) {
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(placeholder);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    form->addRow(label, edit);
    return edit;
  };
  name_ = field("Name", "My LM Studio", false);
  address_ = field("Base URL", "https://host/v1", false);
  model_ = field("Model id", "optional", false);
  key_ = field("API key", "optional", true);
  column->addLayout(form);
  caption_ = new QLabel(this);
  caption_->setWordWrap(true);
  caption_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(caption_, ViewStyle::secondaryText(caption_->palette()));
  column->addWidget(caption_);
  refused_ = new QLabel(SettingsAIForm::plainHTTPKeyRefusal, this);
  refused_->setWordWrap(true);
  refused_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(refused_, ViewStyle::warning(refused_->palette()));
  column->addWidget(refused_);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  error_->setAccessibleName("Custom server error");
  ViewStyle::setTextColour(error_, QColor(Qt::red));
  column->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton("Cancel", this);
  // Qt makes buttons in a dialog auto-default, which would let Cancel take over the Return key
  // when focused. Switching it off keeps the save button the default.
  cancel->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addStretch();
  save_ = new QPushButton(this);
  save_->setDefault(true);
  buttons->addWidget(save_);
  column->addLayout(buttons);

  // Ties a line edit to one string of the state through a member pointer. textEdited fires for
  // user input only, not for setText, so the sync() it calls cannot start a loop.
  const auto edited = [this](QLineEdit* edit, std::string CustomServerSheetState::*member) {
    connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
      state_.*member = s(text);
      sync();
    });
  };
  edited(name_, &CustomServerSheetState::customName);
  edited(address_, &CustomServerSheetState::customBaseURL);
  edited(model_, &CustomServerSheetState::customModel);
  edited(key_, &CustomServerSheetState::customKey);
  connect(cancel, &QPushButton::clicked, this, [this] {
    state_.showCustomServerSheet = false;
    reject();
  });
  // Escape and the window's close button end in rejected without passing the Cancel handler, so
  // the flag is cleared here too. After a successful save, saveCustomServer has already cleared
  // it.
  connect(this, &QDialog::rejected, this, [this] { state_.showCustomServerSheet = false; });
  connect(save_, &QPushButton::clicked, this, [this, save = std::move(save)] {
    if (!state_.canSave()) return;
    // False keeps the dialog open with its fields, and sync() brings up the error the save left in
    // the state.
    if (save()) {
      accept();
    } else {
      sync();
    }
  });
  sync();
}

// Safe to repeat at will as it only reads the state; call it after changing the state from outside
// the dialog.
void SettingsCustomServerSheet::sync() {
  const QString title = q(ConnectionFormPresentation::customSheetTitle(state_.changingAddressOf));
  title_->setText(title);
  setWindowTitle(title);
  const QSignalBlocker b1(name_), b2(address_), b3(model_), b4(key_);
  const auto set = [](QLineEdit* edit, const std::string& value) {
    // setText moves the cursor to the end. Without the comparison, a letter typed into the middle
    // of an address would throw the cursor out of place.
    if (s(edit->text()) != value) edit->setText(q(value));
  };
  set(name_, state_.customName);
  set(address_, state_.customBaseURL);
  set(model_, state_.customModel);
  set(key_, state_.customKey);
  const auto caption = state_.keyCaption(store_);
  caption_->setText(caption ? q(*caption) : QString());
  // The caption, like the error below, is hidden when there is none, so that an empty label takes
  // no room in the column.
  caption_->setVisible(caption.has_value());
  refused_->setVisible(state_.keyRefused());
  error_->setText(state_.customSheetError
                      ? ViewStyle::symbolGlyph("exclamationmark.triangle.fill") + " " + q(*state_.customSheetError)
                      : QString());
  error_->setVisible(state_.customSheetError.has_value());
  const QString action = state_.changingAddressOf ? "Save address" : "Add Connection";
  save_->setText(action);
  save_->setAccessibleName(action);
  save_->setEnabled(state_.canSave());
}

}  // namespace korvex
