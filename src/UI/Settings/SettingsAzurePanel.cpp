/*
 * Holds what the user types to describe an Azure server, saves it as a connection, and shows it in
 * a panel of text fields. The state is filled from a saved server by `hydrate` or cleared by
 * `reset`; typing writes straight into it and then runs the `edited` callback, and `sync` copies
 * it back into the widgets. The button only runs the `add` callback, while `AzureFields::save`
 * writes the server and key and then points the settings form at the result. A loaded key stays in
 * the field only while a save would land on the server it came from, at the same origin.
 */
#include "UI/Settings/SettingsAzurePanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Providers/AzureProvider.hpp"
#include "LLM/Route/NamedServerAddress.hpp"
#include "Platform/Text.hpp"
#include "UI/Settings/SettingsCustomServerSheet.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }
std::string spacesTrimmed(std::string_view v) { return std::string(text::trimSpacesAndTabs(v)); }
bool blank(std::string_view v) { return text::trimWhitespaceAndNewlines(v).empty(); }

// Without a reader, or when the read neither yields a key nor fails, the field keeps its defaults.
// A failed read is marked apart from that, so `keyCaption` can explain it and `canSave` doesn't
// take the key for missing.
AzureFields::KeyField loadKey(const Uuid& id, const SettingsAIForm::KeyReader& readKey) {
  AzureFields::KeyField field;
  if (!readKey) return field;
  const auto read = readKey(CustomServerKeychain::account(id));
  if (auto key = read.key()) {
    field.text = *key;
    field.loaded = SettingsAIForm::KeyLoaded::key;
  } else if (read.isFailed()) {
    field.loaded = SettingsAIForm::KeyLoaded::unreadable;
  }
  return field;
}

}  // namespace

// With no `azureKeySource`, `saveKeepsLoadedKey` answers false, so after a reset a key has to be
// typed before `canSave` can pass.
void AzureFields::reset() {
  azureName.clear();
  azureResource.clear();
  azureDeployment.clear();
  azureAPIVersion = defaultAPIVersion;
  azureKeyField = {};
  azureLoadedKeyField = {};
  azureKeySource.reset();
  saveError.reset();
  keptLoadedKey_.reset();
}

void AzureFields::hydrate(const CustomServer& server, const SettingsAIForm& form, const LLMConfiguration& live,
                          const std::vector<CustomServer>& servers, const SettingsAIForm::KeyReader& readKey) {
  azureName = server.name;
  azureResource = AzureEntryFactory::resourceName(server.baseURL).value_or("");
  azureDeployment = server.defaultModel;
  azureAPIVersion = AzureRequest::apiVersion(server.baseURL);
  // A server moved to another origin gets no key shown, so none is sent there.
  KeyField key;
  // Tested before either source of a key, so for a moved server the keyring isn't even read.
  if (NamedServerAddress::isMoved(server, live, servers)) {
    key = {};
  } else if (form.stagedKeyAccount() == CustomServerKeychain::account(server.id)) {
    // The form already stages this server's key, so its field is taken over together with its
    // `edited` flag. Reading the keyring here instead would lose a key typed but not yet saved.
    key = {form.keyField.text, form.keyField.edited, form.keyField.loaded};
  } else {
    key = loadKey(server.id, readKey);
  }
  azureKeyField = key;
  // A second copy, from which `followLoadedKey` restores the key when an edit to the name or
  // resource is undone.
  azureLoadedKeyField = key;
  azureKeySource = server;
  saveError.reset();
  keptLoadedKey_.reset();
}

// A blank name falls back to the deployment: an empty name with deployment " gpt-4o " gives
// "gpt-4o".
std::string AzureFields::displayName() const {
  const std::string name = spacesTrimmed(azureName);
  return name.empty() ? spacesTrimmed(azureDeployment) : name;
}

CustomServer AzureFields::record() const {
  return AzureEntryFactory::makeServer(displayName(), spacesTrimmed(azureResource), spacesTrimmed(azureDeployment),
                                       spacesTrimmed(azureAPIVersion));
}

bool AzureFields::saveKeepsLoadedKey(const CustomServerStore& store) const {
  if (!azureKeySource) return false;
  // True only if an upsert under the current name would reuse the source server's id; the random
  // id passed in can't match it. The origin must agree too, or a key loaded for one address would
  // be kept for another.
  if (store.idForUpsert(displayName(), Uuid::random()) != azureKeySource->id) return false;
  return NamedServerAddress::sameOrigin(azureKeySource->baseURL, record().baseURL);
}

// A typed key counts if it isn't blank. An untouched one counts if it was loaded, even as
// unreadable, and the save would keep it. Erasing a loaded key sets `edited`, so the empty field
// then counts as no key.
bool AzureFields::canSave(const CustomServerStore& store) const {
  const bool hasKey = azureKeyField.edited
                          ? !blank(azureKeyField.text)
                          : azureKeyField.loaded != SettingsAIForm::KeyLoaded::noKey && saveKeepsLoadedKey(store);
  return AzureEntryFactory::canSave(azureResource, azureDeployment, hasKey);
}

std::optional<std::string> AzureFields::keyCaption() const {
  if (azureKeyField.loaded == SettingsAIForm::KeyLoaded::unreadable && blank(azureKeyField.text))
    return "The API key couldn\u2019t be read from your keyring, so it isn\u2019t shown. It stays as it is unless "
           "you type a new one and click Add Connection.";
  if (azureKeyField.edited && !blank(azureKeyField.text))
    return "Not saved yet: Add Connection saves this key. Apply doesn\u2019t.";
  return std::nullopt;
}

// `loaded` is left alone, so erasing what was typed brings back the notice about an unreadable
// key. `edited` stays set even for empty text, which keeps `followLoadedKey` from overwriting the
// field.
void AzureFields::userTypedKey(std::string text) {
  azureKeyField.text = std::move(text);
  azureKeyField.edited = true;
}

void AzureFields::followLoadedKey(const CustomServerStore& store) {
  const bool keeps = saveKeepsLoadedKey(store);
  // Acts only when the answer changes; the first call after a hydrate just records it. If the key
  // was loaded for "East", renaming to an unused "East2" empties the field, and typing "East"
  // again refills it. A key the user typed is never replaced.
  if (keptLoadedKey_ && *keptLoadedKey_ != keeps && !azureKeyField.edited)
    azureKeyField = keeps ? azureLoadedKeyField : KeyField{};
  keptLoadedKey_ = keeps;
}

std::string AzureFields::lostKeyMessage(const std::string& name) {
  return "The API key couldn\u2019t be saved to your keyring, and any key saved for \u201C" + name + "\u201D was " +
         "removed, so it won\u2019t work until a key is saved. Nothing else changed. " +
         "Click Add Connection to try again.";
}

AzureFields::Save AzureFields::save(SettingsAIForm& form, CustomServerStore& store,
                                    const ConnectionSheetSave::KeyWriter& writeKey) {
  Save result;
  if (!canSave(store)) return result;
  const CustomServer rec = record();
  std::optional<std::string> key;
  // An untouched key stays unset here, so the loaded text isn't handed over as a new key.
  if (azureKeyField.edited && !blank(azureKeyField.text)) key = text::trimmed(azureKeyField.text);
  // Must be read before the save below, which may replace the record of that name.
  result.previous = store.server(text::trimmed(rec.name));
  result.outcome = ConnectionSheetSave::save(rec, key, store, std::nullopt, writeKey);
  const auto id = result.outcome->savedID();
  if (!id) {
    // A failed save has two cases: the server's stored key is gone as well, or the new key just
    // couldn't be written. Both return before the form is changed to stage this server.
    if (const auto lost = result.outcome->keyLostID()) {
      std::string label = displayName();
      for (const auto& saved : store.servers())
        if (saved.id == *lost) label = saved.name;
      saveError = lostKeyMessage(label);
      sheetRemovedKey(form, *lost);
      // Without this, `followLoadedKey` could put back a key that is no longer in the keyring.
      if (azureKeySource && azureKeySource->id == *lost) azureLoadedKeyField = {};
    } else {
      saveError = "Couldn\u2019t save the API key to your keyring.";
    }
    return result;
  }
  saveError.reset();
  ++form.loadModelsGeneration;
  // The store's copy carries the id the save settled on, which later comparisons with
  // `azureKeySource` rely on; `rec` is only the fallback.
  CustomServer saved = rec;
  for (const auto& s : store.servers())
    if (s.id == *id) saved = s;
  form.providerTypeString = "azure_openai";
  form.baseURL = rec.baseURL;
  form.modelIdentifier = spacesTrimmed(azureDeployment);
  form.activeCustomServerID = *id;
  form.activeCustomRequiresKey = true;
  form.activePresetID.reset();
  form.hydratedActiveServerID = *id;
  // The typed key is now the stored one, so it becomes the loaded key and no longer counts as an
  // edit. Without a typed key, the field keeps its state, unreadable included.
  if (key) {
    azureKeyField = {azureKeyField.text, false, SettingsAIForm::KeyLoaded::key};
    azureLoadedKeyField = azureKeyField;
  }
  // The form's key field shows the Azure key, untouched: Apply writes none.
  form.keyField = SettingsKeyField::empty();
  form.keyField.text = form.keyField.pristineText = azureKeyField.text;
  form.keyField.loaded = azureKeyField.loaded;
  azureKeySource = saved;
  azureName = saved.name;
  keptLoadedKey_.reset();
  result.server = saved;
  return result;
}

SettingsAzurePanel::SettingsAzurePanel(AzureFields& fields, const CustomServerStore& store,
                                       const std::function<void()>& edited, std::function<void()> add, QWidget* parent)
    : QGroupBox(parent), fields_(fields), store_(store) {
  setFlat(true);
  auto* column = new QVBoxLayout(this);
  const auto label = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    l->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(l, ViewStyle::secondaryText(l->palette()));
    l->setWordWrap(true);
    return l;
  };
  const auto field = [&](const QString& title, const QString& placeholder, bool secret = false) {
    column->addWidget(label(title));
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(title);
    edit->setPlaceholderText(placeholder);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    column->addWidget(edit);
    return edit;
  };
  name_ = field("Name", "Azure East");
  resource_ = field("Resource", "my-aoai");
  preview_ = label({});
  column->addWidget(preview_);
  deployment_ = field("Deployment", "gpt-4o");
  version_ = field("API version", {});
  version_->setToolTip("Expected format: YYYY-MM-DD (for example, 2024-10-21).");
  version_->setAccessibleDescription("Expected format: YYYY-MM-DD.");
  key_ = field("API key", {}, true);
  keyCaption_ = label({});
  ViewStyle::setTextColour(keyCaption_, ViewStyle::warning(keyCaption_->palette()));
  column->addWidget(keyCaption_);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  add_ = new QPushButton("Add Connection", this);
  add_->setAccessibleName("Add Connection");
  actions->addWidget(add_);
  column->addLayout(actions);
  validation_ = label(ViewStyle::symbolGlyph("exclamationmark.triangle") + " " +
                      "Enter the resource, deployment, and API key to add the connection.");
  ViewStyle::setTextColour(validation_, ViewStyle::warning(validation_->palette()));
  column->addWidget(validation_);
  error_ = label({});
  error_->setFont(font());
  ViewStyle::setTextColour(error_, ViewStyle::warning(error_->palette()));
  column->addWidget(error_);

  const auto bind = [this, edited](QLineEdit* edit, std::string AzureFields::*member) {
    // `textEdited` fires for the user's typing but not for `setText`, so `sync` can't set off
    // these handlers. `edited` is captured by copy because the handler outlives the constructor's
    // argument.
    connect(edit, &QLineEdit::textEdited, this, [this, edited, member](const QString& text) {
      fields_.*member = s(text);
      fields_.followLoadedKey(store_);
      if (edited) edited();
    });
  };
  bind(name_, &AzureFields::azureName);
  bind(resource_, &AzureFields::azureResource);
  bind(version_, &AzureFields::azureAPIVersion);
  connect(deployment_, &QLineEdit::textEdited, this, [this, edited](const QString& text) {
    fields_.azureDeployment = s(text);
    fields_.followLoadedKey(store_);
    // Runs after the field is updated and before `edited`, so both callbacks see the new
    // deployment.
    if (onDeploymentEdited) onDeploymentEdited(fields_.azureDeployment);
    if (edited) edited();
  });
  connect(key_, &QLineEdit::textEdited, this, [this, edited](const QString& text) {
    // No `followLoadedKey` here: whether a loaded key is kept depends on the name and address, not
    // on the key's text.
    fields_.userTypedKey(s(text));
    if (edited) edited();
  });
  connect(add_, &QPushButton::clicked, this, [add = std::move(add)] {
    if (add) add();
  });
}

void SettingsAzurePanel::sync() {
  // Comes first because it may empty or restore the key that is shown below and weighed by
  // `canSave`.
  fields_.followLoadedKey(store_);
  const QSignalBlocker b1(name_), b2(resource_), b3(deployment_), b4(version_), b5(key_);
  const auto set = [](QLineEdit* edit, const std::string& value) {
    // Setting the same text again would move the cursor to the end and drop the selection while
    // the user is typing.
    if (s(edit->text()) != value) edit->setText(q(value));
  };
  set(name_, fields_.azureName);
  set(resource_, fields_.azureResource);
  set(deployment_, fields_.azureDeployment);
  set(version_, fields_.azureAPIVersion);
  set(key_, fields_.azureKeyField.text);
  // A preview only: what the resource's address looks like as typed.
  preview_->setText(q("https://" + (fields_.azureResource.empty() ? std::string("<resource>") : fields_.azureResource) +
                      std::string(AzureRequest::hostSuffix)));
  const auto caption = fields_.keyCaption();
  keyCaption_->setText(caption ? ViewStyle::symbolGlyph("exclamationmark.triangle") + " " + q(*caption) : QString());
  keyCaption_->setVisible(caption.has_value());
  const bool canSave = fields_.canSave(store_);
  add_->setEnabled(canSave);
  validation_->setVisible(!canSave);
  error_->setText(fields_.saveError
                      ? ViewStyle::symbolGlyph("exclamationmark.triangle.fill") + " " + q(*fields_.saveError)
                      : QString());
  error_->setVisible(fields_.saveError.has_value());
}

}  // namespace korvex
