/*
 * Shows the AI settings page and keeps its widgets in step with a SettingsAIForm. User edits go
 * into form_, and sync() writes the form back into the widgets with their signals blocked, so a
 * refresh isn't taken for typing. Model listings run on background threads and return through a
 * queued call, where the form's generation number weeds out late ones. Timers poll the live
 * connection and the readiness state. stage() hands the edits to a configuration record, after
 * storing a typed key, while a Bedrock connection is saved straight from its own button.
 */
#include "UI/SettingsAITab.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "App/ChipConnectionName.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/ProviderFactory.hpp"
#include "UI/AIRouteDisplay.hpp"
#include "LLM/BedrockRequest.hpp"
#include "LLM/ConnectionPreset.hpp"
#include "LLM/MLXEngineRules.hpp"
#include "LLM/ModelListing.hpp"
#include "Platform/Text.hpp"
#include "UI/ViewStyle.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

constexpr int providerColumnWidth = 300;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

// The visible label made by addRow is a separate caption that isn't tied to the field, so the
// accessible name is what tells a screen reader which field this is. With secret set, the typed
// text is masked.
QLineEdit* line(const QString& name, const QString& placeholder, QWidget* parent, bool secret = false) {
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(name);
  edit->setPlaceholderText(placeholder);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

void addRow(QVBoxLayout* column, const QString& label, QWidget* control, QWidget* parent) {
  column->addWidget(caption(label, parent));
  column->addWidget(control);
}

// The section title of the staged provider type.
std::string sectionTitle(const std::string& raw, const std::optional<ConnectionEntry>& entry) {
  // An empty result, for an unparsed type or ollama, becomes "Local model server" in sync(). The
  // first three types prefer the name of the selected row and fall back to a fixed name when no
  // row is selected.
  const auto type = LLMProviderFactory::parse(raw);
  if (!type) return {};
  switch (*type) {
    case ProviderType::openAI: return "Configure " + (entry ? entry->displayName : std::string("OpenAI"));
    case ProviderType::anthropic:
      return "Configure " + (entry ? entry->displayName : std::string("Anthropic (Claude)"));
    case ProviderType::openAICompatible:
      return "Configure " + (entry ? entry->displayName : std::string("OpenAI-compatible"));
    case ProviderType::azureOpenAI: return "Configure Azure OpenAI";
    case ProviderType::bedrock: return "Configure Amazon Bedrock";
    case ProviderType::claudeCodeCLI: return "Configure Claude Code (your subscription)";
    case ProviderType::codexCLI: return "Configure Codex (your subscription)";
    case ProviderType::mlx: return "Configure MLX (managed)";
    case ProviderType::ollama: return {};
  }
  return {};
}

// An empty optional compares unequal to each of these values, so an unparsed type shows no key
// panel. Bedrock isn't listed because its panel has key fields of its own.
bool hasKeyPanel(const std::string& raw) {
  const auto type = LLMProviderFactory::parse(raw);
  return type == ProviderType::openAI || type == ProviderType::anthropic || type == ProviderType::openAICompatible;
}

}  // namespace

// The order matters: the widgets are built first, then the form is hydrated, then sync() fills the
// widgets from it. The first listing comes last, since it needs the address and key that hydration
// loaded.
SettingsAITab::SettingsAITab(Services services, QWidget* parent) : QWidget(parent), s_(std::move(services)) {
  setAccessibleName("AI settings");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);
  column->addWidget(caption("Connections and keys save when you add them. Provider, model, and prompt changes "
                            "wait for Apply.",
                            this));
  auto* row = new QHBoxLayout;
  row->addWidget(buildGrid());
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  row->addWidget(divider);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Keeps the scroll area itself out of the Tab order, so Tab goes straight to the fields inside
  // it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(buildConfigure());
  row->addWidget(scroll, 1);
  column->addLayout(row, 1);

  form_.hydrate(s_.configuration.getConfiguration().llm, s_.servers.servers(), s_.readKey);
  // A changed server list redraws the page but doesn't rehydrate the form, so edits in progress
  // stay.
  connect(&s_.servers, &CustomServerStore::serversChanged, this, [this] { sync(); });
  // A connection switched elsewhere (the status strip, a sheet) is followed
  // while the form is untouched; the configuration has no change signal.
  auto* follow = new QTimer(this);
  // A tick leaves the widgets alone unless the form was really reloaded. After a reload the model
  // list belongs to the former connection, so a new listing is started as well.
  connect(follow, &QTimer::timeout, this, [this] {
    if (form_.syncWithLiveConnection(s_.configuration.getConfiguration().llm, s_.servers.servers(), s_.readKey)) {
      sync();
      loadAvailableModels();
    }
  });
  follow->start(500);
  sync();
  loadAvailableModels();
}

SettingsAITab::~SettingsAITab() {
  // The listings stop and end before the form they report to goes.
  for (auto& t : listings_) t.request_stop();
  // Destroying a jthread waits for it to end. Since the stop requests have all gone out by now,
  // the threads wind down side by side rather than one after another.
  listings_.clear();
}

void SettingsAITab::placeInFocusChainAfter(QWidget* before) {
  // A page hung into a built window joins the end of its focus chain, after the footer.
  std::vector<QWidget*> chain;
  // The fields are collected before the order is changed, because setTabOrder rewires the very
  // chain this loop walks. The walk ends when the circular chain comes back to this page.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w);
  // Each field is placed after the one before it, so the page keeps its own order: with fields x
  // and y the chain becomes before, x, y.
  for (QWidget* w : chain) {
    QWidget::setTabOrder(before, w);
    before = w;
  }
}

std::vector<ConnectionEntry> SettingsAITab::entries() const {
  return ConnectionCatalog::entries(ConnectionPresets::all(), s_.servers.servers());
}

QWidget* SettingsAITab::buildGrid() {
  auto* column = new QWidget(this);
  column->setFixedWidth(providerColumnWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new QListWidget(column);
  grid_->setAccessibleName("Connections");
  grid_->setMinimumHeight(360);
  layout->addWidget(grid_);
  // Arrows and clicks choose a row alike; Return stays the window's Apply.
  connect(grid_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    // The item is null when the list no longer has a current row. A disabled row stages nothing.
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    const auto id = s(item->data(Qt::UserRole).toString());
    for (const auto& entry : entries())
      if (entry.id == id && entry.providerType == ProviderType::mlx) {
        // The engine is set up from its confirmation, not staged by the click.
        QTimer::singleShot(0, this, [this] {
          // Runs from the event loop, after the list's change signal has returned. The sync() that
          // follows puts the current row back on the connection that is staged, as the click on
          // the engine's row staged nothing.
          mlxPanel_->askToDownload();
          sync();
        });
        return;
      }
    selectConnection(id);
  });
  return column;
}

QWidget* SettingsAITab::buildConfigure() {
  auto* pane = new QWidget(this);
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(16, 0, 0, 0);
  column->setSpacing(8);
  title_ = new QLabel(pane);
  title_->setFont(ViewStyle::headlineFont());
  column->addWidget(title_);
  cliPanel_ = caption("This provider runs your own subscription through its official CLI. There\u2019s nothing to "
                      "configure here; Korvex checks whether the CLI is signed in when you switch.",
                      pane);
  column->addWidget(cliPanel_);
  unavailable_ = caption("This connection can\u2019t be set up in this window yet.", pane);
  column->addWidget(unavailable_);
  mlxPanel_ = new SettingsManagedEnginePanel(s_.managedEngine, pane);
  // The panel gets no access to the form itself. It reads the model and address through two
  // getters, and reports back through two callbacks: one for an engine with its port and model,
  // one for a changed model.
  mlxPanel_->setForm({[this] { return form_.modelIdentifier; }, [this] { return form_.baseURL; },
                      [this](std::uint16_t port, const std::string& model) {
                        // Stages the engine as a connection of its own, and drops the server,
                        // preset and key of the former one, so none of them is paired with the
                        // local address. Port 8080 gives a loopback base URL ending in ":8080/v1".
                        // The new generation number makes listings already under way stale.
                        ++form_.loadModelsGeneration;
                        form_.providerTypeString = "mlx";
                        form_.modelIdentifier = model;
                        form_.baseURL = "http://127.0.0.1:" + std::to_string(port) + "/v1";
                        form_.activeCustomServerID.reset();
                        form_.activeCustomRequiresKey = false;
                        form_.activePresetID.reset();
                        form_.keyText.clear();
                        form_.keyEdited = false;
                        form_.keyLoaded = SettingsAIForm::KeyLoaded::noKey;
                        // Takes the live configuration as the new starting point, so the timer in
                        // the constructor goes on following later switches instead of seeing this
                        // change as a user edit.
                        form_.rebaselineOnLiveConnection(s_.configuration.getConfiguration().llm);
                        sync();
                      },
                      [this](const std::string& model) {
                        form_.modelIdentifier = model;
                        sync();
                      }});
  column->addWidget(mlxPanel_);
  keyPanel_ = buildKeyPanel();
  column->addWidget(keyPanel_);
  bedrockPanel_ = buildBedrockPanel();
  column->addWidget(bedrockPanel_);
  // Panels keep their full height; the pane scrolls instead of squeezing them.
  for (QWidget* panel : {static_cast<QWidget*>(keyPanel_), static_cast<QWidget*>(bedrockPanel_), bedrockKeys_,
                         bedrockProfile_, addressRow_})
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  modelLabel_ = caption("Model", pane);
  column->addWidget(modelLabel_);
  auto* modelRow = new QHBoxLayout;
  model_ = new QComboBox(pane);
  // Editable, so a model id can still be typed when the listing fails or doesn't contain it.
  model_->setEditable(true);
  model_->setAccessibleName("Model");
  modelRow->addWidget(model_, 1);
  reloadModels_ = new QPushButton("Reload", pane);
  reloadModels_->setAccessibleName("Reload models");
  modelRow->addWidget(reloadModels_);
  column->addLayout(modelRow);
  modelsCaption_ = caption("Couldn\u2019t list models \u2014 type a model id.", pane);
  column->addWidget(modelsCaption_);
  // Fires for typed and picked text, but also when code changes the text. That is why sync()
  // blocks this box while it refills it.
  connect(model_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    form_.modelIdentifier = s(text);
  });
  connect(reloadModels_, &QPushButton::clicked, this, [this] { loadAvailableModels(); });

  // Connection check: the live connection's readiness, and a check of it.
  check_ = new QGroupBox("Connection check", pane);
  check_->setFlat(true);
  auto* checkColumn = new QVBoxLayout(check_);
  auto* checkRow = new QHBoxLayout;
  checkRow->setSpacing(8);
  checkMark_ = new QLabel(check_);
  checkRow->addWidget(checkMark_);
  checkSentence_ = new QLabel(check_);
  checkSentence_->setWordWrap(true);
  checkSentence_->setAccessibleName("Connection check status");
  checkRow->addWidget(checkSentence_, 1);
  checkButton_ = new QPushButton("Check", check_);
  checkButton_->setAccessibleName("Check the connection");
  checkRow->addWidget(checkButton_);
  checkColumn->addLayout(checkRow);
  checkHint_ = caption({}, check_);
  checkColumn->addWidget(checkHint_);
  checkFootnote_ = caption({}, check_);
  checkFootnote_->setFont(ViewStyle::captionFont(2));
  checkColumn->addWidget(checkFootnote_);
  column->addWidget(check_);
  // One button does two jobs, chosen by the checkState_ that syncCheck last stored: it cancels a
  // running check, or starts one when the form matches the live connection. In the applyFirst
  // state it does nothing but refresh the row.
  connect(checkButton_, &QPushButton::clicked, this, [this] {
    if (checkState_ == SettingsAIForm::CheckRowState::checking) {
      if (s_.cancelCheck) s_.cancelCheck();
    } else if (checkState_ == SettingsAIForm::CheckRowState::ready && s_.requestCheck) {
      s_.requestCheck();
    }
    // Shows the new state at once instead of at the next tick of the poll below.
    syncCheck();
  });
  if (s_.readiness) {
    // The readiness state has no signal of its own to follow.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
      // A hidden page skips the work, as it would redraw the row for nobody.
      if (isVisible()) syncCheck();
    });
    poll->start(500);
  }

  column->addWidget(ViewStyle::separatorLine(pane));
  auto* header = new QLabel("System Prompt", pane);
  header->setFont(ViewStyle::headlineFont());
  column->addWidget(header);
  prompt_ = new QPlainTextEdit(pane);
  prompt_->setAccessibleName("System Prompt");
  prompt_->setFont(ViewStyle::monospacedCaption());
  prompt_->setMinimumHeight(150);
  prompt_->setMaximumHeight(300);
  // Tab leaves the prompt instead of typing a tab character, so keyboard users can get past it.
  prompt_->setTabChangesFocus(true);
  column->addWidget(prompt_);
  // This signal also fires for setPlainText, so sync() blocks it while it writes the prompt.
  connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { form_.systemPrompt = s(prompt_->toPlainText()); });
  auto* resetRow = new QHBoxLayout;
  resetRow->addStretch();
  auto* resetPrompt = new QPushButton("Reset to Default", pane);
  resetPrompt->setAccessibleName("Reset the system prompt to its default");
  resetRow->addWidget(resetPrompt);
  column->addLayout(resetRow);
  // Changes the staged prompt alone; the stored one stays until the change is applied.
  connect(resetPrompt, &QPushButton::clicked, this, [this] {
    form_.systemPrompt = LLMConfiguration::defaultSystemPrompt();
    sync();
  });
  column->addStretch();
  return pane;
}

QGroupBox* SettingsAITab::buildKeyPanel() {
  auto* box = new QGroupBox(this);
  box->setFlat(true);
  auto* column = new QVBoxLayout(box);
  addressRow_ = new QWidget(box);
  auto* addressColumn = new QVBoxLayout(addressRow_);
  addressColumn->setContentsMargins(0, 0, 0, 0);
  address_ = line("Base URL", "https://api.example.com/v1", addressRow_);
  addRow(addressColumn, "Base URL", address_, addressRow_);
  column->addWidget(addressRow_);
  key_ = line("API Key", "Paste your API key", box, true);
  addRow(column, "API Key", key_, box);
  keyRefused_ = caption(SettingsAIForm::plainHTTPKeyRefusal, box);
  ViewStyle::setTextColour(keyRefused_, ViewStyle::warning(keyRefused_->palette()));
  column->addWidget(keyRefused_);
  // textEdited fires for the user's typing and not for setText, so the sync() below can't set off
  // this handler again. A full sync() is needed because a new address may change the matching
  // preset and empty the key field.
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.userEditedBaseURL(s(text));
    sync();
  });
  // Listing waits for Return or for the field to lose focus, so typing an address doesn't send a
  // request per character. The key field below does the same.
  connect(address_, &QLineEdit::editingFinished, this, [this] { loadAvailableModels(); });
  // A keystroke in the key field updates the refusal line directly and skips the full sync(). The
  // line shows when there is key text and the staged address isn't one a key may travel to.
  connect(key_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.userTypedKey(s(text));
    keyRefused_->setVisible(!form_.keyText.empty() && !SettingsAIForm::keyMayTravel(form_.baseURL));
  });
  connect(key_, &QLineEdit::editingFinished, this, [this] { loadAvailableModels(); });
  return box;
}

QGroupBox* SettingsAITab::buildBedrockPanel() {
  auto* box = new QGroupBox(this);
  box->setFlat(true);
  auto* column = new QVBoxLayout(box);
  bedrockName_ = line("Name", "Bedrock US East", box);
  addRow(column, "Name", bedrockName_, box);
  bedrockRegion_ = line("Region", "us-east-1", box);
  addRow(column, "Region", bedrockRegion_, box);
  bedrockAddress_ = caption({}, box);
  column->addWidget(bedrockAddress_);
  bedrockMode_ = new QComboBox(box);
  bedrockMode_->setAccessibleName("Credentials");
  // The order of these two items carries meaning: index 0 is the profile mode and index 1 the
  // pasted keys. The change handler below and sync() both rely on it, so a new mode has to be
  // added in all three places.
  bedrockMode_->addItem("Use an AWS profile");
  bedrockMode_->addItem("Paste access keys");
  addRow(column, "Credentials", bedrockMode_, box);

  bedrockKeys_ = new QWidget(box);
  auto* keys = new QVBoxLayout(bedrockKeys_);
  keys->setContentsMargins(0, 0, 0, 0);
  bedrockAccessKey_ = line("Access Key ID", "AKIA\u2026", bedrockKeys_, true);
  addRow(keys, "Access Key ID", bedrockAccessKey_, bedrockKeys_);
  bedrockSecret_ = line("Secret access key", {}, bedrockKeys_, true);
  addRow(keys, "Secret access key", bedrockSecret_, bedrockKeys_);
  bedrockToken_ = line("Session token (optional)", {}, bedrockKeys_, true);
  addRow(keys, "Session token (optional)", bedrockToken_, bedrockKeys_);
  bedrockKeysCaption_ = caption({}, bedrockKeys_);
  keys->addWidget(bedrockKeysCaption_);
  column->addWidget(bedrockKeys_);

  bedrockProfile_ = new QWidget(box);
  auto* profile = new QVBoxLayout(bedrockProfile_);
  profile->setContentsMargins(0, 0, 0, 0);
  bedrockProfileName_ = line("Profile name", "default", bedrockProfile_);
  addRow(profile, "Profile name", bedrockProfileName_, bedrockProfile_);
  profile->addWidget(caption("Read from ~/.aws at request time \u2014 no secret is stored by Korvex. SSO / role / "
                             "credential_process profiles resolve via the AWS CLI (v2.9+); if a profile\u2019s SSO "
                             "session has expired, run `aws sso login --profile <name>`.",
                             bedrockProfile_));
  column->addWidget(bedrockProfile_);

  bedrockPickLabel_ = caption("Pick a listed model", box);
  column->addWidget(bedrockPickLabel_);
  bedrockPick_ = new QComboBox(box);
  bedrockPick_->setAccessibleName("Pick a listed model");
  column->addWidget(bedrockPick_);
  bedrockModel_ = line("Model / profile id", "us.anthropic.claude-3-5-sonnet-20241022-v2:0", box);
  addRow(column, "Model / profile id", bedrockModel_, box);
  auto* reloadRow = new QHBoxLayout;
  bedrockModelsCaption_ = caption({}, box);
  reloadRow->addWidget(bedrockModelsCaption_, 1);
  auto* reload = new QPushButton("Reload", box);
  reload->setAccessibleName("Reload Bedrock models");
  reloadRow->addWidget(reload);
  column->addLayout(reloadRow);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  bedrockAdd_ = new QPushButton("Add Connection", box);
  bedrockAdd_->setAccessibleName("Add Connection");
  actions->addWidget(bedrockAdd_);
  column->addLayout(actions);
  bedrockReason_ = caption({}, box);
  ViewStyle::setTextColour(bedrockReason_, ViewStyle::warning(bedrockReason_->palette()));
  column->addWidget(bedrockReason_);
  bedrockError_ = caption({}, box);
  ViewStyle::setTextColour(bedrockError_, ViewStyle::warning(bedrockError_->palette()));
  column->addWidget(bedrockError_);

  // Ties a text field to a string member of the form. Each edit runs a full sync(), since the
  // address shown, the caption about unsaved keys and the reason under the button are all worked
  // out from these fields.
  const auto edited = [this](QLineEdit* edit, std::string SettingsAIForm::*field) {
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      form_.*field = s(text);
      sync();
    });
  };
  edited(bedrockName_, &SettingsAIForm::bedrockName);
  edited(bedrockRegion_, &SettingsAIForm::bedrockRegion);
  edited(bedrockAccessKey_, &SettingsAIForm::bedrockAccessKeyID);
  edited(bedrockSecret_, &SettingsAIForm::bedrockSecret);
  edited(bedrockToken_, &SettingsAIForm::bedrockSessionToken);
  edited(bedrockProfileName_, &SettingsAIForm::bedrockProfileName);
  // The model is written twice: bedrockModel feeds Add Connection, while modelIdentifier is what
  // staged() puts in the configuration. So a model typed for a saved Bedrock connection can go
  // through Apply, unlike the other fields of this panel.
  connect(bedrockModel_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.bedrockModel = s(text);
    form_.modelIdentifier = s(text);
    sync();
  });
  connect(bedrockMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    form_.bedrockMode = index == 1 ? BedrockCredentialMode::staticKeys : BedrockCredentialMode::profile;
    sync();
  });
  // activated fires for the user's choice and not for setCurrentIndex, so refilling the box in
  // sync() doesn't end up here. Index 0 is the dash that stands for no listed model, and choosing
  // it empties the field.
  connect(bedrockPick_, &QComboBox::activated, this, [this](int index) {
    form_.bedrockModel = index <= 0 ? std::string() : s(bedrockPick_->itemText(index));
    sync();
  });
  connect(reload, &QPushButton::clicked, this, [this] { loadBedrockModels(); });
  connect(bedrockAdd_, &QPushButton::clicked, this, [this] { saveBedrockServer(); });
  return box;
}

void SettingsAITab::syncGrid() {
  const auto all = entries();
  const auto selected = form_.selectedEntry(all);
  // Without this, clear() and setCurrentRow would fire currentItemChanged, and redrawing the list
  // would stage a connection as if it had been clicked.
  const QSignalBlocker block(grid_);
  std::vector<std::string> ids;
  for (const auto& entry : all) ids.push_back(entry.id);
  // Rows are rebuilt only when the catalog changed, never under a click.
  if (ids != gridIDs_) {
    gridIDs_ = ids;
    grid_->clear();
    const auto servers = s_.servers.servers();
    for (const auto& entry : all) {
      auto label = entry.displayName;
      if (auto subtitle = ConnectionRowCopy::subtitle(entry, servers)) label += "\n" + *subtitle;
      auto* item = new QListWidgetItem(q(label), grid_);
      // The id is what the click handler and the loop below match rows by. The label can't serve
      // for that, as it may hold a second line with the subtitle.
      item->setData(Qt::UserRole, q(entry.id));
      item->setToolTip(q(entry.displayName));
      item->setData(Qt::AccessibleTextRole, q(entry.displayName));
      // The managed engine and Azure OpenAI are set up in panels this window does not have yet.
      if ((entry.providerType == ProviderType::mlx && !mlxPanel_->available()) ||
          (entry.providerType == ProviderType::azureOpenAI && entry.presetID())) {
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        item->setToolTip("Not available in this window yet.");
      } else if (entry.providerType == ProviderType::mlx) {
        if (auto reason = MLXAvailability::unavailableReason()) {
          item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
          item->setToolTip(q(*reason));
        }
      }
    }
  }
  for (int row = 0; row < grid_->count(); ++row) {
    if (selected && s(grid_->item(row)->data(Qt::UserRole).toString()) == selected->id) {
      grid_->setCurrentRow(row);
      return;
    }
  }
  // The staged connection matches no row, so no row is marked. Leaving the former one current
  // would show a connection that isn't staged.
  grid_->setCurrentRow(-1);
}

// Writes the whole form into the widgets and reads nothing back. It runs after nearly each kind of
// change, even single keystrokes, so it must start no listing and stage nothing itself. The grid
// comes first, then which panels show, then their contents, and the Bedrock fields last.
void SettingsAITab::sync() {
  syncGrid();
  const auto selected = form_.selectedEntry(entries());
  const auto type = LLMProviderFactory::parse(form_.providerTypeString);
  const bool bedrock = type == ProviderType::bedrock;
  const bool cli = type == ProviderType::claudeCodeCLI || type == ProviderType::codexCLI;
  const bool keyed = hasKeyPanel(form_.providerTypeString);
  const bool azure = type == ProviderType::azureOpenAI;
  const auto title = sectionTitle(form_.providerTypeString, selected);
  title_->setText(title.empty() ? "Local model server" : q(title));
  cliPanel_->setVisible(cli);
  unavailable_->setVisible(azure || (type == ProviderType::mlx && !mlxPanel_->available()));
  mlxPanel_->sync(type == ProviderType::mlx && mlxPanel_->available());
  keyPanel_->setVisible(keyed);
  bedrockPanel_->setVisible(bedrock);
  modelLabel_->setVisible(!bedrock && !azure);
  model_->setVisible(!bedrock && !azure);
  reloadModels_->setVisible(!bedrock && !azure);
  modelsCaption_->setVisible(!bedrock && !azure && form_.modelsUnavailable);
  {
    // The model box and the prompt need this most, as their signals fire for changes made by code.
    // Unblocked, model_->clear() would blank form_.modelIdentifier before the lines below could
    // show it.
    const QSignalBlocker b1(address_), b2(key_), b3(model_), b4(prompt_);
    address_->setText(q(form_.baseURL));
    // Matches the form, where userEditedBaseURL ignores edits while a saved server is active.
    address_->setReadOnly(form_.activeCustomServerID.has_value());
    addressRow_->setVisible(type == ProviderType::openAICompatible);
    keyRefused_->setVisible(!form_.keyText.empty() && !SettingsAIForm::keyMayTravel(form_.baseURL));
    // Written just when it differs, since setText moves the cursor to the end and would disturb
    // someone typing in the middle. The prompt and the Bedrock fields are handled the same way.
    if (s(key_->text()) != form_.keyText) key_->setText(q(form_.keyText));
    model_->clear();
    for (const auto& m : form_.availableModels) model_->addItem(q(m));
    if (!form_.modelIdentifier.empty() && model_->findText(q(form_.modelIdentifier)) < 0)
      model_->addItem(q(form_.modelIdentifier + " (saved)"), q(form_.modelIdentifier));
    model_->setEditText(q(form_.modelIdentifier));
    if (s(prompt_->toPlainText()) != form_.systemPrompt) prompt_->setPlainText(q(form_.systemPrompt));
  }
  syncCheck();
  // The Bedrock widgets are hidden for other providers, so they are left as they are until a
  // Bedrock connection is staged again.
  if (!bedrock) return;
  const QSignalBlocker c1(bedrockName_), c2(bedrockRegion_), c3(bedrockMode_), c4(bedrockAccessKey_),
      c5(bedrockSecret_), c6(bedrockToken_), c7(bedrockProfileName_), c8(bedrockPick_), c9(bedrockModel_);
  const auto set = [](QLineEdit* edit, const std::string& value) {
    if (s(edit->text()) != value) edit->setText(q(value));
  };
  set(bedrockName_, form_.bedrockName);
  set(bedrockRegion_, form_.bedrockRegion);
  set(bedrockAccessKey_, form_.bedrockAccessKeyID);
  set(bedrockSecret_, form_.bedrockSecret);
  set(bedrockToken_, form_.bedrockSessionToken);
  set(bedrockProfileName_, form_.bedrockProfileName);
  set(bedrockModel_, form_.bedrockModel);
  // Shows the address that the typed region leads to, with "<region>" in its place while the field
  // is empty.
  bedrockAddress_->setText(form_.bedrockRegion.empty()
                               ? q(BedrockRequest::runtimeBaseURL("<region>"))
                               : q(BedrockRequest::runtimeBaseURL(form_.bedrockRegion)));
  const bool keys = form_.bedrockMode == BedrockCredentialMode::staticKeys;
  bedrockMode_->setCurrentIndex(keys ? 1 : 0);
  bedrockKeys_->setVisible(keys);
  bedrockProfile_->setVisible(!keys);
  // Spaces alone don't count as a pasted key. Pasted text takes priority over the note about saved
  // keys, because it would be lost if the user relied on Apply.
  const bool pasted = !text::trimmed(form_.bedrockAccessKeyID).empty() ||
                      !text::trimmed(form_.bedrockSecret).empty() || !text::trimmed(form_.bedrockSessionToken).empty();
  if (pasted) {
    bedrockKeysCaption_->setText("Not saved yet: Add Connection saves pasted keys. Apply doesn\u2019t.");
    ViewStyle::setTextColour(bedrockKeysCaption_, ViewStyle::warning(bedrockKeysCaption_->palette()));
  } else {
    bedrockKeysCaption_->setText(form_.activeBedrockServerKeepsPastedKeys(s_.servers.servers())
                                     ? "Saved keys aren\u2019t shown here. To replace them, paste both keys and press "
                                       "Add Connection."
                                     : QString());
    ViewStyle::setTextColour(bedrockKeysCaption_, ViewStyle::secondaryText(bedrockKeysCaption_->palette()));
  }
  bedrockKeysCaption_->setVisible(!bedrockKeysCaption_->text().isEmpty());
  bedrockPick_->clear();
  bedrockPick_->addItem("\u2014");
  for (const auto& m : form_.bedrockModels) bedrockPick_->addItem(q(m));
  const int picked = bedrockPick_->findText(q(form_.bedrockModel));
  // Row 0 is the dash. findText gives -1 for an id that isn't listed, which also lands on the
  // dash: a model found in row 3 selects row 3, a typed profile id selects row 0.
  bedrockPick_->setCurrentIndex(picked > 0 ? picked : 0);
  bedrockPickLabel_->setVisible(!form_.bedrockModels.empty());
  bedrockPick_->setVisible(!form_.bedrockModels.empty());
  bedrockModelsCaption_->setText(form_.bedrockModels.empty()
                                     ? "Couldn't list models \u2014 type a model or inference-profile id."
                                     : "Inference-profile ids (us.anthropic.claude-\u2026) aren't in the list \u2014 "
                                       "type them here.");
  // One check drives both the button and the line that explains it, so a disabled button comes
  // with its reason.
  const auto reason = form_.bedrockValidationReason(s_.servers);
  bedrockAdd_->setEnabled(!reason);
  bedrockReason_->setText(reason ? ViewStyle::symbolGlyph("exclamationmark.triangle") + " " + q(*reason) : QString());
  bedrockReason_->setVisible(reason.has_value());
  bedrockError_->setText(form_.bedrockSaveError
                             ? ViewStyle::symbolGlyph("exclamationmark.triangle.fill") + " " + q(*form_.bedrockSaveError)
                             : QString());
  bedrockError_->setVisible(form_.bedrockSaveError.has_value());
}

// Describes the live connection, not the staged one: name, type and address come from the stored
// configuration. The form is consulted just to see whether edits are waiting. Without a readiness
// source the whole group is hidden.
void SettingsAITab::syncCheck() {
  check_->setVisible(static_cast<bool>(s_.readiness));
  if (!s_.readiness) return;
  const AIReadiness readiness = s_.readiness();
  const LLMConfiguration live = s_.configuration.getConfiguration().llm;
  const auto servers = s_.servers.servers();
  // A provider type that can't be parsed is treated as ollama here, as it is when listing models.
  const auto type = LLMProviderFactory::parse(live.providerType).value_or(ProviderType::ollama);
  const AIRouteStatus status =
      s_.routeStatus ? s_.routeStatus() : AIRouteStatus{AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}};
  const std::string name = ChipConnectionName::name(live, servers, ConnectionPresets::all());
  // Kept in a member because the button's handler acts on it. Label and action therefore come from
  // the same reading.
  checkState_ = form_.checkRowState(readiness, live, servers);
  if (auto mark = AIReadinessPresentation::chipMark(readiness, status)) {
    checkMark_->setText(ViewStyle::symbolGlyph(mark->symbol.c_str()));
    ViewStyle::setTextColour(checkMark_, mark->tone == AIReadinessPresentation::ChipMark::Tone::good
                                             ? ViewStyle::success(checkMark_->palette())
                                         : mark->tone == AIReadinessPresentation::ChipMark::Tone::warning
                                             ? ViewStyle::warning(checkMark_->palette())
                                             : ViewStyle::secondaryText(checkMark_->palette()));
    checkMark_->show();
  } else {
    checkMark_->hide();
  }
  checkSentence_->setText(q(AIReadinessPresentation::copy(readiness, name, type, LocalDestination::isLocal(type, live.baseURL),
                                                          std::chrono::system_clock::now(), status, true)));
  const bool checking = checkState_ == SettingsAIForm::CheckRowState::checking;
  checkButton_->setText(checking ? "Cancel" : "Check");
  // While edits wait for Apply a check would test the old connection, so the button is off. During
  // a check it stays on, since it then reads "Cancel".
  checkButton_->setEnabled(checkState_ != SettingsAIForm::CheckRowState::applyFirst);
  QString hint;
  // Three kinds of failure have a next step to suggest. Other failures, and states that aren't
  // failures, leave the hint empty, and the line is then hidden.
  if (const auto* failed = std::get_if<AIReadiness::Failed>(&readiness.value)) {
    if (failed->failure.kind == ReadinessFailure::Kind::cliMissing) hint = "Install it, then click Check.";
    if (failed->failure.kind == ReadinessFailure::Kind::cliTooOld) hint = "Run it, then click Check.";
    if (failed->failure.kind == ReadinessFailure::Kind::keyRejected) hint = "Check the key above.";
  }
  checkHint_->setText(hint);
  checkHint_->setVisible(!hint.isEmpty());
  checkFootnote_->setText(checkState_ == SettingsAIForm::CheckRowState::applyFirst
                              ? QString("Apply your changes, then check.")
                              : q("Check sends one short message (\u201cReply with the single word OK.\u201d) to " +
                                  name + "."));
}

// Refreshes the engine panel by the same condition as sync(), but leaves the other fields alone.
void SettingsAITab::managedEngineChanged() {
  mlxPanel_->sync(LLMProviderFactory::parse(form_.providerTypeString) == ProviderType::mlx && mlxPanel_->available());
}

// The row is looked up again by id in a fresh catalog, so an id that has gone since does nothing.
// The page is redrawn before the listing starts, and the listing is skipped when the form says the
// row still needs setting up.
void SettingsAITab::selectConnection(const std::string& entryID) {
  for (const auto& entry : entries()) {
    if (entry.id != entryID) continue;
    const bool reload = form_.selectConnection(entry, s_.servers.servers(), s_.readKey);
    sync();
    if (reload) loadAvailableModels();
    return;
  }
}

void SettingsAITab::listInBackground(ProviderType type, std::optional<std::string> key,
                                     std::optional<std::string> baseURL,
                                     std::function<void(std::vector<std::string>)> done) {
  // With no lister set, done is not called at all, so callers can't count on an answer.
  if (!s_.listModels) return;
  // Finished listings are let go as later ones start.
  std::erase_if(listings_, [](std::jthread& t) { return !t.joinable(); });
  QPointer<SettingsAITab> self(this);
  // The thread gets its own copies of the key, the address and the lister, since the form may
  // change while it runs. The stop token is handed to the lister so that a stop request from the
  // destructor can reach it.
  listings_.emplace_back([self, lister = s_.listModels, type, key = std::move(key), baseURL = std::move(baseURL),
                          done = std::move(done)](std::stop_token stop) mutable {
    std::vector<std::string> models;
    try {
      models = lister(type, key, baseURL, stop);
    } catch (...) {
      models.clear();  // a failed listing is an empty one
    }
    if (stop.stop_requested() || !self) return;
    // done touches the form and the widgets, so it has to run on the page's own thread and is
    // queued there. The page may go between the queueing and the run, which is why self is tested
    // once more inside.
    QMetaObject::invokeMethod(
        self.data(), [self, done = std::move(done), models = std::move(models)]() mutable {
          if (self) done(std::move(models));
        },
        Qt::QueuedConnection);
  });
}

void SettingsAITab::loadAvailableModels() {
  // Taking a new number retires the listings before it. If Reload is pressed twice and gets 7 and
  // 8, the answer to 7 is dropped even when it arrives last.
  const std::uint64_t generation = ++form_.loadModelsGeneration;
  const auto type = LLMProviderFactory::parse(form_.providerTypeString).value_or(ProviderType::ollama);
  const auto key = form_.listingKey(s_.servers.servers());
  // An empty address is passed as none, so the lister can tell "not set" from a real address.
  const auto address = form_.baseURL.empty() ? std::nullopt : std::optional(form_.baseURL);
  listInBackground(type, key, address, [this, generation, type](std::vector<std::string> models) {
    // Embedding models can't hold a chat. They are removed before applyListing, which would
    // otherwise be able to pick one as the default when no model is set.
    if (type == ProviderType::ollama) std::erase_if(models, [](const std::string& m) {
      return ModelListing::isEmbeddingModel(ProviderType::ollama, m);
    });
    if (form_.applyListing(generation, std::move(models))) sync();
  });
}

void SettingsAITab::loadBedrockModels() {
  const std::string region(text::trimSpacesAndTabs(form_.bedrockRegion));
  // The address is built from the region, so without one there is nothing to ask.
  if (region.empty()) return;
  // Lists with what is typed in the panel, not with the saved record. bedrockListingKey gives no
  // key in profile mode or while the id or secret is missing.
  listInBackground(ProviderType::bedrock, form_.bedrockListingKey(), BedrockRequest::runtimeBaseURL(region),
                   [this](std::vector<std::string> models) {
                     form_.applyBedrockListing(std::move(models));
                     sync();
                   });
}

void SettingsAITab::saveBedrockServer() {
  const auto result = form_.saveBedrockServer(s_.servers, s_.writeKey);
  // The baselines move just when the save succeeded and followResavedServer returns true. The live
  // configuration is read after that call, so a change it made is included.
  if (result.outcome == SettingsAIForm::BedrockSaveOutcome::saved && result.server && s_.followResavedServer &&
      s_.followResavedServer(*result.server, result.previous))
    form_.rebaselineOnLiveConnection(s_.configuration.getConfiguration().llm);
  // Runs after a failed save too, as that is how bedrockSaveError gets on the page.
  sync();
  if (result.outcome == SettingsAIForm::BedrockSaveOutcome::saved) loadAvailableModels();
}

// Moves the staged edits into record. The key goes first: if it can't be stored, the error returns
// before record is touched, so the configuration doesn't switch to a connection whose key is
// missing.
std::optional<fs::IoError> SettingsAITab::stage(Configuration& record) {
  if (auto key = form_.pendingKey()) {
    if (auto account = form_.stagedKeyAccount(); account && s_.writeKey) {
      const auto outcome = s_.writeKey(*key, *account);
      // Both access outcomes mean the key was stored; the others are reported as a failure, with
      // keyEdited still set so that the next try writes the key again.
      if (outcome != KeychainWriteOutcome::preferredAccess && outcome != KeychainWriteOutcome::fallbackAccess)
        return fs::IoError{0, "the key couldn\u2019t be saved to your keyring"};
      // Clears the pending state, so a second stage() doesn't write the same key again and the
      // check row no longer asks for Apply on its account. Blank text has emptied the stored key,
      // so it is recorded as noKey.
      form_.keyEdited = false;
      form_.keyLoaded = text::trimmed(*key).empty() ? SettingsAIForm::KeyLoaded::noKey : SettingsAIForm::KeyLoaded::key;
    }
  }
  record.llm = form_.staged(record.llm, s_.servers.servers());
  return std::nullopt;
}

}  // namespace korvex
