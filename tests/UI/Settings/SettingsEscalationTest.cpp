/*
 * Checks the choice of a second connection and model for handing work off, first as pure rules,
 * then as form state, then through the real widget. The rule tests build a catalogue from the
 * presets plus a few saved servers and compare what is offered, which model is proposed and what
 * the key probe reports. The form tests feed the configuration returned by one step into the next,
 * so the order of their steps matters. The widget test drives the picker and the text field and
 * reads the result back from the stored configuration. Key reads go through in-memory readers.
 */
#include "UI/Settings/SettingsEscalation.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <map>

#include "App/SettingsTestSupport.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using EscalationDesignationPicker::KeyReader;
using EscalationDesignationPicker::PresetKeyProbe;
using LLMProviderFactory::ProviderType;

// The id is random on every call, so a test has to build the expected "custom:" id from the
// returned object and cannot spell it out.
CustomServer server(const std::string& name, const std::string& address, const std::string& model,
                    ConnectionAdapter adapter = ConnectionAdapter::none) {
  CustomServer s;
  s.id = Uuid::random();
  s.name = name;
  s.baseURL = address;
  s.defaultModel = model;
  s.adapter = adapter;
  return s;
}

// The returned reader owns its map through the move capture, so it may outlive the argument. An
// account that is not listed reads as notFound, which is a different outcome from failed: the
// first means no key, the second that the key could not be read.
KeyReader keys(std::map<std::string, APIKeyStore::KeyReadOutcome> items) {
  return [items = std::move(items)](const std::string& account) {
    auto it = items.find(account);
    return it == items.end() ? APIKeyStore::KeyReadOutcome::notFound() : it->second;
  };
}

// The result refers into the catalogue passed in, so that vector must outlive it; a temporary
// would leave it dangling. An unknown id throws, which fails the test with the id in its message.
const ConnectionEntry& entryOf(const std::vector<ConnectionEntry>& catalog, const std::string& id) {
  for (const auto& e : catalog)
    if (e.id == id) return e;
  throw std::runtime_error("no entry " + id);
}

TEST(EscalationRules, OffersEveryConnectionButTheManagedEngineAndTheRowsThatOnlyAddOne) {
  // A saved server with the Azure adapter must be offered under its own "custom:" id even though
  // the "preset:azure" row is withheld below.
  const auto azure = server("Team Azure", "https://r.openai.azure.com", "gpt", ConnectionAdapter::azure);
  const auto lab = server("Lab", "http://10.0.0.2:8080/v1", "");
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {azure, lab});
  std::vector<std::string> offered;
  for (const auto& e : EscalationDesignationPicker::entries(catalog)) offered.push_back(e.id);
  for (const char* withheld : {"preset:mlx-managed", "preset:mlx", "preset:azure", "preset:bedrock", "preset:custom"})
    EXPECT_EQ(std::count(offered.begin(), offered.end(), withheld), 0) << withheld;
  // Comparing with exactly 1 catches a connection listed twice as well as one that is lost.
  for (const std::string& kept : std::vector<std::string>{
           "ollama", "preset:openai", "preset:anthropic", "preset:groq", "preset:lmstudio", "preset:claude_code_cli",
           "preset:codex_cli", "custom:" + azure.id.toString(), "custom:" + lab.id.toString()})
    EXPECT_EQ(std::count(offered.begin(), offered.end(), kept), 1) << kept;
  EXPECT_EQ(offered.front(), "ollama");  // catalogue order kept

  // A "custom:" id that matches no server gets a fixed text, because the id alone carries no
  // readable name. A preset id stays in its label, and the suffix tells a withheld preset from an
  // unknown one.
  EXPECT_EQ(EscalationDesignationPicker::staleDesignationLabel("custom:" + Uuid::random().toString()),
            "Removed connection");
  EXPECT_EQ(EscalationDesignationPicker::staleDesignationLabel("preset:azure"), "preset:azure (unavailable)");
  EXPECT_EQ(EscalationDesignationPicker::staleDesignationLabel("preset:gone"), "preset:gone (removed)");
}

TEST(EscalationRules, TheProposedModelNeverPointsAtTheDestinationAnsweringNow) {
  // The trailing slash is deliberate. The answering destination below spells the same address with
  // an upper-case scheme and no slash, and the two must still compare equal.
  const auto box = server("Box", "http://10.0.0.2:8080/v1/", "big");
  const auto bare = server("Bare", "http://10.0.0.3/v1", "");
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {box, bare});
  // The last models are keyed by provider type and not by connection. The saved server without a
  // default therefore takes "llama" from "openai_compatible", while the Groq preset proposes
  // nothing although it gets the same map.
  const std::map<std::string, std::string> last = {{"openai", "gpt-4o"}, {"openai_compatible", "llama"}};
  const auto boxAnswering = EscalationTargetCandidate::destinationID(ProviderType::openAICompatible, "big",
                                                                     std::string("HTTP://10.0.0.2:8080/v1"));
  // Claude Code is the exception among the cases: "opus" is proposed even when it is what answers
  // now. The saved server in the same position gets an empty proposal instead.
  const auto opusAnswering = EscalationTargetCandidate::destinationID(ProviderType::claudeCodeCLI, "opus", {});
  struct Case {
    const char* name;
    std::string id;
    std::optional<std::map<std::string, std::string>> last;
    std::optional<std::string> answering;
    std::string proposed;
  } cases[] = {
      {"Claude Code, even while it answers", "preset:claude_code_cli", last, opusAnswering, "opus"},
      {"Codex", "preset:codex_cli", std::nullopt, std::nullopt, "default"},
      {"a cloud preset has no default", "preset:groq", last, std::nullopt, ""},
      {"OpenAI: the last model used", "preset:openai", last, std::nullopt, "gpt-4o"},
      {"OpenAI without a last model", "preset:openai", std::nullopt, std::nullopt, ""},
      {"a saved server's default model", "custom:" + box.id.toString(), last, std::nullopt, "big"},
      {"the same model at the same address answers", "custom:" + box.id.toString(), last, boxAnswering, ""},
      {"a saved server without one: the type's last model", "custom:" + bare.id.toString(), last, std::nullopt,
       "llama"},
  };
  // An empty string stands for no proposal. For example, Box normally proposes its default "big",
  // but when "big" at Box's address is already answering the expected result is "".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscalationModelDefault::resolve(entryOf(catalog, c.id), {box, bare}, c.last, c.answering,
                                              ConnectionPresets::all()),
              c.proposed);
  }
}

TEST(EscalationRules, OnlyAnOpenAICompatiblePresetsKeyIsProbed) {
  const auto lab = server("Lab", "https://lab.example/v1", "m");
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {lab});
  using O = APIKeyStore::KeyReadOutcome;
  const auto probe = [&](const std::string& id, const KeyReader& read) {
    return EscalationDesignationPicker::presetKeyProbe(entryOf(catalog, id), catalog, ConnectionPresets::all(), read);
  };
  // In the expected probe the first flag is set when no usable key was found, and white space
  // counts as none. The last flag is set when the read failed; the first then stays false, since a
  // failed read does not prove that the key is missing. Connections that are not probed give a
  // default probe with no name.
  struct Case {
    const char* name;
    std::string id;
    std::map<std::string, O> items;
    PresetKeyProbe probe;
  } cases[] = {
      {"no key", "preset:groq", {}, {true, "Groq", false}},
      {"white space only", "preset:groq", {{"preset:groq", O::found(" \t")}}, {true, "Groq", false}},
      {"a key", "preset:groq", {{"preset:groq", O::found("gsk_1")}}, {false, "Groq", false}},
      {"unreadable", "preset:groq", {{"preset:groq", O::failed()}}, {false, "Groq", true}},
      {"OpenAI is never probed", "preset:openai", {}, {}},
      {"a saved server is never probed", "custom:" + lab.id.toString(), {}, {}},
      {"the local model server", "ollama", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe(c.id, keys(c.items)), c.probe);
  }
  // With no connection chosen there is nothing to probe, so the default value comes back.
  EXPECT_EQ(EscalationDesignationPicker::presetKeyProbe(std::nullopt, catalog, ConnectionPresets::all(), keys({})),
            PresetKeyProbe{});
}

// Keeps the form's state and the stored configuration side by side, as two things that must stay
// in step. The catalogue is built without saved servers, and the reader knows a key for Groq
// alone, so another probed preset counts as having none.
struct EscalationFormTest : ::testing::Test {
  std::vector<CustomServer> servers;
  std::vector<ConnectionEntry> catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {});
  KeyReader read = keys({{"preset:groq", APIKeyStore::KeyReadOutcome::found("gsk_1")}});
  EscalationDesignation form;
  LLMConfiguration stored;

  // An empty result means that the choice changed nothing, and the stored configuration is then
  // left as it is. The call also updates the form itself, which is why the tests look at modelText
  // and keyProbe afterwards.
  void choose(const std::optional<std::string>& id) {
    if (auto updated = form.connectionDidChange(id, stored, servers, catalog, read)) stored = *updated;
  }
  // The text goes into the form first because persisted() builds the new configuration from the
  // form's present state on top of the one passed in.
  void type(const std::string& text) {
    form.modelText = text;
    stored = form.persisted(stored);
  }
};

TEST_F(EscalationFormTest, ATypedModelCarriesOverBetweenCloudConnectionsButNeverToOrFromATool) {
  choose("preset:groq");
  EXPECT_EQ(form.modelText, "");
  EXPECT_EQ(form.note(stored, catalog), "Incomplete \u2014 enter a model to turn the /fix handoff on.");
  // Groq's key is in the reader, so the model was the last thing lacking and the note disappears.
  type("llama-3.3-70b");
  EXPECT_EQ(stored.escalationConnectionID, "preset:groq");
  EXPECT_EQ(stored.escalationModel, "llama-3.3-70b");
  EXPECT_FALSE(form.note(stored, catalog));
  choose("preset:deepseek");
  EXPECT_EQ(stored.escalationModel, "llama-3.3-70b");
  // Model names of a cloud service mean nothing to a command-line tool, so the typed text gives
  // way to the tool's own proposal. The step after it checks the other direction: "opus" must not
  // follow to a cloud connection.
  choose("preset:claude_code_cli");
  EXPECT_EQ(stored.escalationModel, "opus");
  choose("preset:openrouter");
  EXPECT_EQ(stored.escalationModel, std::nullopt);  // replaced by the proposal, here none
  // Blank text is stored as no model at all. Storing the spaces would make the designation look
  // complete.
  type("   ");
  EXPECT_EQ(stored.escalationModel, std::nullopt);
  EXPECT_EQ(form.note(stored, catalog), "Incomplete \u2014 enter a model to turn the /fix handoff on.");
  // Filling the picker with the stored id changes nothing.
  EXPECT_FALSE(form.connectionDidChange(stored.escalationConnectionID, stored, servers, catalog, read));
  // Choosing no connection clears the id, the model and the text together, and an empty
  // designation is not reported as incomplete.
  choose(std::nullopt);
  EXPECT_EQ(stored.escalationConnectionID, std::nullopt);
  EXPECT_EQ(stored.escalationModel, std::nullopt);
  EXPECT_EQ(form.modelText, "");
  EXPECT_FALSE(form.note(stored, catalog));
}

TEST_F(EscalationFormTest, ANoteSaysWhyTheHandOffIsOff) {
  // The answering destination is Claude Code with "opus", which is also what choosing that tool
  // proposes, so the choice lands on the destination already in use. Typing "sonnet" below is
  // enough to make it a different one.
  stored.providerType = "claude_code_cli";
  stored.modelIdentifier = "opus";
  choose("preset:claude_code_cli");
  EXPECT_EQ(form.note(stored, catalog),
            "This is the destination already answering \u2014 choose a different model or connection to turn the "
            "/fix handoff on.");
  type("sonnet");
  EXPECT_FALSE(form.note(stored, catalog));

  // The model identifier is not set again and was "opus", yet Codex still counts as already
  // answering. The expected note therefore suggests another connection and does not mention
  // another model.
  stored.providerType = "codex_cli";
  choose("preset:codex_cli");
  EXPECT_EQ(stored.escalationModel, "default");
  EXPECT_EQ(form.note(stored, catalog),
            "This is the destination already answering \u2014 pick a different connection to turn the /fix "
            "handoff on.");

  // The reader has to be replaced before choose(), because the key is probed there; type() does
  // not read keys.
  read = keys({});
  choose("preset:mistral");
  type("large");
  EXPECT_EQ(form.keyProbe, (PresetKeyProbe{true, "Mistral", false}));
  EXPECT_EQ(form.note(stored, catalog),
            "Add your Mistral API key (AI Provider \u25b8 Mistral, above) to turn the /fix handoff on.");
}

TEST_F(EscalationFormTest, AToolDesignationStoredWithoutAModelGetsTheToolsModel) {
  // The completion picks "sonnet" for Claude Code, unlike the "opus" proposed when the tool is
  // chosen in the picker.
  for (const auto& [id, model] :
       {std::pair<std::string, std::string>{"preset:claude_code_cli", "sonnet"}, {"preset:codex_cli", "default"}}) {
    SCOPED_TRACE(id);
    stored.escalationConnectionID = id;
    stored.escalationModel = std::nullopt;
    form.hydrate(stored, catalog, read);
    const auto completed = form.completeLegacyDesignation(stored, catalog);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->escalationModel, model);
    // A second run on the completed record returns nothing, so the completion can be repeated
    // without writing again.
    EXPECT_FALSE(form.completeLegacyDesignation(*completed, catalog));
  }
}

// Members are initialised in the order they are declared. The view comes last because its
// callbacks reach the other members through this, and Qt needs its application object before a
// widget can be built.
struct EscalationSectionTest : ::testing::Test, testing::SettingsFixture {
  bool widgets = (testing::widgetApp(), true);  // before the view
  CustomServerStore servers;
  std::map<std::string, APIKeyStore::KeyReadOutcome> items;
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> designations;
  SettingsEscalationSection view{{configuration, servers,
                                  [this](const std::string& account) {
                                    auto it = items.find(account);
                                    return it == items.end() ? APIKeyStore::KeyReadOutcome::notFound() : it->second;
                                  },
                                  // The safety settings' store, as the application hands it in.
                                  [this](std::optional<std::string> id, std::optional<std::string> model) {
                                    // The copies are recorded before the moves below; recording
                                    // later would store moved-from values. The configuration is
                                    // read afresh so that the other settings survive the update.
                                    designations.emplace_back(id, model);
                                    Configuration c = configuration.getConfiguration();
                                    c.llm.escalationConnectionID = std::move(id);
                                    c.llm.escalationModel = std::move(model);
                                    return configuration.updateConfiguration(c);
                                  }}};
  // The search stops at direct children, so a combo box nested deeper cannot be returned. The
  // result is dereferenced unchecked, so the view must have such a child.
  QComboBox& picker() { return *view.findChild<QComboBox*>(QString(), Qt::FindDirectChildrenOnly); }
  QLineEdit& modelField() { return *view.findChild<QLineEdit*>(); }
};

// Each choice and each keystroke reaches "config.json" at once; a designation
// of a removed server stays visible, disabled, with its id as its tooltip.
TEST_F(EscalationSectionTest, WritesAtOnceAndKeepsAStaleDesignationVisible) {
  const auto box = server("Box", "https://box.example/v1", "big");
  servers.upsert(box.name, box);
  view.resize(640, 200);
  view.show();
  const int boxRow = picker().findData(QString::fromStdString("custom:" + box.id.toString()));
  // findData gives -1 for a missing row, and row 0 is the None choice, so a server must be above
  // 0.
  ASSERT_GT(boxRow, 0);
  // Qt sends activated for a user's choice and not for setCurrentIndex, so the test emits the
  // signal itself.
  picker().setCurrentIndex(boxRow);
  emit picker().activated(boxRow);
  EXPECT_EQ(stored().llm.escalationConnectionID, "custom:" + box.id.toString());
  EXPECT_EQ(stored().llm.escalationModel, "big");
  EXPECT_TRUE(modelField().isVisible());
  EXPECT_EQ(modelField().text(), "big");
  // With the old text selected, the first key replaces "big" instead of adding to it.
  modelField().selectAll();
  QTest::keyClicks(&modelField(), "bigger");
  EXPECT_EQ(stored().llm.escalationModel, "bigger");
  ASSERT_FALSE(designations.empty());  // every change through the safety settings' store
  EXPECT_EQ(designations.back(),
            std::pair(std::optional("custom:" + box.id.toString()), std::optional<std::string>("bigger")));

  servers.remove(box.id);
  view.sync();
  ASSERT_GE(picker().count(), 2);
  EXPECT_EQ(picker().currentIndex(), 1);
  EXPECT_EQ(picker().itemText(1), "Removed connection");
  EXPECT_EQ(picker().itemData(1, Qt::ToolTipRole).toString().toStdString(), "custom:" + box.id.toString());
  auto* model = qobject_cast<QStandardItemModel*>(picker().model());
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->item(1)->isEnabled());
  EXPECT_TRUE(modelField().isVisible());  // an id that names no entry keeps the text field
  EXPECT_EQ(stored().llm.escalationConnectionID, "custom:" + box.id.toString());
  testing::savePicture(view, "settings-escalation-stale");

  // The current index is still 1 here, so the handler has to go by the row the signal carries.
  emit picker().activated(0);  // None
  EXPECT_EQ(stored().llm.escalationConnectionID, std::nullopt);
  EXPECT_EQ(stored().llm.escalationModel, std::nullopt);
  EXPECT_FALSE(modelField().isVisible());
}

}  // namespace
}  // namespace korvex
