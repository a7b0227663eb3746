/*
 * Builds the AI tab of the settings window and moves data between its widgets, one staged form,
 * the keyring callbacks and the background model listings. A user's edit writes the form first and
 * then, for fields others depend on, runs sync(), which repaints the widgets from the form under
 * signal blockers. Listings run on their own threads and answer on the main thread, where a
 * generation number drops stale ones. Apply takes two steps in order: stage() writes the typed key
 * and fills the record, and applied() brings the form back in step with the live connection.
 * Timers poll for changes made elsewhere.
 */
#include "UI/Settings/SettingsAITab.hpp"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "App/AIConnection/ChipConnectionName.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Route/CatalogGroups.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"
#include "UI/InputBar/InputAlerts.hpp"
#include "UI/Settings/ProviderGridDelegate.hpp"
#include "UI/Settings/SavedConnectionDeletion.hpp"
#include "UI/Settings/SettingsEscalation.hpp"
#include "UI/Settings/SettingsParts.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

constexpr int providerColumnWidth = 300;

// Strings cross between Qt and the form as UTF-8 through these two helpers, so a typed key or
// model id survives the round trip and can be compared with the form's copy as plain bytes.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// 50000 as "50,000".
std::string groupedCount(std::size_t n) {
  // A comma goes before digit i when the digits still to come, that one included, are a multiple
  // of three. For 50000 the size is 5, so i = 2 leaves 3 and gives "50,000". The i > 0 test keeps
  // 500 from becoming ",500".
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The colour is computed once from the label's palette at creation. Callers that want a warning
// set their own colour on the returned label afterwards.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

// A secret field differs only in its echo mode: text() still returns the real characters, so the
// handlers and sync() treat key fields like the others.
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
  // An empty result means the type has no title of its own (Ollama, or a string that does not
  // parse), and sync() then shows "Local model server". The switch has no default branch, so a
  // compiler can warn when a provider type is added without a title; the last return covers the
  // path after it.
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

// Comparing the optional with a value is false when the string did not parse, so an unknown
// provider gets no key panel. Azure and Bedrock are left out because their own panels take their
// credentials.
bool hasKeyPanel(const std::string& raw) {
  const auto type = LLMProviderFactory::parse(raw);
  return type == ProviderType::openAI || type == ProviderType::anthropic || type == ProviderType::openAICompatible;
}

}  // namespace

// Order matters here. buildGrid() sets gridColumn_, which the lines below extend; buildConfigure()
// makes the widgets sync() touches; the form is then hydrated from the stored record, and only
// after that does the first sync() paint it. Calling sync() any earlier would follow widget
// pointers that are not set yet.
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
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(buildConfigure());
  // Under the grid, but after the configure pane in the Tab order: Tab goes from a row to its panel.
  gridColumn_->addWidget(ViewStyle::separatorLine(this));
  setUpAI_ = new QPushButton("Set Up AI\u2026", this);
  auto* setUpRow = new QHBoxLayout;
  setUpRow->addWidget(setUpAI_);
  setUpRow->addStretch();
  gridColumn_->addLayout(setUpRow);
  gridColumn_->addWidget(caption("Re-run the guided setup wizard", this));
  connect(setUpAI_, &QPushButton::clicked, this, [this] {
    if (hooks_.openMainWindowFlow && hooks_.showOnboarding) hooks_.openMainWindowFlow(hooks_.showOnboarding);
  });
  row->addWidget(scroll, 1);
  column->addLayout(row, 1);

  form_.hydrate(s_.configuration.getConfiguration().llm, s_.servers.servers(), s_.readKey);
  hydrateAzureFieldsIfShown();
  // Adding, changing or removing a saved server elsewhere can alter the grid, the bound address
  // and the key notices, so the whole tab is repainted, not just the list.
  connect(&s_.servers, &CustomServerStore::serversChanged, this, [this] { sync(); });
  // A connection switched elsewhere (the status strip, a sheet) is followed
  // while the form is untouched; the configuration has no change signal.
  auto* follow = new QTimer(this);
  // The tick compares first and reloads only when the form really followed the live connection, so
  // an idle window does not start a listing twice a second. A form with edits is left alone by
  // syncWithLiveConnection(), and then only the escalation section is refreshed.
  connect(follow, &QTimer::timeout, this, [this] {
    if (form_.syncWithLiveConnection(s_.configuration.getConfiguration().llm, s_.servers.servers(), s_.readKey)) {
      hydrateAzureFieldsIfShown();
      sync();
      loadAvailableModels();
    }
    // Its note reads the stored record, which changes behind the window.
    escalation_->sync();
  });
  follow->start(500);
  sync();
  loadAvailableModels();
}

SettingsAITab::~SettingsAITab() {
  // The listings stop and end before the form they report to goes.
  for (auto& l : listings_) l.thread.request_stop();
  // Clearing joins each thread, which is why all of them were asked to stop in the loop before:
  // they wind down together instead of one after another. A lister that is slow to notice its stop
  // token delays this line, and so the closing of the tab. The sheet pointer deleted next may be
  // null, which delete accepts.
  listings_.clear();
  // The sheet edits state of this tab's own: it goes first.
  delete customSheetView_.data();
}

void SettingsAITab::placeInFocusChainAfter(QWidget* before) { SettingsParts::placeInFocusChainAfter(this, before); }

// The catalog is computed anew on each call from the presets and the saved servers, and returned
// by value. Hold the result in a local before keeping a pointer or reference into it; the next
// call gives a different vector.
std::vector<ConnectionEntry> SettingsAITab::entries() const {
  return ConnectionCatalog::entries(ConnectionPresets::all(), s_.servers.servers());
}

// Besides returning the column, this sets grid_ and gridColumn_. The list stays empty until
// syncGrid() fills it, so the handlers connected here can use mlxPanel_ although buildConfigure()
// creates it later.
QWidget* SettingsAITab::buildGrid() {
  auto* column = new QWidget(this);
  column->setFixedWidth(providerColumnWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new QListWidget(column);
  grid_->setAccessibleName("Connections");
  grid_->setMinimumHeight(360);
  // Rows are as wide as the column, so a saved server's remove button stays in view.
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setItemDelegate(new ProviderGridDelegate(grid_));
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->viewport()->setAutoFillBackground(false);
  layout->addWidget(grid_);
  gridColumn_ = layout;
  // Arrows and clicks choose a row alike; Return stays the window's Apply.
  connect(grid_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    // The item is null when the list loses its current row, and a section title has no flags at
    // all, so neither may select a connection. syncGrid() blocks the list's signals while it moves
    // the highlight, so what arrives here is a choice made in the list and not an echo of the
    // form.
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    const auto id = s(item->data(Qt::UserRole).toString());
    for (const auto& entry : entries())
      if (entry.id == id && entry.providerType == ProviderType::mlx) {
        // The engine is set up from its confirmation, not staged by the click.
        QTimer::singleShot(0, this, [this] {
          // Run from the event loop, after the list has finished changing its current row. The
          // click staged nothing, so the sync() afterwards puts the highlight back on the
          // connection the form really shows, unless the panel has changed the form meanwhile.
          mlxPanel_->askToDownload();
          sync();
        });
        return;
      }
    selectConnection(id);
  });
  // Saved servers' rows offer their removal, which asks first.
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = grid_->itemAt(at);
    // Saved servers carry ids that start with "custom:". Section titles have no id, which reads as
    // an empty string, so they and the built-in presets get no menu.
    if (!item || !s(item->data(Qt::UserRole).toString()).starts_with("custom:")) return;
    QMenu menu(grid_);
    const std::string id = s(item->data(Qt::UserRole).toString());
    QAction* remove = menu.addAction(QIcon::fromTheme("edit-delete"), "Remove connection");
    // The id is captured by value, not the item: exec() runs a nested event loop, in which a timer
    // or a store change may rebuild the rows and delete the item the menu was opened on.
    connect(remove, &QAction::triggered, this, [this, id] { requestConnectionRemoval(id); });
    menu.exec(grid_->viewport()->mapToGlobal(at));
  });
  auto* addServer = new QPushButton("New custom server\u2026", column);
  addServer->setFlat(true);
  addServer->setAccessibleName("New custom server\u2026");
  ViewStyle::setSymbolAndTitle(addServer, "plus.circle", "New custom server\u2026");
  layout->addWidget(addServer, 0, Qt::AlignLeft);
  layout->addWidget(caption("Your own OpenAI-compatible server", column));
  connect(addServer, &QPushButton::clicked, this, [this] { openCustomServerSheet(); });
  return column;
}

// Builds each provider's panel once, stacked in one column. None is created on demand: sync()
// shows the ones that fit the staged provider type and hides the rest. A new panel therefore needs
// both a place here and a visibility rule there.
QWidget* SettingsAITab::buildConfigure() {
  auto* pane = new QWidget(this);
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(16, 0, 0, 0);
  column->setSpacing(8);
  // Key notices of kinds without a key field of their own, and the tool install hint.
  topNotices_ = new QVBoxLayout;
  column->addLayout(topNotices_);
  cliHint_ = new QFrame(pane);
  cliHint_->setObjectName("cliInstallHint");
  cliHint_->setMaximumWidth(520);
  // The selector names the frame by its object name, so the tint and rounded corners do not spread
  // to the labels and buttons inside it.
  cliHint_->setStyleSheet("#cliInstallHint { background: rgba(255, 149, 0, 26); border-radius: 6px; }");
  auto* hint = new QVBoxLayout(cliHint_);
  cliHintTitle_ = new QLabel(cliHint_);
  cliHintTitle_->setWordWrap(true);
  ViewStyle::setTextColour(cliHintTitle_, WarningCaption::color(cliHintTitle_->palette()));
  hint->addWidget(cliHintTitle_);
  cliHintDetail_ = caption({}, cliHint_);
  hint->addWidget(cliHintDetail_);
  auto* hintButtons = new QHBoxLayout;
  cliHintSetUp_ = new QPushButton("Set Up AI\u2026", cliHint_);
  auto* dismiss = new QPushButton("Dismiss", cliHint_);
  hintButtons->addWidget(cliHintSetUp_);
  hintButtons->addWidget(dismiss);
  hintButtons->addStretch();
  hint->addLayout(hintButtons);
  column->addWidget(cliHint_);
  connect(dismiss, &QPushButton::clicked, this, [this] {
    form_.cliInstallHint.reset();
    sync();
  });
  connect(cliHintSetUp_, &QPushButton::clicked, this, [this] {
    if (hooks_.openMainWindowFlow && hooks_.showOnboarding) hooks_.openMainWindowFlow(hooks_.showOnboarding);
  });

  title_ = new QLabel(pane);
  title_->setFont(ViewStyle::headlineFont());
  column->addWidget(title_);
  cliPanel_ = new QWidget(pane);
  auto* cli = new QVBoxLayout(cliPanel_);
  cli->setContentsMargins(0, 0, 0, 0);
  cli->addWidget(caption("This provider runs your own subscription through its official CLI. There\u2019s nothing to "
                         "configure here; Korvex checks whether the CLI is signed in \u2014 click Check, or it runs "
                         "when you switch.",
                         cliPanel_));
  auto* signInRow = new QHBoxLayout;
  signIn_ = new QPushButton("Sign in / switch account", cliPanel_);
  signInRow->addWidget(signIn_);
  signInRow->addStretch();
  cli->addLayout(signInRow);
  signInCaption_ = caption({}, cliPanel_);
  signInCaption_->setFont(ViewStyle::captionFont(2));
  cli->addWidget(signInCaption_);
  column->addWidget(cliPanel_);
  connect(signIn_, &QPushButton::clicked, this, [this] {
    if (hooks_.openCLISignIn) hooks_.openCLISignIn(signInCommand(form_.providerTypeString));
  });
  unavailable_ = caption("This connection can\u2019t be set up in this window yet.", pane);
  column->addWidget(unavailable_);
  mlxPanel_ = new SettingsManagedEnginePanel(s_.managedEngine, pane);
  // The panel works on the form only through these four callbacks: two read the staged model and
  // address, one points the form at a running local engine, and one changes just the model.
  mlxPanel_->setForm({[this] { return form_.modelIdentifier; }, [this] { return form_.baseURL; },
                      [this](std::uint16_t port, const std::string& model) {
                        ++form_.loadModelsGeneration;
                        form_.providerTypeString = "mlx";
                        form_.modelIdentifier = model;
                        form_.baseURL = "http://127.0.0.1:" + std::to_string(port) + "/v1";
                        form_.activeCustomServerID.reset();
                        form_.activeCustomRequiresKey = false;
                        form_.activePresetID.reset();
                        form_.keyField = SettingsKeyField::empty();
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
  // The panel shares azure_ with this tab, so fields hydrated here appear at its next sync(). Its
  // two callbacks ask for a repaint and for the save.
  azurePanel_ = new SettingsAzurePanel(
      azure_, s_.servers, [this] { sync(); }, [this] { saveAzureServer(); }, pane);
  // For Azure the deployment name stands where other providers have a model id. The ordinary model
  // picker is hidden for this type, so the panel has to stage the value itself.
  azurePanel_->onDeploymentEdited = [this](const std::string& deployment) { form_.modelIdentifier = deployment; };
  azurePanel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  column->addWidget(azurePanel_);
  // Panels keep their full height; the pane scrolls instead of squeezing them.
  for (QWidget* panel : {static_cast<QWidget*>(keyPanel_), static_cast<QWidget*>(bedrockPanel_), bedrockKeys_,
                         bedrockProfile_, addressRow_})
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  modelLabel_ = caption("Model", pane);
  column->addWidget(modelLabel_);
  auto* modelRow = new QHBoxLayout;
  model_ = new QComboBox(pane);
  model_->setEditable(true);
  model_->setInsertPolicy(QComboBox::NoInsert);  // a typed id is the model, not a new row
  model_->setAccessibleName("Model");
  modelRow->addWidget(model_, 1);
  reloadModels_ = new QPushButton("Reload", pane);
  reloadModels_->setAccessibleName("Reload models");
  modelRow->addWidget(reloadModels_);
  column->addLayout(modelRow);
  modelsCut_ = caption({}, pane);
  modelsCut_->setWordWrap(true);
  modelsCut_->setAccessibleName("Models listed");
  column->addWidget(modelsCut_);
  noModels_ = new QWidget(pane);
  auto* noModels = new QHBoxLayout(noModels_);
  noModels->setContentsMargins(0, 0, 0, 0);
  modelsCaption_ = caption({}, noModels_);
  ViewStyle::setTextColour(modelsCaption_, WarningCaption::color(modelsCaption_->palette()));
  noModels->addWidget(modelsCaption_, 1);
  auto* retry = new QPushButton("Retry", noModels_);
  retry->setAccessibleName("Retry listing models");
  noModels->addWidget(retry);
  column->addWidget(noModels_);
  connect(retry, &QPushButton::clicked, this, [this] { loadAvailableModels(); });
  // This signal also fires for changes made by code. Without the blocker in sync(), clearing and
  // refilling the picker would write an empty or unrelated model id into the form.
  connect(model_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { form_.modelIdentifier = s(text); });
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
  checkFix_ = new QPushButton(check_);
  checkRow->addWidget(checkFix_);
  checkColumn->addLayout(checkRow);
  checkHint_ = caption({}, check_);
  checkColumn->addWidget(checkHint_);
  checkFootnote_ = caption({}, check_);
  checkFootnote_->setFont(ViewStyle::captionFont(2));
  checkColumn->addWidget(checkFootnote_);
  column->addWidget(check_);
  connect(checkButton_, &QPushButton::clicked, this, [this] {
    // One button starts and cancels, by the state syncCheck() last computed. In the applyFirst
    // state the button is disabled and neither branch would run. The syncCheck() at the end
    // updates the label at once, without waiting for the next poll.
    if (checkState_ == SettingsAIForm::CheckRowState::checking) {
      if (s_.cancelCheck) s_.cancelCheck();
    } else if (checkState_ == SettingsAIForm::CheckRowState::ready && s_.requestCheck) {
      s_.requestCheck();
    }
    syncCheck();
  });
  connect(checkFix_, &QPushButton::clicked, this, [this] {
    // fix_ is what syncCheck() last put on the button. The provider type is read from the stored
    // configuration, not from the form, because the check is about the live connection; a type
    // that does not parse counts as Ollama. These hook conditions match the ones that enable the
    // button in syncCheck(), so change both together.
    if (!fix_) return;
    const auto type =
        LLMProviderFactory::parse(s_.configuration.getConfiguration().llm.providerType).value_or(ProviderType::ollama);
    using Fix = AIReadinessPresentation::Fix;
    if (*fix_ == Fix::review && hooks_.openMainWindowFlow && hooks_.reviewCloudConsent)
      hooks_.openMainWindowFlow(hooks_.reviewCloudConsent);
    else if (*fix_ == Fix::signIn && hooks_.openCLISignIn &&
             (type == ProviderType::claudeCodeCLI || type == ProviderType::codexCLI))
      hooks_.openCLISignIn(signInCommand(LLMProviderFactory::toString(type)));  // Settings stays open
    else if (*fix_ == Fix::setUpAI && hooks_.openMainWindowFlow && hooks_.openAISetup)
      hooks_.openMainWindowFlow([open = hooks_.openAISetup, type] { open(type); });
  });
  if (s_.readiness) {
    // The readiness state has no signal of its own to follow.
    auto* poll = new QTimer(this);
    // Each refresh reads the readiness, the configuration and the servers, so it is skipped while
    // another tab is shown. The label may then be out of date until the first tick, at most about
    // half a second, after the tab comes back.
    connect(poll, &QTimer::timeout, this, [this] {
      if (isVisible()) syncCheck();
    });
    poll->start(500);
  }

  escalation_ = new SettingsEscalationSection({s_.configuration, s_.servers, s_.readKey, s_.storeEscalationDesignation},
                                              pane);
  column->addWidget(escalation_);

  column->addWidget(ViewStyle::separatorLine(pane));
  auto* header = new QLabel("System Prompt", pane);
  header->setFont(ViewStyle::headlineFont());
  column->addWidget(header);
  prompt_ = new QPlainTextEdit(pane);
  prompt_->setAccessibleName("System Prompt");
  prompt_->setFont(ViewStyle::monospacedCaption());
  prompt_->setMinimumHeight(150);
  prompt_->setMaximumHeight(300);
  // Tab leaves the editor instead of typing a tab character; otherwise keyboard users could not
  // get past it to the controls below.
  prompt_->setTabChangesFocus(true);
  column->addWidget(prompt_);
  // The form follows each change, with no sync(), because no other widget depends on the prompt.
  // sync() blocks this signal when it sets the text itself.
  connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { form_.systemPrompt = s(prompt_->toPlainText()); });
  auto* resetRow = new QHBoxLayout;
  resetRow->addStretch();
  auto* resetPrompt = new QPushButton("Reset to Default", pane);
  resetPrompt->setAccessibleName("Reset the system prompt to its default");
  resetRow->addWidget(resetPrompt);
  column->addLayout(resetRow);
  connect(resetPrompt, &QPushButton::clicked, this, [this] {
    // Only the staged prompt changes. The stored one stays until Apply, so closing without
    // applying keeps the old text.
    form_.systemPrompt = LLMConfiguration::defaultSystemPrompt();
    sync();
  });
  column->addStretch();
  return pane;
}

// One panel serves OpenAI, Anthropic and OpenAI-compatible connections; sync() shows the address
// row for the last of these alone. The line edits listen to textEdited, which fires for typing but
// not for setText(), so a repaint from the form is never mistaken for a typed key or address.
QGroupBox* SettingsAITab::buildKeyPanel() {
  auto* box = new QGroupBox(this);
  box->setFlat(true);
  auto* column = new QVBoxLayout(box);
  keyLabel_ = caption("API key (stored in your keyring)", box);
  column->addWidget(keyLabel_);
  key_ = line("API Key", "API key (stored in your keyring)", box, true);
  column->addWidget(key_);
  keyRefused_ = caption(SettingsAIForm::plainHTTPKeyRefusal, box);
  ViewStyle::setTextColour(keyRefused_, ViewStyle::warning(keyRefused_->palette()));
  column->addWidget(keyRefused_);
  keyUnreadable_ = caption(ViewStyle::symbolGlyph("exclamationmark.triangle") +
                               " The API key couldn\u2019t be read from your keyring, so it isn\u2019t shown. Apply "
                               "leaves it as it is unless you type a new one.",
                           box);
  ViewStyle::setTextColour(keyUnreadable_, WarningCaption::color(keyUnreadable_->palette()));
  column->addWidget(keyUnreadable_);
  keyNotices_ = new QVBoxLayout;
  column->addLayout(keyNotices_);

  addressRow_ = new QWidget(box);
  auto* addressColumn = new QVBoxLayout(addressRow_);
  addressColumn->setContentsMargins(0, 0, 0, 0);
  preset_ = new QComboBox(addressRow_);
  preset_->setAccessibleName("Preset");
  // "Custom" has to stay the first row: sync() looks up the form's preset and falls back to index
  // 0 when it is not found.
  preset_->addItem("Custom", "custom");
  for (const auto& row : BYOKPresets::all()) preset_->addItem(q(row.displayName), q(row.id));
  addRow(addressColumn, "Preset", preset_, addressRow_);
  address_ = line("Base URL", "https://api.example.com/v1", addressRow_);
  address_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  addRow(addressColumn, "Base URL (e.g. https://openrouter.ai/api/v1)", address_, addressRow_);
  boundCaption_ = caption({}, addressRow_);
  addressColumn->addWidget(boundCaption_);
  changeAddress_ = new QPushButton("Change address\u2026", addressRow_);
  changeAddress_->setAccessibleName("Change address\u2026");
  addressColumn->addWidget(changeAddress_, 0, Qt::AlignLeft);
  column->addWidget(addressRow_);
  connect(changeAddress_, &QPushButton::clicked, this, [this] {
    // The bound server is looked up again at the click rather than remembered from the last
    // sync(), so the sheet opens with the server's present fields, and does not open if the server
    // is gone.
    const auto row = NamedServerAddress::boundRow(form_.activeCustomServerID, form_.baseURL, s_.servers.servers());
    if (row && row->server) openChangeAddressSheet(*row->server);
  });
  auto* saveRow = new QHBoxLayout;
  saveKey_ = new QPushButton("Save key && load models", box);  // "&&": a lone "&" marks a mnemonic
  saveKey_->setAccessibleName("Save key & load models");
  saveRow->addWidget(saveKey_);
  saveRow->addStretch();
  column->addLayout(saveRow);
  // Each keystroke is staged, but the listing waits for editingFinished. Otherwise typing an
  // address of 30 characters would ask 30 half-written addresses for their models.
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.userEditedBaseURL(s(text), s_.servers.servers(), s_.readKey);
    sync();
  });
  connect(address_, &QLineEdit::editingFinished, this, [this] { loadAvailableModels(); });
  // activated fires for the user's picks and not for setCurrentIndex(), so sync() can set the
  // preset freely. The listing is reloaded here only when the pick selected another connection.
  connect(preset_, &QComboBox::activated, this, [this](int index) {
    const bool selected = form_.userPickedPreset(s(preset_->itemData(index).toString()), s_.servers.servers(),
                                                 s_.readKey, s_.configuration.getConfiguration().llm);
    sync();
    if (selected) loadAvailableModels();
  });
  // Staging the text is enough to enable the save button and show the plain-http warning through
  // sync(). The keyring is not touched until "Save key & load models" or Apply.
  connect(key_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.userTypedKey(s(text));
    sync();
  });
  connect(key_, &QLineEdit::editingFinished, this, [this] { loadAvailableModels(); });
  connect(saveKey_, &QPushButton::clicked, this, [this] { saveKeyAndReload(); });
  return box;
}

// These fields describe a saved server being made or replaced, so they have their own button: Add
// Connection writes the server and its keys at once. The keys part and the profile part take
// turns, by the credential mode.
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
  // The order is relied on: index 0 means a profile and index 1 pasted keys, both in the handler
  // below and in sync(). A third mode needs a change in all three places.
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
  bedrockNotices_ = new QVBoxLayout;
  column->addLayout(bedrockNotices_);

  // Takes a pointer to the form's member, so one handler serves six text fields. The inner lambda
  // copies that pointer and therefore outlives this local helper. Syncing on each keystroke keeps
  // the address line, the validation reason and the Add Connection button up to date.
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
  connect(bedrockModel_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.bedrockModel = s(text);
    form_.modelIdentifier = s(text);
    sync();
  });
  connect(bedrockMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // This signal fires for setCurrentIndex() as well, and sync() sets the index. The blocker
    // there keeps the two from calling each other.
    form_.bedrockMode = index == 1 ? BedrockCredentialMode::staticKeys : BedrockCredentialMode::profile;
    sync();
  });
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
  // Filling the list and moving its highlight both change the current item. Unblocked, that would
  // run the row handler and select a connection from inside a repaint.
  const QSignalBlocker block(grid_);
  std::vector<std::string> ids;
  ids.reserve(all.size());
  for (const auto& entry : all) ids.push_back(entry.id);
  // Rows are rebuilt only when the catalog changed, never under a click.
  if (ids != gridIDs_) {
    gridIDs_ = ids;
    grid_->clear();
    const auto servers = s_.servers.servers();
    for (const auto& group : ProviderCatalogGroups::groups(all)) {
      // The section's title: shown, never chosen.
      auto* title = new QListWidgetItem(q(group.title), grid_);
      title->setData(ProviderGridDelegate::sectionTitleRole, true);
      title->setFlags(Qt::NoItemFlags);
      title->setData(Qt::AccessibleTextRole, q(group.title));
      for (const auto& entry : group.entries) {
        auto* item = new QListWidgetItem(q(entry.displayName), grid_);
        item->setData(Qt::UserRole, q(entry.id));
        if (auto subtitle = ConnectionRowCopy::subtitle(entry, servers))
          item->setData(ProviderGridDelegate::subtitleRole, q(*subtitle));
        item->setToolTip(q(entry.displayName));
        item->setData(Qt::AccessibleTextRole, q(entry.displayName));
        // The managed engine is set up in its panel, which needs an engine to manage.
        if (entry.providerType == ProviderType::mlx && !mlxPanel_->available()) {
          item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
          item->setToolTip("Not available in this window yet.");
        } else if (entry.providerType == ProviderType::mlx) {
          // Two separate reasons disable the engine's row: the panel has no engine to manage
          // (handled above), or this computer's availability check gives a reason, which becomes
          // the tooltip. A disabled row is also ignored by the row handler.
          if (auto reason = MLXAvailability::unavailableReason()) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setToolTip(q(*reason));
          }
        }
        if (entry.isRemovable()) {
          // The role tells the delegate that the row is removable; the button itself is a real
          // widget laid over the row. The list takes ownership of it, so grid_->clear() removes it
          // together with its item.
          item->setData(ProviderGridDelegate::removableRole, true);
          // Over the row's top-right corner; the rest of the row still takes clicks.
          auto* corner = new QWidget;
          auto* cornerRow = new QHBoxLayout(corner);
          cornerRow->setContentsMargins(0, 2, 4, 0);
          cornerRow->addStretch();
          auto* trash = new QToolButton(corner);
          trash->setAutoRaise(true);
          ViewStyle::setSymbol(trash, "trash");
          trash->setToolTip("Remove this connection (asks first)");
          trash->setAccessibleName(q("Remove connection " + entry.displayName));
          cornerRow->addWidget(trash, 0, Qt::AlignTop);
          grid_->setItemWidget(item, corner);
          connect(trash, &QToolButton::clicked, this, [this, id = entry.id] { requestConnectionRemoval(id); });
        }
      }
    }
  }
  // The highlight follows the form, not the last click: after a click that staged nothing it
  // returns to the staged connection. With no matching entry the row is set to -1 and nothing is
  // highlighted.
  for (int row = 0; row < grid_->count(); ++row) {
    if (selected && s(grid_->item(row)->data(Qt::UserRole).toString()) == selected->id) {
      grid_->setCurrentRow(row);
      return;
    }
  }
  grid_->setCurrentRow(-1);
}

void SettingsAITab::addConfigurePanel(QWidget* panel, std::function<void()> onSync) {
  // Finds the configure column through the check box's parent, so buildConfigure() must have run.
  // The panel goes directly under the check box, which means a panel added later lands above those
  // added earlier. An empty callback is kept in the list too.
  auto* column = static_cast<QVBoxLayout*>(check_->parentWidget()->layout());
  column->insertWidget(column->indexOf(check_) + 1, panel);
  panelSyncs_.push_back(std::move(onSync));
  if (panelSyncs_.back()) panelSyncs_.back()();
}

// Prefers the grid entry's name, then the provider type's display name, and last the raw string,
// so even a type this build does not know yields some text.
std::string SettingsAITab::stagedConnectionName() const {
  if (const auto selected = form_.selectedEntry(entries())) return selected->displayName;
  const auto type = LLMProviderFactory::parse(form_.providerTypeString);
  return type ? std::string(LLMProviderFactory::displayName(*type)) : form_.providerTypeString;
}

// Paints the form into the widgets and may be called at any time and repeatedly, since it stages
// no edits itself. Handlers change the form first and then call this. It runs on each keystroke in
// several fields, so slow work such as refilling the model picker is guarded by a comparison with
// what is already shown.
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
  unavailable_->setVisible(type == ProviderType::mlx && !mlxPanel_->available());
  mlxPanel_->sync(type == ProviderType::mlx && mlxPanel_->available());
  keyPanel_->setVisible(keyed);
  bedrockPanel_->setVisible(bedrock);
  azurePanel_->setVisible(azure);
  if (azure) azurePanel_->sync();
  modelLabel_->setVisible(!bedrock && !azure);
  model_->setVisible(!bedrock && !azure);
  reloadModels_->setVisible(!bedrock && !azure);
  noModels_->setVisible(!bedrock && !azure && form_.modelsUnavailable);
  // A list cut to what the picker holds says so; an id past it can still be typed.
  const bool cut = !bedrock && !azure && form_.modelsCutFrom && !form_.availableModels.empty();
  const std::string cutText = cut ? "Showing " + groupedCount(form_.availableModels.size()) + " of the " +
                                        groupedCount(*form_.modelsCutFrom) +
                                        " models the server listed \u2014 type a model id to use another."
                                  : std::string();
  modelsCut_->setText(q(cutText));
  modelsCut_->setVisible(cut);
  // Logged when the sentence changes, not on each sync(), which would repeat it for every typed
  // character. Clearing the cut also changes the stored text, so the same cut is logged again if
  // it comes back later.
  if (cutText != modelsCutShown_) {
    modelsCutShown_ = cutText;
    if (cut) Log("SettingsAITab").info("Model picker: " + cutText);
  }
  modelsCaption_->setText(keyed ? (type == ProviderType::openAICompatible
                                       ? "No models \u2014 check your API key and base URL."
                                       : "No models \u2014 check your API key.")
                                : "Couldn\u2019t list models \u2014 type a model id.");
  // The tool's sign-in, and the install hint of a tool picked while missing.
  const std::string command = signInCommand(form_.providerTypeString);
  signIn_->setEnabled(static_cast<bool>(hooks_.openCLISignIn));
  signInCaption_->setText(q("Opens a new tab and runs " + command +
                            " \u2014 finish the sign-in in your browser, then come back. Not signed in yet? Start "
                            "here."));
  if (form_.cliInstallHint) {
    const bool claude = *form_.cliInstallHint == ProviderType::claudeCodeCLI;
    const std::string tool = claude ? "Claude Code" : "Codex";
    const std::string name = claude ? "Claude Code (your subscription)" : "Codex (your subscription)";
    cliHintTitle_->setText(ViewStyle::symbolGlyph("terminal") + " " +
                           q(name + " needs the " + tool + " CLI on your computer."));
    cliHintDetail_->setText(q("Install the " + tool +
                              " command-line tool and sign in to your subscription, then select it here \u2014 no "
                              "API key, no extra cost."));
  }
  cliHint_->setVisible(form_.cliInstallHint.has_value());
  cliHintSetUp_->setEnabled(hooks_.openMainWindowFlow && hooks_.showOnboarding);
  setUpAI_->setEnabled(hooks_.openMainWindowFlow && hooks_.showOnboarding);
  // A lost-key notice goes once the form shows another key slot.
  if (hooks_.footerWarning && hooks_.setFooterWarning) {
    // The footer belongs to the whole window, so it is read, passed through the form and written
    // back only if the form wants it changed. An unrelated warning is kept. Without footer hooks
    // formShows() is still called, so that the form's own lost-key notice is dropped when the slot
    // changes.
    const auto warning = hooks_.footerWarning();
    if (const auto kept = form_.formShows(warning); kept != warning) hooks_.setFooterWarning(kept);
  } else {
    form_.formShows(std::nullopt);
  }
  // All three areas are filled on each pass. Each one empties itself first and then adds rows only
  // if it is the place for the staged provider type, so a notice moves with the type and does not
  // stay behind.
  fillNotices(keyNotices_, SettingsKeyNotice::Placement::keyField);
  fillNotices(topNotices_, SettingsKeyNotice::Placement::top);
  fillNotices(bedrockNotices_, SettingsKeyNotice::Placement::bedrock);
  {
    // The blockers matter most for the model picker and the prompt, whose signals fire for changes
    // made by code and would write half-finished widget state back to the form. They end with this
    // block, before the panels further down are synced.
    const QSignalBlocker b1(address_), b2(key_), b3(model_), b4(prompt_), b5(preset_);
    // A connection bound to a saved server shows that server's address, greyed out and read-only;
    // it can be changed only through the Change address sheet. An unbound one shows the form's own
    // address for free editing.
    const auto bound = NamedServerAddress::boundRow(form_.activeCustomServerID, form_.baseURL, s_.servers.servers());
    address_->setText(q(bound ? bound->address : form_.baseURL));
    address_->setReadOnly(bound.has_value());
    address_->setEnabled(!bound);
    boundCaption_->setText(bound ? q(bound->caption) : QString());
    boundCaption_->setVisible(bound.has_value());
    changeAddress_->setVisible(bound && bound->server);
    addressRow_->setVisible(type == ProviderType::openAICompatible);
    // findData() gives -1 for a preset that is not in the list; max() turns that into 0, the
    // "Custom" row.
    preset_->setCurrentIndex(std::max(0, preset_->findData(q(form_.byokPresetID))));
    const std::string prompt = apiKeyPrompt();
    keyLabel_->setText(q(prompt));
    key_->setPlaceholderText(q(prompt));
    // Warns as soon as there is key text and the address is plain http to another machine. An
    // https address, or plain http to this computer, shows nothing.
    keyRefused_->setVisible(!form_.keyField.text.empty() && !SettingsAIForm::keyMayTravel(form_.baseURL));
    keyUnreadable_->setVisible(form_.keyField.loaded == SettingsAIForm::KeyLoaded::unreadable &&
                               text::trimmed(form_.keyField.text).empty());
    saveKey_->setEnabled(!text::trimmed(form_.keyField.text).empty());
    // Set only when it differs. setText() moves the cursor to the end, so writing the same text
    // back would throw the user out of the middle of a key being corrected.
    if (s(key_->text()) != form_.keyField.text) key_->setText(q(form_.keyField.text));
    // Refilled only when its rows change: a list of thousands is slow to
    // rebuild on every keystroke in the key field.
    const bool savedRow = !form_.modelIdentifier.empty() &&
                          std::find(form_.availableModels.begin(), form_.availableModels.end(),
                                    form_.modelIdentifier) == form_.availableModels.end();
    const std::optional<std::string> saved = savedRow ? std::optional(form_.modelIdentifier) : std::nullopt;
    if (form_.availableModels != modelRows_ || saved != savedModelRow_) {
      modelRows_ = form_.availableModels;
      savedModelRow_ = saved;
      model_->clear();
      for (const auto& m : form_.availableModels) model_->addItem(q(m));
      if (saved) model_->addItem(q(*saved + " (saved)"), q(*saved));
    }
    // Must come after the refill: clear() empties the edit text, and the first row added to an
    // empty combo box becomes current, which would show the first listed model instead of the
    // staged one.
    model_->setEditText(q(form_.modelIdentifier));
    // setPlainText() resets the cursor and the undo history, so it runs only when the form holds
    // another text, as after a reset or a reload.
    if (s(prompt_->toPlainText()) != form_.systemPrompt) prompt_->setPlainText(q(form_.systemPrompt));
  }
  syncCheck();
  // Added panels are synced before the early return below, so they follow the form for each
  // provider type and not only for Bedrock.
  for (const auto& panelSync : panelSyncs_) panelSync();
  if (!bedrock) return;
  // The mode box is why these are needed: its index signal also fires for changes made here and
  // would call sync() again from inside itself.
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
  // Shows the address the region leads to while it is typed; with no region the pattern is shown
  // with a "<region>" placeholder.
  bedrockAddress_->setText(form_.bedrockRegion.empty() ? q(BedrockRequest::runtimeBaseURL("<region>"))
                                                       : q(BedrockRequest::runtimeBaseURL(form_.bedrockRegion)));
  const bool keys = form_.bedrockMode == BedrockCredentialMode::staticKeys;
  bedrockMode_->setCurrentIndex(keys ? 1 : 0);
  bedrockKeys_->setVisible(keys);
  bedrockProfile_->setVisible(!keys);
  // Any one of the three fields counts as pasted, blanks aside. The caption then warns that Apply
  // will not store them. With nothing pasted it speaks instead of keys already saved for this
  // server, or is hidden.
  const bool pasted = !text::trimmed(form_.bedrockAccessKeyID).empty() || !text::trimmed(form_.bedrockSecret).empty() ||
                      !text::trimmed(form_.bedrockSessionToken).empty();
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
  // Rebuilt on each pass with a dash in row 0. A model typed by hand that is not listed gives -1
  // from findText(), so the box falls back to the dash, while the text field above keeps the id.
  bedrockPick_->clear();
  bedrockPick_->addItem("\u2014");
  for (const auto& m : form_.bedrockModels) bedrockPick_->addItem(q(m));
  const int picked = bedrockPick_->findText(q(form_.bedrockModel));
  bedrockPick_->setCurrentIndex(picked > 0 ? picked : 0);
  bedrockPickLabel_->setVisible(!form_.bedrockModels.empty());
  bedrockPick_->setVisible(!form_.bedrockModels.empty());
  bedrockModelsCaption_->setText(form_.bedrockModels.empty()
                                     ? "Couldn't list models \u2014 type a model or inference-profile id."
                                     : "Inference-profile ids (us.anthropic.claude-\u2026) aren't in the list \u2014 "
                                       "type them here.");
  // The same reason disables the button and is printed under it, so a disabled Add Connection
  // button comes with its explanation.
  const auto reason = form_.bedrockValidationReason(s_.servers);
  bedrockAdd_->setEnabled(!reason);
  bedrockReason_->setText(reason ? ViewStyle::symbolGlyph("exclamationmark.triangle") + " " + q(*reason) : QString());
  bedrockReason_->setVisible(reason.has_value());
  bedrockError_->setText(form_.bedrockSaveError ? ViewStyle::symbolGlyph("exclamationmark.triangle.fill") + " " +
                                                      q(*form_.bedrockSaveError)
                                                : QString());
  bedrockError_->setVisible(form_.bedrockSaveError.has_value());
}

// Describes the live connection, not the form: name, type and readiness come from the stored
// configuration. The form enters through checkRowState(), which asks for Apply first when the two
// differ, and through the choice of fix button. Reading it changes nothing staged, so the poll
// timer can call it freely.
void SettingsAITab::syncCheck() {
  check_->setVisible(static_cast<bool>(s_.readiness));
  if (!s_.readiness) return;
  const AIReadiness readiness = s_.readiness();
  const LLMConfiguration live = s_.configuration.getConfiguration().llm;
  const auto servers = s_.servers.servers();
  const auto type = LLMProviderFactory::parse(live.providerType).value_or(ProviderType::ollama);
  // Without a route status callback the row is worded as if no AI were set up, rather than leaving
  // the status undefined.
  const AIRouteStatus status = s_.routeStatus ? s_.routeStatus()
                                              : AIRouteStatus{AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}};
  const std::string name = ChipConnectionName::name(live, servers, ConnectionPresets::all());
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
  checkSentence_->setText(
      q(AIReadinessPresentation::copy(readiness, name, type, LocalDestination::isLocal(type, live.baseURL),
                                      std::chrono::system_clock::now(), status, true)));
  const bool checking = checkState_ == SettingsAIForm::CheckRowState::checking;
  checkButton_->setText(checking ? "Cancel" : "Check");
  // While a check runs the button stays enabled, because it is then the Cancel button; only
  // unapplied changes disable it.
  checkButton_->setEnabled(checkState_ != SettingsAIForm::CheckRowState::applyFirst);
  const auto formType = LLMProviderFactory::parse(form_.providerTypeString);
  // Takes the live type for the fix but the form's type for the last argument: when the form shows
  // a command-line provider, its panel already has a sign-in button, and a second one here is left
  // out.
  fix_ = ConnectionCheckPresentation::fixButton(
      readiness, type, formType == ProviderType::claudeCodeCLI || formType == ProviderType::codexCLI);
  using Fix = AIReadinessPresentation::Fix;
  checkFix_->setVisible(fix_.has_value());
  if (fix_) {
    checkFix_->setText(*fix_ == Fix::review   ? "Review\u2026"
                       : *fix_ == Fix::signIn ? "Sign in / switch account"
                                              : "Set Up AI\u2026");
    checkFix_->setEnabled(*fix_ == Fix::review   ? hooks_.openMainWindowFlow && hooks_.reviewCloudConsent
                          : *fix_ == Fix::signIn ? static_cast<bool>(hooks_.openCLISignIn)
                                                 : hooks_.openMainWindowFlow && hooks_.openAISetup);
  }
  QString hint;
  // Hints exist for three kinds of failure. Other failures, and states that are not failures,
  // leave the hint empty and its label hidden.
  if (const auto* failed = std::get_if<AIReadiness::Failed>(&readiness.value)) {
    if (failed->failure.kind == ReadinessFailure::Kind::cliMissing) hint = "Install it, then click Check.";
    if (failed->failure.kind == ReadinessFailure::Kind::cliTooOld) hint = "Run it, then click Check.";
    if (failed->failure.kind == ReadinessFailure::Kind::keyRejected) hint = "Check the key above.";
  }
  checkHint_->setText(hint);
  checkHint_->setVisible(!hint.isEmpty());
  checkFootnote_->setText(
      checkState_ == SettingsAIForm::CheckRowState::applyFirst
          ? QString("Apply your changes, then check.")
          : q("Check sends one short message (\u201cReply with the single word OK.\u201d) to " + name + "."));
}

// Refreshes the engine panel alone, by the same condition as in sync(). It is much cheaper than a
// full repaint and leaves the form as it is.
void SettingsAITab::managedEngineChanged() {
  mlxPanel_->sync(LLMProviderFactory::parse(form_.providerTypeString) == ProviderType::mlx && mlxPanel_->available());
}

// The grid's rows and the "Use saved address" button both come through here. An id that matches no
// entry, such as one of a server removed meanwhile, does nothing.
void SettingsAITab::selectConnection(const std::string& entryID) {
  for (const auto& entry : entries()) {
    if (entry.id != entryID) continue;
    // The selection and the hydrated server id are read before form_.selectConnection() changes
    // them; the two Azure conditions below compare the state before the click with the entry
    // clicked.
    const auto before = form_.selectedEntry(entries());
    const bool wasSelected = before && before->id == entry.id;
    const auto hydratedBefore = form_.hydratedActiveServerID;
    const std::vector<ProviderType> tools = hooks_.installedCLITools ? hooks_.installedCLITools()
                                                                     : std::vector<ProviderType>{};
    // A null tool list means "not known" and counts every tool as installed, whereas an empty list
    // means none is. That is why the pointer depends on the hook being set and not on the list
    // having entries.
    const bool reload = form_.selectConnection(entry, s_.servers.servers(), s_.readKey,
                                               hooks_.installedCLITools ? &tools : nullptr,
                                               s_.configuration.getConfiguration().llm);
    // The Azure panel starts empty for a new connection and from the saved one otherwise.
    if (entry.providerType == ProviderType::azureOpenAI && entry.presetID() && !wasSelected) azure_.reset();
    // A saved Azure server's fields are loaded unless that server was already selected and already
    // loaded. Clicking its row a second time therefore keeps what was typed in the panel, while
    // coming from another connection fills it afresh.
    if (const auto* custom = std::get_if<ConnectionEntry::Custom>(&entry.source);
        custom && entry.adapter == ConnectionAdapter::azure && !(wasSelected && hydratedBefore == custom->id))
      hydrateAzureFieldsIfShown();
    sync();
    if (reload) loadAvailableModels();
    return;
  }
}

void SettingsAITab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the tab lets a discarded key go unsaid; a notice about the key shown stays.
  if (form_.discardNotice) {
    form_.discardNotice.reset();
    sync();
  }
}

// Resets the staged form only; the stored record keeps its values until Apply. The listing is
// restarted because the default connection has other models.
void SettingsAITab::resetToDefaults() {
  form_.resetToDefaults();
  sync();
  loadAvailableModels();
}

// Filters the general advice down to what this window lacks. Sign-in is dropped when the form
// already shows its own button, and setup is dropped for the managed engine. For example, a
// signed-out Codex connection gets the button while the form shows OpenAI, but not while it shows
// Codex.
std::optional<AIReadinessPresentation::Fix> ConnectionCheckPresentation::fixButton(const AIReadiness& readiness,
                                                                                   ProviderType providerType,
                                                                                   bool formShowsSignIn) {
  using Fix = AIReadinessPresentation::Fix;
  const auto fix = AIReadinessPresentation::fix(readiness);
  if (fix == Fix::review) return fix;
  if (fix == Fix::signIn) return formShowsSignIn ? std::nullopt : fix;
  if (fix == Fix::setUpAI) return providerType == ProviderType::mlx ? std::nullopt : fix;
  // Checking and cancelling are the check button's; settings and the model are on screen already.
  return std::nullopt;
}

// Any type other than "codex_cli" yields the Claude command. sync() builds the caption for all
// types, but the panel that shows it is visible for the two command-line providers only, and the
// fix button checks the type first.
std::string SettingsAITab::signInCommand(const std::string& providerType) {
  return providerType == "codex_cli" ? "codex login" : "claude /login";
}

// Gives the chosen preset's key hint as an example. A preset id with no matching row, and the
// other provider types, get the general text.
std::string SettingsAITab::apiKeyPrompt() const {
  if (form_.providerTypeString == "openai_compatible")
    for (const auto& row : BYOKPresets::all())
      if (row.id == form_.byokPresetID) return "API key (e.g. " + row.keyHint + ")";
  return "API key (stored in your keyring)";
}

// Several buttons are enabled only if their hook is set, so the tab is repainted as soon as the
// hooks arrive. Until then those buttons are disabled or their handlers do nothing.
void SettingsAITab::setHooks(Hooks hooks) {
  hooks_ = std::move(hooks);
  sync();
}

void SettingsAITab::fillNotices(QVBoxLayout* area, SettingsKeyNotice::Placement placement) {
  // Rows are made anew; their buttons may be the sender being handled.
  while (QLayoutItem* item = area->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once, deleted later: the row may hold the button whose click led to this call,
      // and deleting it directly would destroy the sender while its signal is still running.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Comes after the clearing on purpose. An area that is not the place for the current type must
  // still lose its old rows.
  if (SettingsKeyNotice::placement(form_.providerTypeString) != placement) return;
  const auto servers = s_.servers.servers();
  for (const auto* notice : {&form_.keyNotice, &form_.discardNotice}) {
    if (!*notice) continue;
    // Stays null when the notice names no server or the server is no longer saved. The notice is
    // then shown without the "Use saved address" button.
    const CustomServer* server = nullptr;
    if (const auto id = (*notice)->serverID())
      for (const auto& candidate : servers)
        if (candidate.id == *id) {
          server = &candidate;
          break;
        }
    const bool leaves = server && SettingsAIForm::leavesSavedAddress(server, form_.baseURL);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = caption(ViewStyle::symbolGlyph("exclamationmark.triangle") + " " +
                              q((*notice)->text(leaves, server && server->adapter == ConnectionAdapter::azure)),
                          row);
    ViewStyle::setTextColour(label, WarningCaption::color(label->palette()));
    label->setAccessibleName("Key notice");
    line->addWidget(label, 1);
    if (leaves) {
      auto* use = new QPushButton("Use saved address", row);
      // The button keeps the entry's id as text, because `server` points into this call's own copy
      // of the list, which is gone by the time of a click.
      const std::string entryID = "custom:" + server->id.toString();
      connect(use, &QPushButton::clicked, this, [this, entryID] { selectConnection(entryID); });
      line->addWidget(use);
    }
    area->addWidget(row);
  }
}

// The message is stored together with the key slot it concerns, route and provider type, so that
// formShows() can tell later whether the form still shows that slot and withdraw the warning if
// not.
void SettingsAITab::showKeychainFooter(const std::string& message, const SettingsKeyRoute& route) {
  form_.lostKeyNotice = LostKeyNotice{{route, form_.providerTypeString}, message};
  if (hooks_.setFooterWarning) hooks_.setFooterWarning(message);
}

// Clears the footer only if the saved key belongs to the same route as the notice and the footer
// still shows that very message. A warning that something else has put there since is left alone.
void SettingsAITab::keySaved(const SettingsKeyRoute& route) {
  if (!form_.lostKeyNotice || !(form_.lostKeyNotice->slot.route == route) || !hooks_.footerWarning ||
      !hooks_.setFooterWarning)
    return;
  if (hooks_.footerWarning() == form_.lostKeyNotice->message) hooks_.setFooterWarning(std::nullopt);
}

void SettingsAITab::saveKeyAndReload() {
  if (text::trimmed(form_.keyField.text).empty()) return;
  const auto servers = s_.servers.servers();
  // The preset has to be settled before the route is taken: the route decides which keyring
  // account the key goes to, and a stale preset could name another slot.
  form_.activePresetID = form_.formPresetID(servers);
  const SettingsKeyRoute route = form_.stagedKeyRoute();
  const auto account = ReadinessInvalidation::account(route);
  // A keyless route has no account, and the writer callback may be absent. Both count as not
  // attempted, which ends in the plain failure message below.
  const auto outcome = account && s_.writeKey ? s_.writeKey(form_.keyField.text, *account)
                                              : KeychainWriteOutcome::notAttempted;
  const auto status = [this](ActionStatus st) {
    if (hooks_.presentStatus) hooks_.presentStatus(std::move(st));
  };
  // Two outcomes mean the key is stored. The other two differ in what is left behind: notAttempted
  // touched nothing, while failed may have cost the earlier key. Hence the lasting footer warning
  // when a key was loaded or could not be read, and a passing status otherwise.
  const bool written = outcome == KeychainWriteOutcome::preferredAccess ||
                       outcome == KeychainWriteOutcome::fallbackAccess;
  if (written) {
    status(ActionStatus::success("API key saved; loading models."));
    keySaved(route);
  } else if (outcome == KeychainWriteOutcome::failed && form_.keyField.loaded == SettingsAIForm::KeyLoaded::key) {
    showKeychainFooter("The API key couldn\u2019t be saved to your keyring, and the key saved for this connection "
                       "was removed. Save it again, or click Apply, to try again.",
                       route);
  } else if (outcome == KeychainWriteOutcome::failed &&
             form_.keyField.loaded == SettingsAIForm::KeyLoaded::unreadable) {
    showKeychainFooter("The API key couldn\u2019t be saved to your keyring, and any key saved for this connection "
                       "was removed. Save it again, or click Apply, to try again.",
                       route);
  } else {
    status(ActionStatus::failure("Couldn\u2019t save the API key to your keyring."));
  }
  // The key just written may be the designated escalation preset's.
  escalation_->refreshKeyProbe();
  // Has to run before the follow-up below: it settles the key field, and a form that still counted
  // as holding a typed key would not follow the live connection. It is told of failures too.
  form_.keySaveAnswered(outcome);
  if (written) {
    form_.syncWithLiveConnection(s_.configuration.getConfiguration().llm, servers, s_.readKey);
    loadAvailableModels();
  }
  sync();
}

// Starts a listing on its own thread and reports through `done` on the main thread. At most one
// request has a live callback at a time: starting one silences all earlier ones. With no lister
// set, `done` is never called.
void SettingsAITab::listInBackground(ProviderType type, std::optional<std::string> key,
                                     std::optional<std::string> baseURL, std::function<void(ListingOutcome)> done) {
  if (!s_.listModels) return;
  // Every listing asked before this one is for an older request: it stops, and its answer is dropped.
  for (auto& l : listings_) {
    l.thread.request_stop();
    l.done = nullptr;
  }
  Listing& listing = listings_.emplace_back();
  // Ids only grow, so an answer that arrives late can never be taken for a newer request's. The
  // entry is complete before any answer is handled, since answers are queued to this same thread
  // and wait until this function has returned.
  listing.id = ++nextListingID_;
  listing.done = std::move(done);
  // The thread touches nothing of the tab's: it lists, then hands the answer to the main thread, whose
  // queued call is dropped with the tab (which joins its threads before it goes).
  listing.thread = std::jthread([this, id = listing.id, lister = s_.listModels, type, key = std::move(key),
                                 baseURL = std::move(baseURL)](std::stop_token stop) {
    ListingOutcome outcome;
    try {
      outcome = lister(type, key, baseURL, stop);
    } catch (...) {
      outcome = {};  // a failed listing is an empty one
    }
    // An answer that was stopped or failed is passed on as an empty one rather than swallowed: the
    // entry still has to be erased, and a current request has to learn that it got no models.
    if (stop.stop_requested() || !outcome.succeeded()) outcome = {};
    QMetaObject::invokeMethod(
        this, [this, id, outcome = std::move(outcome)]() mutable { listingAnswered(id, std::move(outcome)); },
        Qt::QueuedConnection);
  });
}

void SettingsAITab::listingAnswered(std::uint64_t id, ListingOutcome outcome) {
  const auto it = std::find_if(listings_.begin(), listings_.end(), [id](const Listing& l) { return l.id == id; });
  if (it == listings_.end()) return;
  // Moved out before the erase, which destroys the entry. Calling it last also lets the callback
  // change listings_ without touching an entry still in use. It is null when a newer request has
  // replaced this one.
  auto done = std::move(it->done);
  listings_.erase(it);  // its thread has posted its last word: the join is immediate
  if (done) done(std::move(outcome));
}

void SettingsAITab::loadAvailableModels() {
  // Each request takes the next generation and carries it along. If request 4 is still under way
  // when 5 starts, applyListing() refuses the answer marked 4, even if it comes last. Other code
  // that changes the connection raises the counter for the same effect.
  const std::uint64_t generation = ++form_.loadModelsGeneration;
  const auto type = LLMProviderFactory::parse(form_.providerTypeString).value_or(ProviderType::ollama);
  // listingKey() may withhold the typed key for this address, so a listing can go out without one
  // although the key field has text.
  const auto key = form_.listingKey(s_.servers.servers());
  const auto address = form_.baseURL.empty() ? std::nullopt : std::optional(form_.baseURL);
  listInBackground(type, key, address, [this, generation, type](ListingOutcome outcome) {
    // Read before the embedding models are removed: it relates to what the server sent, and the
    // filter below shrinks the list.
    const auto cutFrom = outcome.cutFrom();
    if (type == ProviderType::ollama)
      std::erase_if(outcome.models,
                    [](const std::string& m) { return ModelListing::isEmbeddingModel(ProviderType::ollama, m); });
    if (form_.applyListing(generation, std::move(outcome.models), cutFrom)) sync();
  });
}

// Uses the panel's region and pasted keys instead of the form's address and key field. It raises
// the same generation counter as loadAvailableModels(), so either kind of listing supersedes the
// other. A blank region returns early and leaves a listing under way undisturbed.
void SettingsAITab::loadBedrockModels() {
  const std::string region(text::trimSpacesAndTabs(form_.bedrockRegion));
  if (region.empty()) return;
  const std::uint64_t generation = ++form_.loadModelsGeneration;
  listInBackground(ProviderType::bedrock, form_.bedrockListingKey(), BedrockRequest::runtimeBaseURL(region),
                   [this, generation](ListingOutcome outcome) {
                     if (form_.applyBedrockListing(generation, std::move(outcome.models))) sync();
                   });
}

void SettingsAITab::saveBedrockServer() {
  const auto result = form_.saveBedrockServer(s_.servers, s_.writeKey);
  // An outcome can exist without a saved id, and incomplete fields give no outcome at all; only a
  // saved server leads on to the live connection and the listing. The sync() below runs in each
  // case, so a save error is shown.
  const bool saved = result.outcome && result.outcome->savedID();
  if (saved && result.server) rebaselineIfLiveFollowed(*result.server, result.previous);
  sync();
  if (saved) loadAvailableModels();
}

void SettingsAITab::rebaselineIfLiveFollowed(const CustomServer& saved, const std::optional<CustomServer>& previous) {
  // followResavedServer() reports whether the live connection took over the new fields of this
  // server. Only then is the baseline renewed; otherwise the form still differs from the live
  // connection and must keep counting as edited.
  if (s_.followResavedServer && s_.followResavedServer(saved, previous))
    form_.rebaselineOnLiveConnection(s_.configuration.getConfiguration().llm);
}

ConnectionSheetSave::KeyWriter SettingsAITab::serverKeyWriter() const {
  // Captures a copy of the callback, not the tab, so the writer stays valid on its own. Each
  // server's key goes to an account derived from its id, so two servers never share a slot.
  return [writeKey = s_.writeKey](std::optional<std::string_view> key, const Uuid& id) {
    return writeKey ? writeKey(key, CustomServerKeychain::account(id)) : KeychainWriteOutcome::notAttempted;
  };
}

// Does nothing unless the staged connection is a saved server with the Azure adapter, so callers
// need not check the type first.
void SettingsAITab::hydrateAzureFieldsIfShown() {
  if (!form_.activeCustomServerID) return;
  for (const auto& server : s_.servers.servers())
    if (server.id == *form_.activeCustomServerID && server.adapter == ConnectionAdapter::azure)
      azure_.hydrate(server, form_, s_.configuration.getConfiguration().llm, s_.servers.servers(), s_.readKey);
}

// The same steps as for Bedrock: save, move the baseline if the live connection followed, repaint
// in any case, and list models only after a successful save.
void SettingsAITab::saveAzureServer() {
  const auto result = azure_.save(form_, s_.servers, serverKeyWriter());
  const bool saved = result.outcome && result.outcome->savedID();
  if (saved && result.server) rebaselineIfLiveFollowed(*result.server, result.previous);
  sync();
  if (saved) loadAvailableModels();
}

void SettingsAITab::openCustomServerSheet() {
  customSheet_.openForAdding();
  showCustomServerSheet();
}

void SettingsAITab::openChangeAddressSheet(const CustomServer& server) {
  // The sheet gets the staged model along with the server and the live configuration, so it works
  // on what the form shows now and not on the stored model.
  customSheet_.openChangeAddressSheet(server, form_.modelIdentifier, s_.configuration.getConfiguration().llm);
  showCustomServerSheet();
}

void SettingsAITab::showCustomServerSheet() {
  // The sheet is created on first use and kept; both ways of opening it share this one view. Its
  // content lives in customSheet_, which the callers prepare beforehand, so sync() must run before
  // open() or the previous contents would show.
  if (!customSheetView_) {
    customSheetView_ = new SettingsCustomServerSheet(
        customSheet_, s_.servers, [this] { return saveCustomServer(); }, this);
  }
  customSheetView_->sync();
  customSheetView_->open();
}

bool SettingsAITab::saveCustomServer() {
  // Nothing stored gives false to the sheet, which asked for the save, and the tab is still
  // repainted for whatever the attempt changed in the form.
  const auto stored = customSheet_.saveCustomServer(form_, s_.servers, serverKeyWriter(), s_.readKey);
  if (!stored) {
    sync();
    return false;
  }
  rebaselineIfLiveFollowed(*stored, std::nullopt);
  sync();
  loadAvailableModels();
  return true;
}

void SettingsAITab::requestConnectionRemoval(const std::string& entryID) {
  // The id is looked up again because the row or menu it came from may be older than the store. A
  // server already gone, or an entry that cannot be removed, opens no alert.
  std::optional<ConnectionEntry> pending;
  for (const auto& entry : entries())
    if (entry.id == entryID && entry.isRemovable()) pending = entry;
  if (!pending) return;
  // The Remove button holds a copy of the entry and a guarded pointer to the tab. It thus survives
  // a rebuild of the grid while the alert is open, and does nothing if the tab has been closed.
  AlertPlan plan;
  plan.title = SavedConnectionDeletion::alertTitle;
  plan.message = SavedConnectionDeletion::alertMessage(pending);
  // Return cancels: nothing is removed without a click on Remove.
  plan.buttons = {
      {"Cancel", AlertPlan::Button::Role::cancel, true, {}},
      {"Remove", AlertPlan::Button::Role::destructive, false, [self = QPointer<SettingsAITab>(this), entry = *pending] {
         if (self) self->deleteSavedConnection(entry);
       }}};
  presentAlert(window(), plan)->setWindowTitle(SavedConnectionDeletion::alertTitle);
}

void SettingsAITab::deleteSavedConnection(const ConnectionEntry& entry) {
  const auto* custom = std::get_if<ConnectionEntry::Custom>(&entry.source);
  if (!custom) return;
  // The order protects both users of the server. The live connection is pointed elsewhere first,
  // then the form lets go of it, and only then is it removed from the store. Removing it first
  // would leave them for a moment with an id that no longer resolves.
  const bool switched = s_.repointLiveConnection && s_.repointLiveConnection(custom->id);
  const bool reset = SavedConnectionDeletion::resetForm(form_, custom->id);
  // The store's delete hook removes the server's key.
  s_.servers.remove(custom->id);
  // If the live connection was switched, the form's baseline still names the removed server.
  // Without a new one the switch would look like a change made elsewhere.
  if (switched) form_.rebaselineOnLiveConnection(s_.configuration.getConfiguration().llm);
  sync();
  if (reset) loadAvailableModels();
}

// First half of Apply: writes a typed key, fills record.llm from the form and says what happened.
// If the key step goes wrong, the connection fields are put back to the stored ones while the
// rest, such as the system prompt, still goes through. The caller stores the record and then calls
// applied().
SettingsAITab::Staged SettingsAITab::stage(Configuration& record) {
  using Outcome = Staged::Outcome;
  const auto servers = s_.servers.servers();
  // A copy, since record.llm is overwritten further down and the stored values are needed for
  // comparing and for putting the connection back.
  const LLMConfiguration persisted = record.llm;
  // Settled before the route and the staged record are made, as both depend on the preset.
  form_.activePresetID = form_.formPresetID(servers);
  const SettingsKeyRoute route = form_.stagedKeyRoute();
  LLMConfiguration llm = form_.staged(persisted, servers);
  // These eight fields are what counts as the connection here. A new field that belongs to it must
  // be added, or a refused Apply would store that one alone and mix two connections.
  const auto connectionOf = [](LLMConfiguration& to, const LLMConfiguration& from) {
    to.providerType = from.providerType;
    to.modelIdentifier = from.modelIdentifier;
    to.baseURL = from.baseURL;
    to.activePresetID = from.activePresetID;
    to.activeCustomServerID = from.activeCustomServerID;
    to.activeCustomServerRequiresKey = from.activeCustomServerRequiresKey;
    to.activeBedrockCredentialMode = from.activeBedrockCredentialMode;
    to.activeBedrockProfileName = from.activeBedrockProfileName;
  };
  // A connection switched elsewhere is not undone by a form that did not change it ...
  if (form_.baselineForm && AIConnectionIdentity::of(llm) == *form_.baselineForm) {
    // The form is unchanged since its baseline, so the stored connection wins. Example: the form
    // was filled from A, the status strip has switched to B, and the user edits only the prompt;
    // Apply then stores the new prompt and leaves B in place.
    const LLMConfiguration shown = llm;
    connectionOf(llm, persisted);
    // ... though the preset slot the form shows is kept when it is the only difference.
    const auto storesTheShownSlot = [&] {
      // Each test rules out a case where keeping the shown preset would change more than the key
      // slot: the live connection has moved on, it is not a plain OpenAI-compatible one, or the
      // presets already agree. The last test swaps the preset back and requires the two identities
      // to match.
      if (!form_.baselineLive || !(AIConnectionIdentity::of(persisted) == *form_.baselineLive)) return false;
      if (persisted.providerType != "openai_compatible" || persisted.activeCustomServerID) return false;
      if (!shown.activePresetID || persisted.activePresetID == shown.activePresetID) return false;
      LLMConfiguration slotOnly = shown;
      slotOnly.activePresetID = persisted.activePresetID;
      return AIConnectionIdentity::of(slotOnly) == AIConnectionIdentity::of(persisted);
    };
    if ((form_.keyField.loaded == SettingsAIForm::KeyLoaded::key || form_.pendingKey()) && storesTheShownSlot())
      llm.activePresetID = shown.activePresetID;
  }
  Staged result;
  result.heldATypedKey = form_.keyField.holdsATypedKey();
  // Remembered now because keySaveAnswered() changes the field's state, and the wording of the
  // failure message depends on what had been loaded before the write.
  const SettingsKeyField::Loaded loadedBefore = form_.keyField.loaded;
  // Stays empty when there was nothing to write: the field was not edited, the route has no
  // account, or no writer is set. None of the outcome tests below matches then, so Apply goes on
  // without a key step.
  std::optional<KeychainWriteOutcome> written;
  if (const auto key = form_.pendingKey())
    if (const auto account = ReadinessInvalidation::account(route); account && s_.writeKey)
      written = s_.writeKey(*key, *account);
  // A saved key that could not be read never follows the connection to a new address.
  bool unreadKeyWouldFollow = false;
  // Concerns a key field left blank after a failed read. A typed key replaces the unread one, so
  // nothing old could follow and the check is skipped.
  if (loadedBefore == SettingsAIForm::KeyLoaded::unreadable && text::trimmed(form_.keyField.text).empty()) {
    bool leaves = false;
    if (const auto* perServer = std::get_if<SettingsKeyRoute::PerServer>(&route.value)) {
      const CustomServer* server = nullptr;
      for (const auto& candidate : servers)
        if (candidate.id == perServer->id) server = &candidate;
      // A server that is no longer saved gives a null pointer, which counts as leaving its
      // address. That errs on the side of keeping the old connection.
      leaves = SettingsAIForm::leavesSavedAddress(server, llm.baseURL.value_or(""));
    } else if (const auto* native = std::get_if<SettingsKeyRoute::Native>(&route.value)) {
      // Of the providers' own slots only the OpenAI-compatible one goes with an address the user
      // can edit, so only there can the connection move while the slot stays the same.
      leaves = native->provider == APIKeyStore::Provider::openAICompatible;
    }
    // The model is evened out before comparing, so picking another model at the same address does
    // not block Apply. A change of address still does, as would another difference in the
    // connection's identity.
    LLMConfiguration sameModel = llm;
    sameModel.modelIdentifier = persisted.modelIdentifier;
    unreadKeyWouldFollow = leaves && !(AIConnectionIdentity::of(sameModel) == AIConnectionIdentity::of(persisted));
  }
  if (written == KeychainWriteOutcome::notAttempted)
    result.outcome = Outcome::keychainNotAttempted;
  else if (written == KeychainWriteOutcome::failed)
    result.outcome = Outcome::keychainFailed;
  else if (unreadKeyWouldFollow)
    result.outcome = Outcome::unreadableKeyKept;
  // Puts back the whole connection, not just the key's part: a new address or provider stored
  // without its key would leave the live connection unusable.
  if (result.outcome != Outcome::applied) connectionOf(llm, persisted);
  record.llm = std::move(llm);

  // The key just written may be the designated escalation preset's.
  escalation_->refreshKeyProbe();
  const std::string notChanged = "Your AI connection was not changed; your other settings were saved. Click Apply "
                                 "to try again.";
  // Each refusal needs its own wording, since the user has to know whether an earlier key still
  // exists. After notAttempted the field is left as typed, so the next Apply tries the same key
  // again; after a failed write the form is told that the slot's state has changed.
  switch (result.outcome) {
    case Outcome::applied:
      if (written) form_.keySaveAnswered(*written);
      break;
    case Outcome::keychainNotAttempted:
      result.blocked = "The API key couldn\u2019t be written to your keyring, so your AI connection was not changed. "
                       "Your other settings were saved.";
      break;
    case Outcome::keychainFailed:
      form_.keySaveAnswered(KeychainWriteOutcome::failed);
      result.blocked = loadedBefore == SettingsAIForm::KeyLoaded::key
                           ? "The API key couldn\u2019t be written to your keyring, and the key saved for this "
                             "connection was removed. " +
                                 notChanged
                       : loadedBefore == SettingsAIForm::KeyLoaded::unreadable
                           ? "The API key couldn\u2019t be written to your keyring, and any key saved for this "
                             "connection was removed. " +
                                 notChanged
                           : "The API key couldn\u2019t be written to your keyring, so your AI connection was not "
                             "changed. Your other settings were saved.";
      break;
    case Outcome::unreadableKeyKept:
      result.blocked = "Your saved API key couldn\u2019t be read, so your AI connection wasn\u2019t changed. Type the "
                       "key for the new address, then click Apply.";
      break;
  }
  // A refused key write is remembered against its slot, until the form shows another or a key is saved there.
  if (result.blocked && result.outcome != Outcome::unreadableKeyKept)
    form_.lostKeyNotice = LostKeyNotice{{route, form_.providerTypeString}, *result.blocked};
  // Kept for applied(), which runs after the key field has been marked as saved and could no
  // longer tell that a key had been typed.
  lastApplyHeldATypedKey_ = result.heldATypedKey;
  sync();
  return result;
}

// Second half of Apply, to be called once the record from stage() has been stored, since it reads
// the configuration back. Called earlier, it would take the old connection as the new baseline.
std::optional<std::string> SettingsAITab::applied() {
  const auto servers = s_.servers.servers();
  const LLMConfiguration live = s_.configuration.getConfiguration().llm;
  // Following the live connection renews the baseline by itself. If the form had nothing to
  // follow, the baseline is set here, so what was just applied no longer counts as an edit.
  if (!form_.syncWithLiveConnection(live, servers, s_.readKey)) form_.rebaselineOnLiveConnection(live);
  // A key typed for a saved server that moved: saved, and now its own address is to be picked.
  if (const auto moved = SettingsAIForm::movedServer(live, servers);
      lastApplyHeldATypedKey_ && moved && moved->id == form_.activeCustomServerID)
    form_.keyNotice = SettingsKeyNotice{SettingsKeyNotice::PickAgain{moved->id, moved->name}};
  sync();
  // The text is returned as well as shown in the panel, so the caller can present it too. Other
  // key notices stay in the panel and give no result.
  if (form_.keyNotice && form_.keyNotice->isPickAgain()) return form_.keyNotice->text();
  return std::nullopt;
}

}  // namespace korvex
