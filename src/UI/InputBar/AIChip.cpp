/*
 * Turns the application model into one presentation value for the status strip's chip, draws that
 * value, and sends the chosen menu row back as an action. `AIChipInputs::of` takes a snapshot of
 * the model, and `AIChipPresentation::make` computes text, mark, help and menu tree from that
 * snapshot plus a key reader, without touching the model. `AIChip::sync` draws the result and
 * `fill` builds the Qt menu from the same value. A triggered row passes its `ChipAction` through
 * `onAction` to `ChipAction::perform`, which changes the model; the model's `requestsChanged`
 * signal then leads to a new snapshot. `following` ties this loop together, so a chip made by the
 * constructor alone shows only what is given to `sync`.
 */
#include "UI/InputBar/AIChip.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <algorithm>

#include "App/AppState.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/CatalogGroups.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Overload.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;
using Item = ChipMenuItem;
using KeyReadOutcome = APIKeyStore::KeyReadOutcome;

// Each service the model may lack is tested for null, and its fields then keep the defaults of
// `AIChipInputs`. Without a configuration manager, for example, `llm` stays a default
// configuration.
AIChipInputs AIChipInputs::of(AppState& app) {
  AIChipInputs in;
  in.readiness = app.aiReadiness();
  in.activeProviderType = app.activeProviderType();
  in.activeModel = app.activeModel();
  if (const auto& route = app.llmManager()) in.status = route->routeStatus();
  if (ConfigurationManager* manager = app.configurationManager()) in.llm = manager->getConfiguration().llm;
  in.servers = app.customServerStore().servers();
  in.presets = ConnectionPresets::all();
  if (const EngineLaunch* engines = app.engineLaunch()) {
    in.installedOllamaModels = engines->installedOllamaModels();
    in.mlxAvailable = engines->mlxAvailable();
    in.installedCLITools = engines->installedCLITools();
    in.cloudModelsByProvider = engines->cloudModelsByProvider();
  }
  // Comes after the engine launch block on purpose: when a managed engine exists, its answer about
  // MLX replaces the one read there.
  if (const ManagedEngine* managed = app.managedEngine()) in.mlxAvailable = managed->mlxAvailable();
  // The bundled catalog is read once, on the first call, and the tags are kept for the life of the
  // process. If the catalog cannot be had, the kept list is empty.
  static const std::vector<std::string> mlxTags = [] {
    std::vector<std::string> tags;
    if (const auto catalog = RecommendedModels::bundledMLX())
      for (const auto& m : catalog->models) tags.push_back(m.ollamaTag);
    return tags;
  }();
  in.mlxCatalogTags = mlxTags;
  // One time is taken for the whole snapshot, so `make` does not read a clock and gives relative
  // times that belong to this moment.
  in.now = std::chrono::system_clock::now();
  return in;
}

// The visitor has one handler for each alternative and no catch-all, so a new kind of action does
// not compile until it is handled here. A missing connection switcher, readiness driver or engine
// launch turns the actions that need it into no-ops.
void ChipAction::perform(AppState& app, const ChipAction& action) {
  ConnectionSwitcher* connections = app.connections();
  ReadinessDriver* readiness = app.readiness();
  // A switch held back for the cloud consent is checked once the user allows it.
  auto thenCheck = [&] {
    // Must run after `switchTo` or `switchMLXModel`, because the switch itself may raise the
    // consent request tested here. With a request pending no check is asked for; with none, the
    // check covers the connection just chosen.
    if (readiness && !(connections && connections->cloudConsentRequest()))
      readiness->requestReadinessCheck(ReadinessTrigger::quickSwitch);
  };
  std::visit(Overload{
                 [&](const OpenAISettings&) { app.openSettings(AppState::SettingsTab::llm); },
                 [&](const SwitchProvider& s) {
                   if (!connections) return;
                   connections->switchTo(s.providerType, s.model);
                   thenCheck();
                 },
                 [&](const SwitchServer& s) {
                   if (!connections) return;
                   connections->switchTo(s.server, s.model, CloudConsentAlertPlan::Origin::switchConnection);
                   thenCheck();
                 },
                 [&](const SwitchMLXModel& s) {
                   if (!connections) return;
                   connections->switchMLXModel(s.model);
                   thenCheck();
                 },
                 [&](const LoadModels&) {
                   if (EngineLaunch* engines = app.engineLaunch()) engines->refreshCloudModels();
                 },
                 [&](const ShowModelManager&) { app.setShown(AppState::Sheet::modelManager, true); },
                 [&](const CancelCheck&) {
                   if (!readiness) return;
                   // The deferred trigger is dropped even when no check is running, so a check
                   // that was only waiting is cancelled too. Readiness is invalidated only if a
                   // check is in progress.
                   readiness->clearDeferredReadinessTrigger();
                   if (readiness->checkRunning()) readiness->invalidateReadiness(false);
                 },
                 [&](const AllowCloudUse& a) {
                   if (connections)
                     connections->presentCloudConsent(CloudConsentAlertPlan::Origin::readinessReview, a.providerType);
                 },
                 [&](const CheckConnection&) {
                   if (readiness) readiness->requestReadinessCheck(ReadinessTrigger::checkButton);
                 },
             },
             action.value);
}

// Only the two actions that open a window depend on the views; the rest count as available even
// when `perform` would find no service to act on.
bool ChipAction::available(const AppState& app, const ChipAction& action) {
  if (std::holds_alternative<OpenAISettings>(action.value)) return app.presentsSettings();
  if (std::holds_alternative<ShowModelManager>(action.value)) return app.presents(AppState::Sheet::modelManager);
  return true;
}

namespace {

// The braces fill `ChipMenuItem` by position, so reordering its fields means changing these three
// helpers as well. A button row must carry an action: `append` dereferences it without a test.
Item button(std::string title, ChipAction action, bool checked = false, std::string tooltip = {}) {
  return {Item::Kind::button, std::move(title), checked, std::move(tooltip), std::move(action), {}};
}
Item divider() { return {Item::Kind::divider, {}, false, {}, std::nullopt, {}}; }
Item group(Item::Kind kind, std::string title, std::vector<Item> items, bool checked = false) {
  return {kind, std::move(title), checked, {}, std::nullopt, std::move(items)};
}
ChipAction settings() { return {ChipAction::OpenAISettings{}}; }

std::string withModel(const std::string& title, bool active, const std::string& model) {
  return active && !model.empty() ? title + " \u00B7 " + model : title;
}

// Nothing is returned both when no models were ever recorded and when this provider has no entry;
// `orderedModels` then leaves the list as it was.
std::optional<std::string> lastModel(const LLMConfiguration& llm, const std::string& type) {
  if (!llm.lastModelByProvider) return std::nullopt;
  auto it = llm.lastModelByProvider->find(type);
  if (it == llm.lastModelByProvider->end()) return std::nullopt;
  return it->second;
}

// Maps a connector to the key store account that proves it is set up. The compatible type has
// several candidates, one account per preset id plus a general one, so the choice among them is
// left to `compatConnectorRead`. Types without a connector answer not found, which hides them.
KeyReadOutcome connectorRead(ProviderType type, const AIChipInputs& in, const AIChipPresentation::KeyReader& readKey) {
  switch (type) {
    case ProviderType::openAI: return readKey("openai");
    case ProviderType::anthropic: return readKey("anthropic");
    case ProviderType::openAICompatible:
      return QuickSwitcherModels::compatConnectorRead(
          in.llm.baseURL.value_or(""), in.llm, ConnectionCatalog::entries(in.presets, in.servers), in.presets,
          [&](const std::string& id) { return readKey("preset:" + id); }, [&] { return readKey("openai_compatible"); });
    default: return KeyReadOutcome::notFound();
  }
}

// Joins connection name, readiness sentence, optional hint and route help into one line, used for
// both the tooltip and the accessible name.
std::string chipHelp(const AIChipInputs& in, const std::string& name) {
  const std::string h = ModelChipPresentation::help(in.status);
  const bool unavailable = std::holds_alternative<AIRouteStatus::Unavailable>(in.status.value);
  // A working readiness next to an unavailable route would contradict it, so the readiness
  // sentence is left out and only the route help follows the name.
  if (unavailable && std::holds_alternative<AIReadiness::Working>(in.readiness.value)) return name + " \u2014 " + h;
  // A provider type that does not parse is treated as Ollama here, so the wording always has a
  // type to work with.
  const ProviderType type = LLMProviderFactory::parse(in.activeProviderType).value_or(ProviderType::ollama);
  std::string t = AIReadinessPresentation::copy(
      in.readiness, name, type, LocalDestination::isLocal(type, in.llm.baseURL), in.now, in.status, false);
  // The emptiness test must come first, since `back` needs at least one character. A text "Ready"
  // becomes "Ready.", and one already ending in a full stop is unchanged. The hints below begin
  // with a space so they can follow directly.
  if (t.empty() || t.back() != '.') t += ".";
  std::string hint;
  if (const auto* f = std::get_if<AIReadiness::Failed>(&in.readiness.value)) {
    switch (f->failure.kind) {
      case ReadinessFailure::Kind::cliMissing: hint = " Install it, then click Check."; break;
      case ReadinessFailure::Kind::cliTooOld: hint = " Run it, then click Check."; break;
      case ReadinessFailure::Kind::keyRejected: hint = " Check the key in Settings \u25B8 AI."; break;
      default: break;
    }
  }
  return name + " \u2014 " + t + hint + " " + h;
}

std::vector<Item> localSection(const AIChipInputs& in) {
  std::vector<Item> items;
  const bool ollamaActive = in.activeProviderType == "ollama";
  // `activeModel` belongs to whichever provider is active, so it is handed over only when that is
  // Ollama. Otherwise another provider's model name would be taken for an Ollama one.
  const auto rows = QuickSwitcherModels::ollamaModelRows(in.installedOllamaModels, ollamaActive ? in.activeModel : "");
  if (!rows.empty()) {
    std::vector<Item> models;
    models.reserve(rows.size());
    // The action carries the plain model name, not the title with its embeddings note. An
    // embeddings-only model is labelled but stays clickable.
    for (const auto& row : rows)
      models.push_back(button(row.embeddingOnly ? row.name + " \u2014 embeddings only, can't chat" : row.name,
                              {ChipAction::SwitchProvider{"ollama", row.name}},
                              ollamaActive && row.name == in.activeModel));
    items.push_back(
        group(Item::Kind::submenu, withModel("Ollama", ollamaActive, in.activeModel), std::move(models), ollamaActive));
  }
  const bool mlxActive = in.activeProviderType == "mlx";
  if (QuickSwitcherModels::showMLX(in.mlxAvailable, mlxActive)) {
    std::vector<Item> models;
    // With MLX active a tag switches the model directly; with another provider active the same row
    // opens the settings instead, and no row is checked.
    for (const auto& tag : QuickSwitcherModels::mlxModelRows(in.mlxCatalogTags, mlxActive ? in.activeModel : ""))
      models.push_back(mlxActive ? button(tag, {ChipAction::SwitchMLXModel{tag}}, tag == in.activeModel)
                                 : button(tag, settings()));
    models.push_back(divider());
    models.push_back(button("Browse models\u2026", settings()));
    items.push_back(group(Item::Kind::submenu, withModel("MLX (managed)", mlxActive, in.activeModel), std::move(models),
                          mlxActive));
  }
  return items;
}

// Lists a connector only when its key read gives something other than not found. A failed read
// keeps the connector visible with a note in its title, so an unreadable key does not look like
// one that was never entered.
std::vector<Item> connectorSection(const AIChipInputs& in, const AIChipPresentation::KeyReader& readKey) {
  std::vector<Item> items;
  for (ProviderType type : {ProviderType::anthropic, ProviderType::openAI, ProviderType::openAICompatible}) {
    const KeyReadOutcome read = connectorRead(type, in, readKey);
    if (read.isNotFound()) continue;
    // This string form is the shared key for the fetched model lists, the last used models and the
    // switch action, so all three must use the same spelling.
    const std::string raw = LLMProviderFactory::toString(type);
    const bool active = QuickSwitcherModels::connectorIsActive(type, in.activeProviderType,
                                                               in.llm.activeCustomServerID);
    std::string title(LLMProviderFactory::displayName(type));
    if (read.isFailed()) title += " \u2014 key couldn\u2019t be read";
    // A provider with no fetched list yet is treated as having an empty one, and
    // `connectorMenuContent` decides which rows that leads to.
    const auto listed = in.cloudModelsByProvider.find(raw);
    const auto content = QuickSwitcherModels::connectorMenuContent(
        type, in.activeProviderType, in.llm.activeCustomServerID,
        AIChipPresentation::orderedModels(
            listed == in.cloudModelsByProvider.end() ? std::vector<std::string>{} : listed->second,
            lastModel(in.llm, raw)));
    std::vector<Item> entries;
    switch (content.kind) {
      case QuickSwitcherModels::ConnectorMenuContent::Kind::chooseInSettings:
        entries.push_back(button("Choose in Settings\u2026", settings()));
        break;
      case QuickSwitcherModels::ConnectorMenuContent::Kind::models:
        for (const auto& model : content.models)
          entries.push_back(button(model, {ChipAction::SwitchProvider{raw, model}}, active && model == in.activeModel));
        break;
      case QuickSwitcherModels::ConnectorMenuContent::Kind::loadModels:
        entries.push_back(button("Load models\u2026", {ChipAction::LoadModels{}}));
        break;
    }
    items.push_back(group(Item::Kind::submenu, withModel(title, active, in.activeModel), std::move(entries), active));
  }
  return items;
}

// A server row either switches to the server or opens the settings. For a server that needs a key
// and has not moved, a missing key drops the row, while a failed read turns it into a settings row
// marked as unreadable.
std::vector<Item> serverSection(const AIChipInputs& in, const AIChipPresentation::KeyReader& readKey) {
  std::vector<Item> items;
  for (const auto& server : in.servers) {
    // A moved server goes to the settings whatever its key, so its key is not read at all.
    const bool moved = NamedServerAddress::isMoved(server, in.llm, in.servers);
    auto row = moved ? QuickSwitcherModels::ServerRow::chooseInSettings : QuickSwitcherModels::ServerRow::switchTo;
    if (server.requiresKey && !moved) {
      const KeyReadOutcome read = readKey(CustomServerKeychain::account(server.id));
      if (read.isNotFound()) continue;
      if (read.isFailed()) row = QuickSwitcherModels::ServerRow::keyUnreadable;
    }
    // Type and id must both match, since several saved servers can have the same provider type.
    const bool active = in.activeProviderType == server.providerTypeString() &&
                        in.llm.activeCustomServerID == server.id;
    // The action holds its own copy of the server, so choosing the row switches to the server as
    // it was when the menu was built.
    if (row == QuickSwitcherModels::ServerRow::switchTo)
      items.push_back(button(withModel(server.name, active, in.activeModel),
                             {ChipAction::SwitchServer{server, server.defaultModel}}, active));
    else
      items.push_back(button(QuickSwitcherModels::serverRowTitle(server.name, row), settings(), active));
  }
  return items;
}

std::vector<Item> subscriptionSection(const AIChipInputs& in) {
  std::vector<Item> items;
  // A tool has no model list here, so the switch passes a fixed model name: "Claude Code" for
  // `claudeCodeCLI` and "Codex" for the others.
  for (ProviderType type : in.installedCLITools) {
    const std::string raw = LLMProviderFactory::toString(type);
    items.push_back(
        button(std::string(LLMProviderFactory::displayName(type)),
               {ChipAction::SwitchProvider{raw, type == ProviderType::claudeCodeCLI ? "Claude Code" : "Codex"}},
               in.activeProviderType == raw));
  }
  return items;
}

// One menu place serves three states: a running check can be cancelled, a pending consent can be
// given, and in any other state a check can be started. The consent action leaves here without a
// provider type, because only readiness is known; `make` fills it in.
Item checkButton(const AIReadiness& readiness) {
  if (std::holds_alternative<AIReadiness::Checking>(readiness.value))
    return button("Cancel check", {ChipAction::CancelCheck{}}, false, "Stops the check that is running.");
  if (std::holds_alternative<AIReadiness::ConsentPending>(readiness.value))
    return button("Allow cloud use\u2026", {ChipAction::AllowCloudUse{}}, false,
                  "Asks for your OK to use a cloud model. Nothing is sent until you give it; the check then runs.");
  return button("Check connection", {ChipAction::CheckConnection{}}, false, AIReadinessPresentation::checkMenuHelp());
}

}  // namespace

std::vector<std::string> AIChipPresentation::orderedModels(std::vector<std::string> models,
                                                           const std::optional<std::string>& last) {
  if (!last) return models;
  auto it = std::find(models.begin(), models.end(), *last);
  // Rotating the range up to and including the match moves that model to the front and keeps the
  // order of the rest: with last "c", a, b, c becomes c, a, b. A last model that is no longer
  // listed is not added.
  if (it != models.end()) std::rotate(models.begin(), it, it + 1);
  return models;
}

AIChipPresentation AIChipPresentation::make(const AIChipInputs& in, const KeyReader& readKey) {
  AIChipPresentation p;
  const bool needsModel = ModelChipPresentation::needsModel(in.activeProviderType);
  const std::string name = ChipConnectionName::name(in.llm, in.servers, in.presets);
  const bool unavailable = std::holds_alternative<AIRouteStatus::Unavailable>(in.status.value);
  // Each handler must return the same type, here a plain C string, or the visit does not compile.
  // The names are symbol keys that `sync` turns into glyphs.
  p.routeSymbol = std::visit(Overload{[](const AIRouteStatus::Local&) { return "desktopcomputer"; },
                                      [](const AIRouteStatus::Cloud&) { return "cloud"; },
                                      [](const AIRouteStatus::Unavailable&) { return "exclamationmark.triangle"; }},
                             in.status.value);
  p.text = ModelChipPresentation::chipText(name, in.activeModel, needsModel) + (unavailable ? " \u00B7 AI off" : "");
  p.mark = AIReadinessPresentation::chipMark(in.readiness, in.status);
  p.modelMissing = ModelChipPresentation::modelMissing(in.activeModel, needsModel);
  p.warning = ModelChipPresentation::isWarning(in.status, p.modelMissing, in.readiness);
  p.help = chipHelp(in, name);

  // A missing model puts the way to choose one at the very top, ahead of the connections.
  if (p.modelMissing) {
    p.menu.push_back(button("Choose a model in Settings\u2026", settings()));
    p.menu.push_back(divider());
  }
  // Empty sections are left out, so a title never stands without rows under it.
  auto section = [&](const char* title, std::vector<Item> items) {
    if (!items.empty()) p.menu.push_back(group(Item::Kind::section, title, std::move(items)));
  };
  section("Local \u2014 on your computer", localSection(in));
  section("Connectors", connectorSection(in, readKey));
  section("Your servers", serverSection(in, readKey));
  section("Use your subscription", subscriptionSection(in));
  p.menu.push_back(divider());
  p.menu.push_back(button("Manage Ollama models\u2026", {ChipAction::ShowModelManager{}}));
  Item check = checkButton(in.readiness);
  // Only the consent row yields a pointer here; for the cancel and check rows it is null and
  // nothing is changed. The type comes from the same snapshot, so the consent asked for concerns
  // the provider the chip shows.
  if (auto* allow = check.action ? std::get_if<ChipAction::AllowCloudUse>(&check.action->value) : nullptr)
    allow->providerType = in.activeProviderType;
  p.menu.push_back(std::move(check));
  p.menu.push_back(button("AI Settings\u2026", settings()));
  return p;
}

// --- the view

namespace {

// Model and server names come from outside, so plain text keeps any markup in them from being
// rendered. Ignoring the mouse lets clicks and hovering reach the button beneath the label.
QLabel* part(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}


}  // namespace

AIChip::AIChip(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  // Clicking the chip leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  // No style sheet: it would pin the palette, and the chip follows the desktop theme.
  setMaximumWidth(AIChipPresentation::maxWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  const QFont caption = ViewStyle::captionFont(1);
  // These object names are how `sync` finds the labels, and it uses the results without a null
  // test, so a rename has to be made in both places. Their order is the order on screen.
  for (const char* name : {"route", "text", "mark", "chevron"}) {
    QLabel* label = part(this);
    label->setObjectName(name);
    label->setFont(caption);
    row->addWidget(label);
  }
  QFont chevron = ViewStyle::captionFont(3);
  chevron.setWeight(QFont::DemiBold);
  findChild<QLabel*>("chevron")->setFont(chevron);
  findChild<QLabel*>("chevron")->setText(ViewStyle::symbolGlyph("chevron.down"));
  menu_ = new QMenu(this);
  menu_->setToolTipsVisible(true);
  // Opened by hand rather than as the button's own menu, which would draw an indicator.
  connect(this, &QToolButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
  // Filled again as it opens, so the choices are those of this moment.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    // The callback has to come first, because through `sync` it may replace the presentation that
    // the next line builds the menu from.
    if (onWillShow) onWillShow();
    fill(menu_, presentation_.menu);
  });
  // Has to be the last step: `sync` needs all four labels and `menu_` to exist.
  sync({});
}

// The callbacks keep a reference to the application model, so the model must outlive the chip. The
// chip is the context of the signal connection, which therefore ends when the chip is destroyed.
AIChip* AIChip::following(AppState& app, QWidget* parent) {
  auto* chip = new AIChip(parent);
  auto readKey = [&app](const std::string& account) {
    APIKeyStore* keys = app.keyStore();
    // Without a key store each account reads as not found, so connectors and servers that need a
    // key are absent from the menu.
    return keys ? keys->displayKeyOutcome(account) : KeyReadOutcome::notFound();
  };
  auto sync = [chip, &app, readKey] { chip->sync(AIChipPresentation::make(AIChipInputs::of(app), readKey)); };
  chip->onWillShow = sync;
  chip->onAction = [&app](const ChipAction& action) { ChipAction::perform(app, action); };
  // Set before the first `sync` below, because filling the menu already asks it which rows to
  // enable.
  chip->canPerform = [&app](const ChipAction& action) { return ChipAction::available(app, action); };
  QObject::connect(&app, &AppState::requestsChanged, chip, sync);
  sync();
  return chip;
}

bool AIChip::event(QEvent* event) {
  // Runs before the base class handles the event, since that is where the tooltip is shown; the
  // text would otherwise be the one from the last model change.
  if (event->type() == QEvent::ToolTip && onWillShow) onWillShow();
  const bool handled = QToolButton::event(event);
  if (event->type() == QEvent::PaletteChange) sync(presentation_);  // the tints are the theme's
  return handled;
}

void AIChip::sync(const AIChipPresentation& p) {
  // `event` passes `presentation_` itself after a palette change, so this may be a
  // self-assignment; `p` stays valid either way.
  presentation_ = p;
  const QColor tone = p.warning ? ViewStyle::warning(palette()) : ViewStyle::secondaryText(palette());
  auto* route = findChild<QLabel*>("route");
  auto* text = findChild<QLabel*>("text");
  auto* mark = findChild<QLabel*>("mark");
  auto* chevron = findChild<QLabel*>("chevron");
  route->setText(ViewStyle::symbolGlyph(p.routeSymbol.c_str()));
  for (QLabel* l : {route, text, chevron}) ViewStyle::tint(l, tone);
  mark->setVisible(p.mark.has_value());
  if (p.mark) {
    mark->setText(ViewStyle::symbolGlyph(p.mark->symbol.c_str()));
    using T = AIReadinessPresentation::ChipMark::Tone;
    ViewStyle::tint(mark, p.mark->tone == T::good      ? ViewStyle::success(palette())
                          : p.mark->tone == T::warning ? ViewStyle::warning(palette())
                                                       : ViewStyle::secondaryText(palette()));
  }
  // The text gives way in its middle so the label never passes its cap.
  int fixed = 4 + route->sizeHint().width() + chevron->sizeHint().width() + 8;
  // The fixed part counts the side margins (2 + 2), the symbol widths and the gaps of 4 between
  // labels. With route 14 and chevron 10 wide it is 4 + 14 + 10 + 8 = 36; a mark 12 wide adds 16,
  // making 52 and leaving 260 - 52 = 208 for the text.
  if (p.mark) fixed += mark->sizeHint().width() + 4;
  const QString full = QString::fromStdString(p.text);
  text->setText(text->fontMetrics().elidedText(full, Qt::ElideMiddle, AIChipPresentation::maxWidth - fixed));
  setToolTip(QString::fromStdString(p.help));
  setAccessibleName(QString::fromStdString(p.help));
  // An open menu is left alone, so its rows do not change under the pointer; it is filled again
  // the next time it opens.
  if (!menu_->isVisible()) fill(menu_, p.menu);
  // A button does not size itself by its child layout.
  const QSize natural = ViewStyle::rowSize(static_cast<QBoxLayout*>(layout()));
  // Caps the width once more: a natural width of 310 gives 260, one of 180 stays 180.
  setFixedSize(std::min(natural.width(), AIChipPresentation::maxWidth), natural.height());
}

// Replaces the whole content of the menu. Old rows are taken out at once, so they never mix with
// the new ones, while the objects themselves live until control returns to the event loop.
void AIChip::fill(QMenu* menu, const std::vector<ChipMenuItem>& items) {
  // Later, not now: a choice's own action may be the one emitting.
  for (QAction* a : menu->actions()) {
    menu->removeAction(a);
    // A submenu's action belongs to the submenu and not to this menu, so it is skipped here and
    // goes when the submenu is deleted below.
    if (a->parent() == menu) a->deleteLater();
  }
  // Must run before `append`, or the new submenus would be deleted as well. Direct children are
  // enough, because deeper submenus are destroyed with their parents.
  for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
  append(menu, items);
}

void AIChip::append(QMenu* menu, const std::vector<ChipMenuItem>& items) {
  for (const auto& item : items) {
    switch (item.kind) {
      case Item::Kind::divider: menu->addSeparator(); break;
      case Item::Kind::section:
        menu->addSection(QString::fromStdString(item.title));
        append(menu, item.items);  // a section's rows follow its title in the same menu
        break;
      case Item::Kind::submenu: {
        QMenu* sub = menu->addMenu(QString::fromStdString(item.title));
        sub->setToolTipsVisible(true);
        // Only a checked entry is made checkable, so the others show no empty check box.
        sub->menuAction()->setCheckable(item.checked);
        sub->menuAction()->setChecked(item.checked);
        append(sub, item.items);
        break;
      }
      case Item::Kind::button: {
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        a->setCheckable(item.checked);
        a->setChecked(item.checked);
        if (!item.tooltip.empty()) a->setToolTip(QString::fromStdString(item.tooltip));
        // The copy matters: `item` lives in a presentation that the next `sync` may overwrite,
        // whereas the row can be triggered long after.
        const ChipAction action = *item.action;
        // Decided when the menu is filled, and filling happens at each opening, so the enabled
        // state is that of the moment the menu appears.
        a->setEnabled(!canPerform || canPerform(action));
        connect(a, &QAction::triggered, this, [this, action] {
          if (onAction) onAction(action);
        });
        break;
      }
    }
  }
}

}  // namespace korvex
