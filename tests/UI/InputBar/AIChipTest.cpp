/*
 * Tests a connection chip on three levels. Hand-built AIChipInputs and a key reader go through
 * AIChipPresentation::make, and the text, symbols, tooltip and menu tree that come out are
 * compared. Those presentations are then synced into a shown AIChip to check colours, eliding and
 * clicks. Finally, actions run against a real AppState, and their effect is read back from the
 * configuration, the readiness value and the consent request. The AppState tests depend on a main
 * queue that must be pumped before background results arrive, and the app is terminated before
 * that queue is drained for the last time.
 */
#include "UI/InputBar/AIChip.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <unistd.h>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;
using Item = ChipMenuItem;
using Read = APIKeyStore::KeyReadOutcome;

// One fixed instant serves both as the inputs' "now" and as the readiness timestamps, so no time
// ever passes between them and no text can depend on when the tests run.
const ReadinessTime t0 = std::chrono::system_clock::from_time_t(1'800'000'000);
const AIRouteStatus local{AIRouteStatus::Local{}}, cloud{AIRouteStatus::Cloud{}};

// Key reads by account; every other account has no key.
AIChipPresentation::KeyReader keys(std::map<std::string, Read> reads) {
  // The map moves into the closure, so the returned reader owns its answers. An account left out
  // of the map reads as notFound, which the menu treats differently from a read that failed.
  return [reads = std::move(reads)](const std::string& account) {
    auto it = reads.find(account);
    return it == reads.end() ? Read::notFound() : it->second;
  };
}

// The live connection is written twice, once in the active fields and once in the llm settings. A
// test that changes only one of them creates a mismatch between the two.
AIChipInputs inputs(std::string type, std::string model, AIRouteStatus status = local) {
  AIChipInputs in;
  // The active fields copy the strings before llm takes them by move. In the other order the
  // active fields would be filled from moved-from strings.
  in.activeProviderType = type;
  in.activeModel = model;
  in.llm.providerType = std::move(type);
  in.llm.modelIdentifier = std::move(model);
  in.status = std::move(status);
  in.presets = ConnectionPresets::all();
  in.now = t0;
  return in;
}

// Searches depth first and tests a row before its submenu. Titles must match exactly, so a live
// row is found only with its model suffix. The result points into the given vector and dangles
// once that presentation is reassigned, which is why the tests search again after each make.
const Item* find(const std::vector<Item>& items, const std::string& title) {
  for (const auto& i : items) {
    if (i.title == title) return &i;
    if (const Item* inner = find(i.items, title)) return inner;
  }
  return nullptr;
}

// Lists one level only and shows a divider as a dash, so one comparison covers the order of the
// rows and the place of the breaks.
std::vector<std::string> titles(const std::vector<Item>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& i : items) out.push_back(i.kind == Item::Kind::divider ? "—" : i.title);
  return out;
}

TEST(AIChipPresentationTest, LabelTextsMarksAndTooltips) {
  auto p = AIChipPresentation::make(inputs("codex_cli", ""), keys({}));
  EXPECT_EQ(p.text, "Codex");  // a tool brings its own model
  EXPECT_FALSE(p.modelMissing);
  EXPECT_NE(titles(p.menu).front(), "Choose a model in Settings\u2026");

  // For this provider an empty model is a fault to mend: the text asks for a choice, the chip
  // warns, and the menu gains a settings row and a divider at its front. The size assertion guards
  // the indexing that follows.
  p = AIChipPresentation::make(inputs("openai", "", cloud), keys({}));
  EXPECT_EQ(p.text, "OpenAI \u2014 choose a model");
  EXPECT_TRUE(p.warning);
  EXPECT_EQ(p.routeSymbol, "cloud");
  ASSERT_GE(p.menu.size(), 2u);
  EXPECT_EQ(p.menu[0].title, "Choose a model in Settings\u2026");
  EXPECT_EQ(p.menu[0].action, (ChipAction{ChipAction::OpenAISettings{}}));
  EXPECT_EQ(p.menu[1].kind, Item::Kind::divider);

  // The readiness says Working, yet there is no route. The route wins: the triangle replaces the
  // route symbol, the readiness mark disappears and the chip warns.
  auto off = inputs("openai", "gpt-4.1", noRouteStatus());
  off.readiness = {AIReadiness::Working{t0, AIReadiness::Source::check}};
  p = AIChipPresentation::make(off, keys({}));
  EXPECT_EQ(p.routeSymbol, "exclamationmark.triangle");
  EXPECT_EQ(p.text, "OpenAI \u00B7 gpt-4.1 \u00B7 AI off");
  EXPECT_EQ(p.mark, std::nullopt);
  EXPECT_TRUE(p.warning);
  EXPECT_EQ(p.help,
            "OpenAI \u2014 AI is off \u2014 AI isn\u2019t set up yet. Nothing is sent anywhere. Click to switch.");

  // A running check gets a mark but no warning, and the tooltip still ends with where the route
  // sends its data.
  auto checking = inputs("ollama", "llama3.2");
  checking.readiness = {AIReadiness::Checking{t0}};
  p = AIChipPresentation::make(checking, keys({}));
  EXPECT_EQ(p.routeSymbol, "desktopcomputer");
  EXPECT_EQ(p.mark->symbol, "ellipsis.circle");
  EXPECT_FALSE(p.warning);
  EXPECT_EQ(p.help,
            "Ollama \u2014 Checking Ollama\u2026 (sends one short message). On-device model \u2014 nothing leaves this "
            "computer. Click to switch.");

  // Each failure is paired with the advice the tooltip adds after the readiness sentence. An
  // unreachable service gets no advice, so its tail is empty.
  struct Hint {
    ReadinessFailure failure;
    std::string tail;
  } hints[] = {
      {ReadinessFailure::cliMissing("Claude Code"), " Install it, then click Check."},
      {ReadinessFailure::cliTooOld("Claude Code", "Update Claude Code"), " Run it, then click Check."},
      {ReadinessFailure::keyRejected(), " Check the key in Settings \u25B8 AI."},
      {ReadinessFailure::unreachable(), ""},
  };
  for (const auto& h : hints) {
    auto in = inputs("claude_code_cli", "Claude Code", cloud);
    in.readiness = {AIReadiness::Failed{h.failure, t0}};
    p = AIChipPresentation::make(in, keys({}));
    // The sentence is taken from the readiness texts themselves, so this loop pins how the tooltip
    // is put together and not the wording of each failure.
    const std::string sentence = AIReadinessPresentation::copy(in.readiness, "Claude Code", ProviderType::claudeCodeCLI,
                                                               false, t0, cloud, false);
    // A full stop is added only where the sentence lacks one, since the advice or the route's help
    // follows directly. A sentence that already ends in a full stop must not get a second.
    EXPECT_EQ(p.help, "Claude Code \u2014 " + sentence + (sentence.ends_with(".") ? "" : ".") + h.tail + " " +
                          ModelChipPresentation::help(cloud))
        << h.failure.className();
    EXPECT_TRUE(p.warning);
  }
}

TEST(AIChipPresentationTest, MenuSectionsRowsAndTheirActions) {
  auto in = inputs("ollama", "llama3.2:latest");
  in.installedOllamaModels = {"llama3.2:latest", "nomic-embed-text", "qwen2.5-coder"};
  in.installedCLITools = {ProviderType::claudeCodeCLI, ProviderType::codexCLI};
  // Anthropic has a loaded list that contains its last-used model. OpenAI remembers "gone" but has
  // no list, so the two connectors show both outcomes.
  in.cloudModelsByProvider["anthropic"] = {"claude-a", "claude-b", "claude-c"};
  in.llm.lastModelByProvider = std::map<std::string, std::string>{{"anthropic", "claude-c"}, {"openai", "gone"}};
  // The four servers cover the key outcomes: found, absent from the reader's map, failed to read,
  // and not required at all.
  CustomServer needsKey, noKeyStored, unreadable, open;
  for (auto* s : {&needsKey, &noKeyStored, &unreadable, &open}) {
    s->id = Uuid::random();
    s->baseURL = "http://127.0.0.1:9/v1";
    s->defaultModel = "m1";
  }
  needsKey.name = "Keyed", noKeyStored.name = "Keyless", unreadable.name = "Locked", open.name = "Open box";
  needsKey.requiresKey = noKeyStored.requiresKey = unreadable.requiresKey = true;
  open.adapter = ConnectionAdapter::azure;
  in.servers = {needsKey, noKeyStored, unreadable, open};
  const auto p = AIChipPresentation::make(in, keys({{"anthropic", Read::found("k")},
                                                    {"openai", Read::failed()},
                                                    {CustomServerKeychain::account(needsKey.id), Read::found("k")},
                                                    {CustomServerKeychain::account(unreadable.id), Read::failed()}}));

  // The sections come in a fixed order, then a divider and the general rows. The index-based
  // checks below rely on these positions.
  EXPECT_EQ(titles(p.menu), (std::vector<std::string>{"Local \u2014 on your computer", "Connectors", "Your servers",
                                                      "Use your subscription", "—", "Manage Ollama models\u2026",
                                                      "Check connection", "AI Settings\u2026"}));
  // Only the live row carries its model in the title. The submenu lists the bare names, with the
  // checkmark on the live one.
  const Item* ollama = find(p.menu, "Ollama \u00B7 llama3.2:latest");
  ASSERT_TRUE(ollama);
  EXPECT_TRUE(ollama->checked);
  EXPECT_EQ(titles(ollama->items), (std::vector<std::string>{"llama3.2:latest", "qwen2.5-coder"}));  // no embeddings
  EXPECT_TRUE(ollama->items[0].checked);
  EXPECT_EQ(ollama->items[1].action, (ChipAction{ChipAction::SwitchProvider{"ollama", "qwen2.5-coder"}}));
  EXPECT_FALSE(find(p.menu, "MLX (managed)"));  // neither available nor active

  // Connectors: a found key and a failed read are listed, a missing one is not.
  const auto& connectors = p.menu[1].items;
  EXPECT_EQ(titles(connectors),
            (std::vector<std::string>{"Anthropic (Claude)", "OpenAI \u2014 key couldn\u2019t be read"}));
  // The remembered "claude-c" moves to the front and the others keep their order, so a, b, c
  // becomes c, a, b.
  EXPECT_EQ(titles(connectors[0].items), (std::vector<std::string>{"claude-c", "claude-a", "claude-b"}));
  EXPECT_EQ(connectors[0].items[0].action, (ChipAction{ChipAction::SwitchProvider{"anthropic", "claude-c"}}));
  // With no list loaded, the remembered "gone" is not offered as a model. The submenu offers only
  // to load the list.
  EXPECT_EQ(titles(connectors[1].items), (std::vector<std::string>{"Load models\u2026"}));
  EXPECT_EQ(connectors[1].items[0].action, (ChipAction{ChipAction::LoadModels{}}));

  const auto& servers = p.menu[2].items;
  // "Keyless" is missing because it needs a key and none was found. "Locked" stays with a note,
  // since a failed read does not prove that the key is absent. "Open box" needs no key.
  EXPECT_EQ(titles(servers),
            (std::vector<std::string>{"Keyed", "Locked \u2014 key couldn\u2019t be read", "Open box"}));
  // The action carries the whole server and its default model. The server whose key can't be read
  // opens the settings instead of switching.
  EXPECT_EQ(servers[0].action, (ChipAction{ChipAction::SwitchServer{needsKey, "m1"}}));
  EXPECT_EQ(servers[1].action, (ChipAction{ChipAction::OpenAISettings{}}));

  const auto& tools = p.menu[3].items;
  EXPECT_EQ(titles(tools), (std::vector<std::string>{"Claude Code (your subscription)", "Codex (your subscription)"}));
  // A tool offers no choice of model, so its own display name stands in the model's place.
  EXPECT_EQ(tools[1].action, (ChipAction{ChipAction::SwitchProvider{"codex_cli", "Codex"}}));
  // Index 6 is "Check connection", because the divider at index 4 counts as an item.
  EXPECT_EQ(p.menu[6].tooltip, AIReadinessPresentation::checkMenuHelp());
}

TEST(AIChipPresentationTest, ActiveConnectorsServersAndTheManagedEngine) {
  // The live OpenAI-compatible connection shows its models; one that is not live only points to the settings.
  auto in = inputs("anthropic", "claude-b", cloud);
  // A list is loaded for this provider but the provider isn't live, so its "x" must not be offered
  // below.
  in.cloudModelsByProvider["openai_compatible"] = {"x"};
  in.llm.baseURL = "https://api.together.xyz/v1";
  auto p = AIChipPresentation::make(in,
                                    keys({{"openai_compatible", Read::found("k")}, {"anthropic", Read::found("k")}}));
  const Item* anthropic = find(p.menu, "Anthropic (Claude) \u00B7 claude-b");
  ASSERT_TRUE(anthropic);
  // The live model appears in the row's title even though no list is loaded. The submenu then
  // holds nothing but the offer to load one.
  EXPECT_EQ(titles(anthropic->items), (std::vector<std::string>{"Load models\u2026"}));
  const Item* compat = nullptr;
  // Here the connectors are the first section, unlike in the test above. Matching the prefix
  // leaves the rest of the title open.
  for (const auto& i : p.menu[0].items)
    if (i.title.starts_with("OpenAI-compatible")) compat = &i;
  ASSERT_TRUE(compat) << titles(p.menu[0].items).size();
  EXPECT_EQ(titles(compat->items), (std::vector<std::string>{"Choose in Settings\u2026"}));

  // The live saved server carries the checkmark and the model; moved away, it is chosen in the settings.
  CustomServer box;
  box.id = Uuid::random();
  box.name = "Box";
  box.baseURL = "http://127.0.0.1:8080/v1";
  in = inputs("openai_compatible", "m2");
  // The saved server counts as live through its id. The address is set as well, because the cases
  // below move it away from the server's own.
  in.llm.activeCustomServerID = box.id;
  in.llm.baseURL = box.baseURL;
  in.servers = {box};
  p = AIChipPresentation::make(in, keys({}));
  const Item* row = find(p.menu, "Box \u00B7 m2");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->checked);
  EXPECT_EQ(p.text, "Box \u00B7 m2");
  // A keyless server has no key to protect: at another address it still switches.
  in.llm.baseURL = "http://127.0.0.1:9090/v1";
  p = AIChipPresentation::make(in, keys({}));
  EXPECT_TRUE(find(p.menu, "Box \u00B7 m2"));
  // The inputs hold a copy of the server, so the changed box has to be stored again. The live
  // address still has port 9090 while the server says 8080.
  box.requiresKey = true;
  in.servers = {box};
  in.llm.activeCustomServerRequiresKey = true;
  // The key is found, so the settings row can only come from the differing address and not from a
  // failed read.
  p = AIChipPresentation::make(in, keys({{CustomServerKeychain::account(box.id), Read::found("k")}}));
  row = find(p.menu, "Box \u2014 choose in Settings\u2026");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->action, (ChipAction{ChipAction::OpenAISettings{}}));

  // MLX: off it, the catalog's models open the settings; on it, they switch.
  in = inputs("ollama", "");
  in.mlxAvailable = true;
  // Blank and repeated tags are dropped, so these four give two model rows, followed by a divider
  // and the browse row.
  in.mlxCatalogTags = {"qwen3-4b", "", "qwen3-4b", "gemma3-4b"};
  p = AIChipPresentation::make(in, keys({}));
  const Item* mlx = find(p.menu, "MLX (managed)");
  ASSERT_TRUE(mlx);
  EXPECT_FALSE(mlx->checked);
  EXPECT_EQ(titles(mlx->items), (std::vector<std::string>{"qwen3-4b", "gemma3-4b", "—", "Browse models\u2026"}));
  EXPECT_EQ(mlx->items[0].action, (ChipAction{ChipAction::OpenAISettings{}}));
  EXPECT_FALSE(mlx->items[0].checked);
  in = inputs("mlx", " my-own ");
  // Availability is not set in these fresh inputs. The engine is listed because it is the active
  // one.
  in.mlxCatalogTags = {"qwen3-4b"};
  p = AIChipPresentation::make(in, keys({}));
  // The title shows the model as stored, spaces included, hence the two spaces after the dot. The
  // submenu row and its action use the trimmed name.
  mlx = find(p.menu, "MLX (managed) \u00B7  my-own ");
  ASSERT_TRUE(mlx);
  // A live model that the catalog lacks is added after the catalog's models, so it stays
  // selectable.
  EXPECT_EQ(titles(mlx->items), (std::vector<std::string>{"qwen3-4b", "my-own", "—", "Browse models\u2026"}));
  EXPECT_EQ(mlx->items[1].action, (ChipAction{ChipAction::SwitchMLXModel{"my-own"}}));

  // The check button by readiness.
  in.readiness = {AIReadiness::Checking{t0}};
  // The check row is the last but one, just before the settings row. Counting from the end keeps
  // this independent of how many sections come first.
  EXPECT_EQ(AIChipPresentation::make(in, keys({})).menu.end()[-2].title, "Cancel check");
  in.readiness = {AIReadiness::ConsentPending{}};
  // Copied by value, because the presentation it comes from is a temporary that is gone after this
  // statement.
  const auto allow = AIChipPresentation::make(in, keys({})).menu.end()[-2];
  EXPECT_EQ(allow.title, "Allow cloud use\u2026");
  EXPECT_EQ(allow.action, (ChipAction{ChipAction::AllowCloudUse{"mlx"}}));
}

TEST(AIChipPresentationTest, ModelOrderPutsTheLastModelFirstOnlyWhenListed) {
  using V = std::vector<std::string>;
  // Only the first "b" moves to the front. The later duplicate stays where it was.
  EXPECT_EQ(AIChipPresentation::orderedModels({"a", "b", "c", "b"}, "b"), (V{"b", "a", "c", "b"}));
  EXPECT_EQ(AIChipPresentation::orderedModels({"a", "b"}, "z"), (V{"a", "b"}));
  EXPECT_EQ(AIChipPresentation::orderedModels({}, "z"), V{});
}

struct ChipView {
  // Members are initialised in the order of declaration, so the application object exists before
  // the host widget is built. Qt doesn't allow a widget without one.
  bool app = (testing::widgetApp(), true);
  QWidget host;
  // The host is the parent and deletes the chip, so the raw pointer needs no cleanup.
  AIChip* chip = new AIChip(&host);
  std::vector<ChipAction> actions;
  ChipView() {
    (new QHBoxLayout(&host))->addWidget(chip);
    // The callback records actions instead of performing them, so the widget tests need no
    // application model.
    chip->onAction = [this](const ChipAction& a) { actions.push_back(a); };
    host.resize(300, 28);
    host.show();
  }
  // Compares a row before going into its submenu and returns the first exact match, or null when
  // nothing matches.
  QAction* action(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
      if (a->text() == title) return a;
      if (a->menu())
        if (QAction* inner = action(a->menu(), title)) return inner;
    }
    return nullptr;
  }
};

TEST(AIChipTest, TheChipInItsStatesAndItsMenu) {
  ChipView v;
  struct Case {
    AIChipInputs in;
    const char* picture;
  } cases[] = {
      {inputs("ollama", "llama3.2:latest"), "ai-chip-local-unverified"},
      {inputs("ollama", "llama3.2:latest"), "ai-chip-local-working"},
      {inputs("anthropic", "claude-sonnet-4-5", cloud), "ai-chip-cloud-checking"},
      {inputs("openai", "", cloud), "ai-chip-model-missing"},
      {inputs("openai", "gpt-4.1", noRouteStatus()), "ai-chip-ai-off"},
      {inputs("anthropic", "claude-sonnet-4-5", cloud), "ai-chip-consent-pending"},
      {inputs("openai_compatible", "a-very-long-model-name-that-goes-on-and-on:latest-q4_K_M", local),
       "ai-chip-long-name"},
  };
  // The first two cases start from the same inputs. Readiness alone makes one unverified and the
  // other working.
  cases[1].in.readiness = {AIReadiness::Working{t0, AIReadiness::Source::check}};
  cases[2].in.readiness = {AIReadiness::Checking{t0}};
  cases[5].in.readiness = {AIReadiness::ConsentPending{}};
  // The id is set first because the server below copies it. The chip can show the server's name
  // only when the two ids agree.
  cases[6].in.llm.activeCustomServerID = Uuid::random();
  cases[6].in.servers = {CustomServer{*cases[6].in.llm.activeCustomServerID,
                                      "Workstation under the desk in room 4",
                                      "http://127.0.0.1:1/v1",
                                      "m",
                                      false,
                                      ConnectionAdapter::none,
                                      {},
                                      std::nullopt}};
  for (auto& c : cases) {
    const auto p = AIChipPresentation::make(c.in, keys({}));
    // One chip goes through all the cases, so each sync must also undo what the case before it
    // left behind, such as a visible mark.
    v.chip->sync(p);
    EXPECT_LE(v.chip->width(), AIChipPresentation::maxWidth) << c.picture;
    EXPECT_EQ(v.chip->toolTip().toStdString(), p.help);
    auto* text = v.chip->findChild<QLabel*>("text");
    const QColor expected = p.warning ? ViewStyle::warning(v.chip->palette())
                                      : ViewStyle::secondaryText(v.chip->palette());
    // The rgba values are compared because QColor's own equality also takes the colour model into
    // account.
    EXPECT_EQ(text->palette().color(QPalette::WindowText).rgba(), expected.rgba()) << c.picture;
    // A child is visible only while its window is shown, so this check relies on the host having
    // been shown in the constructor.
    EXPECT_EQ(v.chip->findChild<QLabel*>("mark")->isVisible(), p.mark.has_value()) << c.picture;
    EXPECT_TRUE(testing::savePicture(v.host, c.picture));
  }
  // On a dark desktop theme the warning orange is the lighter one.
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  auto failed = inputs("openai", "gpt-4.1", cloud);
  failed.readiness = {AIReadiness::Failed{ReadinessFailure::keyRejected(), t0}};
  v.chip->sync(AIChipPresentation::make(failed, keys({})));
  // No sync follows this change. The chip has to recolour its text by itself when the palette
  // event reaches it.
  QApplication::setPalette(dark);     // a desktop theme change under a shown chip
  QCoreApplication::processEvents();  // the change reaches widgets as events
  v.host.setAutoFillBackground(true);
  EXPECT_EQ(v.chip->findChild<QLabel*>("text")->palette().color(QPalette::WindowText).rgba(),
            ViewStyle::warning(dark).rgba());
  EXPECT_TRUE(testing::savePicture(v.host, "ai-chip-failed-dark"));
  // The palette belongs to the whole application, so it is put back before the remaining checks
  // and later tests.
  QApplication::setPalette(light);
  v.chip->sync(AIChipPresentation::make(cases[6].in, keys({})));
  // Long names give way in the middle.
  const QString shown = v.chip->findChild<QLabel*>("text")->text();
  // The ellipsis is in the label's own text, so the shortening can be read from there. Both ends
  // must survive, because they tell the server and the model variant apart.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("Work") && shown.endsWith("K_M")) << shown.toStdString();

  auto in = inputs("ollama", "llama3.2:latest");
  in.installedOllamaModels = {"llama3.2:latest", "qwen2.5-coder"};
  in.installedCLITools = {ProviderType::codexCLI};
  in.readiness = {AIReadiness::Working{t0, AIReadiness::Source::request}};
  v.chip->sync(AIChipPresentation::make(in, keys({})));
  QMenu* menu = v.chip->connectionMenu();
  v.chip->click();  // anywhere on the chip opens the menu, below it
  ASSERT_TRUE(menu->isVisible());
  // Allows one pixel of difference at the chip's lower edge.
  EXPECT_GE(menu->y(), v.chip->mapToGlobal(QPoint(0, v.chip->height())).y() - 1);
  menu->hide();
  menu->adjustSize();
  EXPECT_TRUE(testing::savePicture(*menu, "ai-chip-menu"));
  QAction* qwen = v.action(menu, "qwen2.5-coder");
  ASSERT_TRUE(qwen);
  qwen->trigger();
  QAction* check = v.action(menu, "Check connection");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->toolTip().toStdString(), AIReadinessPresentation::checkMenuHelp());
  check->trigger();
  QAction* live = v.action(menu, "llama3.2:latest");
  ASSERT_TRUE(live);
  EXPECT_TRUE(live->isChecked());
  // Exactly the two triggered rows are reported, in order. Opening the menu and looking up the
  // live row report nothing.
  EXPECT_EQ(v.actions, (std::vector<ChipAction>{{ChipAction::SwitchProvider{"ollama", "qwen2.5-coder"}},
                                                {ChipAction::CheckConnection{}}}));
}

// The menu's actions reach the application model.
class AIChipActionTest : public ::testing::Test {
 public:
  // The home directory is declared before the scope that redirects to it, so it exists first and
  // is removed last.
  AIChipActionTest() : scoped_(home_.path()) {
    testing::prepareAppTestHome(home_.path());
    // Nothing answers here: a check fails at once.
    ::setenv("OLLAMA_HOST", "127.0.0.1:9", 1);
    AppState::Environment environment = testing::appTestEnvironment(main_, defaults_, home_.path() / "data", &window_);
    environment.configurationManager = &configuration_;
    environment.ollamaHost = ollama_.baseURL();
    // The route reads the settings and the consent through callbacks, so a switch or a new consent
    // counts at the next read without rebuilding the environment.
    environment.route.configuration = [this] { return configuration_.getConfiguration().llm; };
    environment.route.cloudConsentGiven = [this] { return defaults_.boolean(ConnectionSwitcher::consentDefaultsKey); };
    app_ = std::make_unique<AppState>(std::move(environment));
  }
  // Terminates first, pumps so that work already posted can finish while the app still exists,
  // then destroys it. The last drain empties the queue before the queue itself goes away.
  ~AIChipActionTest() override {
    app_->terminate();
    testing::MainLoopPump{main_}.pump(50ms);
    app_.reset();
    main_.drain();
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("OLLAMA_HOST");
  }

 protected:
  void perform(const ChipAction& a) { ChipAction::perform(*app_, a); }
  // The local model server's list, as the launch tasks fetch it.
  bool loadOllamaModels() {
    // The list arrives through the main queue, so the call has to pump for it. It returns false if
    // the list is still empty after 20 seconds.
    app_->engineLaunch()->refreshOllamaModels();
    return testing::MainLoopPump{main_}.until([&] { return !app_->engineLaunch()->installedOllamaModels().empty(); },
                                              20s);
  }
  bool checking() const { return std::holds_alternative<AIReadiness::Checking>(app_->aiReadiness().value); }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  // The launch tasks' local model server; the route's own address answers nothing.
  testing::OllamaServer ollama_;
  // Declared before the app, as are the defaults, the configuration and the key window, so all of
  // them outlive the app that refers to them.
  DrainableMainQueue main_;
  AppDefaults defaults_;
  ConfigurationManager configuration_{home_.path() / "data" / "config.json", defaults_};
  testing::KeyWindow window_;
  std::unique_ptr<AppState> app_;
};

TEST_F(AIChipActionTest, AChipFollowingTheModelRedrawsAndActsThere) {
  // The chip is local to the test and so is destroyed before the fixture's app. Nothing here calls
  // sync: each new text must come from the chip following the model.
  std::unique_ptr<AIChip> chip(AIChip::following(*app_));
  EXPECT_EQ(chip->presentation().text, "Ollama \u2014 choose a model");
  ASSERT_TRUE(loadOllamaModels());
  QAction* model = nullptr;
  // The model rows sit one level down, in the submenu of their engine.
  for (QAction* a : chip->connectionMenu()->actions())
    if (a->menu())
      for (QAction* inner : a->menu()->actions())
        if (inner->text() == "llama3.2:latest") model = inner;
  ASSERT_TRUE(model);
  model->trigger();
  EXPECT_EQ(app_->activeModel(), "llama3.2:latest");
  EXPECT_EQ(chip->presentation().text, "Ollama \u00B7 llama3.2:latest");
  // The switch starts its check at once, so this holds before the queue has been pumped.
  EXPECT_TRUE(checking());
  EXPECT_EQ(chip->presentation().mark->symbol, "ellipsis.circle");
  testing::MainLoopPump loop{main_};
  EXPECT_TRUE(loop.until([&] { return !app_->readiness()->checkRunning(); }, 20s));
  EXPECT_TRUE(chip->presentation().warning);  // nothing answers at that address
}

// The real window's status strip carries one chip, which names the live connection.
TEST_F(AIChipActionTest, TheMainWindowsStatusStripCarriesTheChip) {
  // The connection is switched before the window exists, so the chip must pick up the current
  // state when it starts to follow and not wait for a change.
  app_->connections()->switchTo(std::string("ollama"), "llama3.2:latest");
  MainTerminalWindow window;
  window.follow(*app_);
  window.resize(900, 500);
  window.show();
  testing::MainLoopPump{main_}.pump(100ms);
  std::vector<AIChip*> chips;  // no meta-object of its own: found by its C++ type
  for (QToolButton* b : window.findChildren<QToolButton*>())
    if (auto* chip = dynamic_cast<AIChip*>(b)) chips.push_back(chip);
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_TRUE(chips[0]->isVisible());
  EXPECT_EQ(chips[0]->presentation().text, "Ollama \u00B7 llama3.2:latest");
  EXPECT_TRUE(testing::savePicture(window, "main-window-ai-chip"));
}

TEST_F(AIChipActionTest, SwitchesThenChecksAndTheCheckCanBeCancelled) {
  perform({ChipAction::SwitchProvider{"ollama", "qwen2.5-coder"}});
  EXPECT_EQ(app_->activeModel(), "qwen2.5-coder");
  // The switch also records the model under its provider, which is what later puts it first in
  // that provider's menu.
  EXPECT_EQ(configuration_.getConfiguration().llm.lastModelByProvider->at("ollama"), "qwen2.5-coder");
  EXPECT_TRUE(app_->readiness()->checkRunning());
  EXPECT_TRUE(checking());
  // Cancelling takes effect within the call and returns the readiness to Unverified, not to
  // Failed.
  perform({ChipAction::CancelCheck{}});
  EXPECT_FALSE(app_->readiness()->checkRunning());
  EXPECT_TRUE(std::holds_alternative<AIReadiness::Unverified>(app_->aiReadiness().value));
  // With no check running, cancelling only drops a deferred one.
  perform({ChipAction::CancelCheck{}});
  EXPECT_FALSE(app_->readiness()->deferredReadinessTrigger());

  perform({ChipAction::CheckConnection{}});
  EXPECT_TRUE(checking());
  testing::MainLoopPump loop{main_};
  EXPECT_TRUE(loop.until([&] { return !app_->readiness()->checkRunning(); }, 20s));
  // The route's address refuses the connection, so a check that is left to finish must end as
  // Failed.
  EXPECT_TRUE(std::holds_alternative<AIReadiness::Failed>(app_->aiReadiness().value));
}

// No consent is stored in this fixture, so each cloud action raises a request. Each one is
// declined before the next action, so that the following assertions concern a new request.
TEST_F(AIChipActionTest, ACloudSwitchWaitsForConsentAndChecksNothingMeanwhile) {
  perform({ChipAction::SwitchProvider{"anthropic", "claude-sonnet-4-5"}});
  ASSERT_TRUE(app_->connections()->cloudConsentRequest());
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->origin, CloudConsentAlertPlan::Origin::switchConnection);
  EXPECT_EQ(app_->activeProviderType(), "ollama");  // held back
  EXPECT_FALSE(app_->readiness()->checkRunning());
  app_->connections()->declineCloudConsent();

  CustomServer lab;
  lab.id = Uuid::random();
  lab.name = "Lab";
  lab.baseURL = "https://lab.example.net/v1";
  lab.defaultModel = "m1";
  // A saved server is asked about under the OpenAI-compatible type. Its remote address makes it a
  // cloud connection, although the user named it.
  perform({ChipAction::SwitchServer{lab, "m1"}});
  ASSERT_TRUE(app_->connections()->cloudConsentRequest());
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->providerType, ProviderType::openAICompatible);
  app_->connections()->declineCloudConsent();

  perform({ChipAction::AllowCloudUse{"anthropic"}});
  ASSERT_TRUE(app_->connections()->cloudConsentRequest());
  // The origin differs from a switch: consent is asked for the connection given in the action, and
  // nothing is being switched.
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->origin, CloudConsentAlertPlan::Origin::readinessReview);
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->providerType, ProviderType::anthropic);
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->connectionName, std::nullopt);  // not the live type
  app_->connections()->declineCloudConsent();

  // The alert names a live preset as the chip does, so its message says where requests go.
  const ConnectionPreset* preset = nullptr;
  // The preset is chosen by its properties, so the test doesn't depend on any particular one being
  // in the list.
  for (const auto& p : ConnectionPresets::all())
    if (p.providerType == ProviderType::openAICompatible && p.id != "custom" && p.baseURL) preset = &p;
  ASSERT_TRUE(preset);
  Configuration c = configuration_.getConfiguration();
  c.llm.providerType = "openai_compatible";
  c.llm.activePresetID = preset->id;
  c.llm.baseURL = preset->baseURL;
  // The settings are written directly and not through the switcher, which makes the preset live
  // without raising a consent request of its own.
  ASSERT_FALSE(configuration_.updateConfiguration(c));
  perform({ChipAction::AllowCloudUse{"openai_compatible"}});
  ASSERT_TRUE(app_->connections()->cloudConsentRequest());
  EXPECT_EQ(app_->connections()->cloudConsentRequest()->connectionName, preset->displayName);
  EXPECT_EQ(CloudConsentAlertPlan::destination(ProviderType::openAICompatible,
                                               app_->connections()->cloudConsentRequest()->connectionName),
            "to " + preset->displayName);
}

TEST_F(AIChipActionTest, TheManagedEngineModelSettingsAndTheModelManager) {
  perform({ChipAction::SwitchMLXModel{"qwen3-4b"}});  // not on the engine: nothing
  EXPECT_EQ(app_->activeProviderType(), "ollama");
  defaults_.set(ConnectionSwitcher::consentDefaultsKey, true);
  app_->connections()->switchTo(std::string("mlx"), "gemma3-4b");
  ASSERT_EQ(app_->activeProviderType(), "mlx");
  // An empty or blank name is ignored, so the model in use stays.
  for (const char* blank : {"", " \t "}) {
    perform({ChipAction::SwitchMLXModel{blank}});
    EXPECT_EQ(app_->activeModel(), "gemma3-4b");
  }
  // The name is trimmed before it is stored, so both the active model and the remembered one lack
  // the spaces.
  perform({ChipAction::SwitchMLXModel{"  qwen3-4b "}});
  EXPECT_EQ(app_->activeModel(), "qwen3-4b");
  EXPECT_EQ(configuration_.getConfiguration().llm.lastModelByProvider->at("mlx"), "qwen3-4b");
  EXPECT_FALSE(app_->connections()->cloudConsentRequest());
  // Ends any check the switch started, so it can't run on during the steps below.
  perform({ChipAction::CancelCheck{}});

  perform({ChipAction::ShowModelManager{}});
  EXPECT_TRUE(app_->isShown(AppState::Sheet::modelManager));
  perform({ChipAction::OpenAISettings{}});
  EXPECT_EQ(app_->requestedSettingsTab(), AppState::SettingsTab::llm);
  perform({ChipAction::LoadModels{}});  // no key stored: nothing is listed
  // Gives a load time to deliver something, so that the empty result below means more than "not
  // yet".
  testing::MainLoopPump{main_}.pump(50ms);
  EXPECT_TRUE(app_->engineLaunch()->cloudModelsByProvider().empty());

  // The chip reads what the model publishes.
  ASSERT_TRUE(loadOllamaModels());
  const auto in = AIChipInputs::of(*app_);
  EXPECT_EQ(in.activeProviderType, "mlx");
  EXPECT_EQ(in.activeModel, "qwen3-4b");
  EXPECT_EQ(in.installedOllamaModels, app_->engineLaunch()->installedOllamaModels());
  // The inputs carry the server's list unfiltered. Embedding models are left out later, when the
  // menu is built.
  EXPECT_EQ(in.installedOllamaModels.size(), ollama_.models.size());
  EXPECT_EQ(in.llm.modelIdentifier, "qwen3-4b");
}

// "Load models…" lists the live connector's models in the background, and
// the chip's menu then offers them.
TEST(AIChipLoadModelsTest, LoadedModelsAppearInTheConnectorsMenu) {
  testing::TempDir home;
  testing::ScopedHome scoped(home.path());
  testing::prepareAppTestHome(home.path());
  testing::OpenAIServer server;
  DrainableMainQueue main;
  AppDefaults defaults;
  defaults.set(ConnectionSwitcher::consentDefaultsKey, true);
  ConfigurationManager configuration(home.path() / "data" / "config.json", defaults);
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "openai_compatible";
  c.llm.modelIdentifier = "gpt-4o";
  c.llm.baseURL = server.baseURL();
  // The last-used model differs on purpose from the live "gpt-4o", so that the order of the list
  // and the checkmark can be told apart below.
  c.llm.lastModelByProvider = std::map<std::string, std::string>{{"openai_compatible", "gpt-4o-mini"}};
  ASSERT_FALSE(configuration.updateConfiguration(c));
  // A random service name keeps this run's key apart from other entries in the same secret store.
  const std::string service = "korvex-chip-test-" + Uuid::random().toString();
  APIKeyStore keys(std::make_shared<SecretServiceBackend>(service));
  ASSERT_EQ(keys.setValueWithOutcome("sk-loopback", "openai_compatible"), APIKeyStore::WriteOutcome::preferredAccess);
  testing::KeyWindow window;
  {
    auto environment = testing::appTestEnvironment(main, defaults, home.path() / "data", &window);
    // The environment keeps pointers to these objects. They are declared outside the inner block,
    // so they outlive the app.
    environment.configurationManager = &configuration;
    environment.keys = &keys;
    environment.configuration = configuration.getConfiguration();
    environment.route.configuration = [&] { return configuration.getConfiguration().llm; };
    environment.route.cloudConsentGiven = [] { return true; };
    environment.route.readKey = [&](const std::string& account) { return keys.displayKeyOutcome(account); };
    AppState app(std::move(environment));
    // Declared after the app and therefore destroyed before it, while the model it follows still
    // exists.
    std::unique_ptr<AIChip> chip(AIChip::following(app));
    const Item* compat = find(chip->presentation().menu, "OpenAI-compatible \u00B7 gpt-4o");
    ASSERT_TRUE(compat);
    ASSERT_EQ(titles(compat->items), (std::vector<std::string>{"Load models\u2026"}));
    ChipAction::perform(app, *compat->items[0].action);
    testing::MainLoopPump loop{main};
    ASSERT_TRUE(
        loop.until([&] { return app.engineLaunch()->cloudModelsByProvider().count("openai_compatible"); }, 20s));
    // Looked up again because the loaded list gives the chip a new presentation, and the earlier
    // pointer led into the old one.
    compat = find(chip->presentation().menu, "OpenAI-compatible \u00B7 gpt-4o");
    ASSERT_TRUE(compat);
    // The last-used model first; the embedding model is no chat model; the live one carries the checkmark.
    EXPECT_EQ(titles(compat->items), (std::vector<std::string>{"gpt-4o-mini", "gpt-4o"}));
    EXPECT_TRUE(compat->items[1].checked);
    // Shows that the key saved in the secret store above is the one sent with the request for the
    // list.
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer sk-loopback");
    app.terminate();
  }
  // Writing no value removes the key, so the run leaves no entry behind. The app is already gone
  // by then and can't read the store any more.
  keys.setValueWithOutcome(std::nullopt, "openai_compatible");
  main.drain();
  server.stop();
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvex
