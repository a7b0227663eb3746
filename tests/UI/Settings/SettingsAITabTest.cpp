#include "UI/Settings/SettingsAITab.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "App/SettingsTestSupport.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Settings/ProviderGridDelegate.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

// The keyring as a map; accounts named in `failing` refuse writes.
struct MemoryKeys {
  std::map<std::string, std::string> items;
  std::set<std::string> failing, unreadable;
  SettingsAIForm::KeyReader reader() {
    return [this](const std::string& account) {
      if (unreadable.count(account)) return APIKeyStore::KeyReadOutcome::failed();
      auto it = items.find(account);
      return it == items.end() ? APIKeyStore::KeyReadOutcome::notFound()
                               : APIKeyStore::KeyReadOutcome::found(it->second);
    };
  }
  SettingsAIForm::KeyWriter writer() {
    return [this](std::optional<std::string_view> value, const std::string& account) {
      if (failing.count(account)) return KeychainWriteOutcome::failed;
      if (value && !value->empty())
        items[account] = std::string(*value);
      else
        items.erase(account);
      return KeychainWriteOutcome::preferredAccess;
    };
  }
};

struct AIFormTest : ::testing::Test {
  MemoryKeys keys;
  CustomServerStore store;
  SettingsAIForm form;

  void pasteBedrock(const std::string& name, const std::string& id, const std::string& secret) {
    form.bedrockName = name;
    form.bedrockRegion = "  eu-west-2 ";
    form.bedrockMode = BedrockCredentialMode::staticKeys;
    form.bedrockAccessKeyID = id;
    form.bedrockSecret = secret;
    form.bedrockModel = "anthropic.claude-3-haiku-20240307-v1:0";
  }
};

// Each of the nine kinds comes back from Apply as it was stored, key
// accounts following the kind.
TEST_F(AIFormTest, HydratesEveryKindAndStagesItBackUnchanged) {
  CustomServer server;
  server.id = Uuid::random();
  server.name = "Lab";
  server.baseURL = "http://127.0.0.1:8080/v1";
  server.requiresKey = true;
  store.upsert("Lab", server);
  keys.items["openai"] = "sk-openai";
  keys.items[CustomServerKeychain::account(server.id)] = "sk-lab";
  struct Case {
    std::string type;
    std::optional<std::string> baseURL;
    bool onServer;
    std::optional<std::string> account;
    std::string keyShown;
  };
  const std::vector<Case> cases = {
      {"ollama", std::nullopt, false, std::nullopt, ""},
      {"openai", std::nullopt, false, "openai", "sk-openai"},
      {"anthropic", std::nullopt, false, "anthropic", ""},
      {"openai_compatible", "http://127.0.0.1:8080/v1", true, CustomServerKeychain::account(server.id), "sk-lab"},
      {"openai_compatible", "https://api.example.org/v1", false, "openai_compatible", ""},
      {"azure_openai", "https://r.openai.azure.com", false, std::nullopt, ""},
      {"bedrock", "https://bedrock-runtime.us-east-1.amazonaws.com", false, std::nullopt, ""},
      {"claude_code_cli", std::nullopt, false, std::nullopt, ""},
      {"codex_cli", std::nullopt, false, std::nullopt, ""},
      {"mlx", "http://127.0.0.1:8081/v1", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LLMConfiguration llm;
    llm.providerType = c.type;
    llm.modelIdentifier = "m-" + c.type;
    llm.baseURL = c.baseURL;
    if (c.onServer) llm.activeCustomServerID = server.id, llm.activeCustomServerRequiresKey = true;
    llm.lastModelByProvider = std::map<std::string, std::string>{{c.type, llm.modelIdentifier}};
    SettingsAIForm f;
    f.hydrate(llm, store.servers(), keys.reader());
    EXPECT_EQ(f.stagedKeyAccount(), c.account);
    EXPECT_EQ(f.keyField.text, c.keyShown);
    EXPECT_EQ(f.staged(llm, store.servers()), llm);
  }
}

TEST_F(AIFormTest, SwitchingConnectionsStagesTheNewOneAndItsKey) {
  keys.items["anthropic"] = "sk-ant";
  LLMConfiguration llm;
  llm.modelIdentifier = "llama3";
  form.hydrate(llm, store.servers(), keys.reader());
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), store.servers());
  const auto find = [&](LLMProviderFactory::ProviderType type) {
    for (const auto& e : entries)
      if (e.providerType == type && !std::holds_alternative<ConnectionEntry::Custom>(e.source)) return e;
    throw std::runtime_error("no entry");
  };
  EXPECT_TRUE(form.selectConnection(find(LLMProviderFactory::ProviderType::anthropic), store.servers(), keys.reader()));
  EXPECT_EQ(form.providerTypeString, "anthropic");
  EXPECT_EQ(form.modelIdentifier, "");
  EXPECT_EQ(form.keyField.text, "sk-ant");
  EXPECT_FALSE(form.pendingKey());
  form.userTypedKey("sk-new");
  EXPECT_EQ(form.pendingKey(), "sk-new");
  // A listing started before a newer one is dropped; an empty model takes the first listed.
  const auto older = ++form.loadModelsGeneration;
  const auto newer = ++form.loadModelsGeneration;
  EXPECT_FALSE(form.applyListing(older, {"claude-old"}));
  EXPECT_TRUE(form.applyListing(newer, {"claude-sonnet-4", "claude-haiku"}));
  EXPECT_EQ(form.modelIdentifier, "claude-sonnet-4");
  const auto staged = form.staged(llm, store.servers());
  EXPECT_EQ(staged.providerType, "anthropic");
  EXPECT_EQ(staged.modelIdentifier, "claude-sonnet-4");
  EXPECT_FALSE(staged.baseURL);
  // Bedrock as a new connection starts from the panel's defaults and loads nothing.
  form.bedrockRegion = "ap-south-1";
  EXPECT_FALSE(form.selectConnection(find(LLMProviderFactory::ProviderType::bedrock), store.servers(), keys.reader()));
  EXPECT_EQ(form.providerTypeString, "bedrock");
  EXPECT_EQ(form.bedrockRegion, "us-east-1");
  EXPECT_EQ(form.bedrockMode, BedrockCredentialMode::profile);
  EXPECT_EQ(form.bedrockProfileName, "default");
  EXPECT_FALSE(form.stagedKeyAccount());
}

TEST_F(AIFormTest, AKeyCrossesPlainHTTPOnlyToThisComputer) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"https://api.example.org/v1", true},
      {"http://127.0.0.1:8080/v1", true},
      {"HTTP://localhost:1234/v1", true},
      {"http://[::1]:8080/v1", true},
      {"http://api.example.org/v1", false},
      {"http://127.0.0.1.example.org/v1", false},
      {"http://192.168.1.5:8080/v1", false},
      {" http://10.0.0.1/v1", false},
  };
  form.providerTypeString = "openai_compatible";
  form.keyField.text = "sk-secret";
  for (const auto& [address, travels] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(SettingsAIForm::keyMayTravel(address), travels);
    form.baseURL = address;
    EXPECT_EQ(form.listingKey(store.servers()).has_value(), travels);
  }
}

TEST_F(AIFormTest, BedrockValidationNamesTheFirstMissingField) {
  struct Case {
    std::string region;
    BedrockCredentialMode mode;
    std::string id, secret, profile, model;
    std::optional<std::string> reason;
  };
  const auto keysMode = BedrockCredentialMode::staticKeys, profile = BedrockCredentialMode::profile;
  const std::vector<Case> cases = {
      {"", profile, "", "", "default", "m", "Enter an AWS region to add the connection."},
      {"US-EAST-1", profile, "", "", "default", "m", "Region must look like us-east-1."},
      {"useast1", profile, "", "", "default", "m", "Region must look like us-east-1."},
      {"us-east", profile, "", "", "default", "m", "Region must look like us-east-1."},
      {" us-east-1 ", profile, "", "", "default", "m", std::nullopt},
      {"us-east-1", keysMode, "AKIA1", "", "", "m", "Enter your AWS secret access key to add the connection."},
      {"us-east-1", keysMode, "", "s", "", "m", "Enter your AWS access key ID to add the connection."},
      {"us-east-1", profile, "", "", " ", "m", "Enter an AWS profile name to add the connection."},
      {"us-east-1", keysMode, "AKIA1", "s", "", "", "Enter a model or inference-profile id to add the connection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region + "/" + c.id + "/" + c.model);
    form.bedrockRegion = c.region;
    form.bedrockMode = c.mode;
    form.bedrockAccessKeyID = c.id;
    form.bedrockSecret = c.secret;
    form.bedrockProfileName = c.profile;
    form.bedrockModel = c.model;
    EXPECT_EQ(form.bedrockValidationReason(store), c.reason);
  }
}

// Add Connection: pasted keys go to the keyring as one sorted JSON item; a
// re-save with blank fields keeps them; profile mode removes them; a refused
// write saves nothing.
TEST_F(AIFormTest, BedrockSaveWritesKeepsAndRemovesTheKeys) {
  pasteBedrock("", "AKIAEXAMPLE", "wJalrXUtnFEMI/K7MDENG");
  form.bedrockSessionToken = "  ";
  auto saved = form.saveBedrockServer(store, keys.writer());
  ASSERT_TRUE(saved.outcome && saved.outcome->savedID());
  ASSERT_EQ(store.servers().size(), 1u);
  const CustomServer server = store.servers().front();
  EXPECT_EQ(server.name, "Bedrock eu-west-2");
  EXPECT_EQ(server.baseURL, BedrockRequest::runtimeBaseURL("eu-west-2"));
  EXPECT_TRUE(server.requiresKey);
  ASSERT_TRUE(server.bedrock);
  EXPECT_EQ(server.bedrock->region, "eu-west-2");
  const std::string account = CustomServerKeychain::account(server.id);
  ASSERT_TRUE(keys.items.count(account));
  EXPECT_EQ(keys.items[account], R"({"accessKeyID":"AKIAEXAMPLE","secretAccessKey":"wJalrXUtnFEMI/K7MDENG"})");
  // The form now shows the saved server, its pasted fields emptied.
  EXPECT_EQ(form.activeCustomServerID, server.id);
  EXPECT_EQ(form.providerTypeString, "bedrock");
  EXPECT_TRUE(form.bedrockSecret.empty());
  EXPECT_EQ(form.bedrockSavedKeys, SettingsAIForm::KeyLoaded::key);
  const auto staged = form.staged(LLMConfiguration{}, store.servers());
  EXPECT_EQ(staged.activeBedrockCredentialMode, "staticKeys");
  EXPECT_EQ(staged.modelIdentifier, "anthropic.claude-3-haiku-20240307-v1:0");

  // Blank fields under the same name keep the stored keys.
  EXPECT_TRUE(form.bedrockSaveKeepsSavedKeys(store));
  EXPECT_FALSE(form.bedrockValidationReason(store));
  ASSERT_TRUE(form.saveBedrockServer(store, keys.writer()).outcome->savedID());
  EXPECT_TRUE(keys.items.count(account));
  // One pasted field ends keeping them.
  form.bedrockAccessKeyID = "AKIAOTHER";
  EXPECT_EQ(form.bedrockValidationReason(store), "Enter your AWS secret access key to add the connection.");

  // A refused write leaves the saved server and its keys as they were.
  form.bedrockSecret = "new-secret";
  keys.failing.insert(account);
  saved = form.saveBedrockServer(store, keys.writer());
  EXPECT_EQ(saved.outcome, (ConnectionSheetSave::Outcome{ConnectionSheetSave::Outcome::KeyLost{server.id}}));
  EXPECT_EQ(form.bedrockSaveError, saved.outcome->bedrockFailureMessage());
  EXPECT_EQ(form.bedrockSecret, "new-secret");
  keys.failing.clear();

  // Profile mode removes them and needs no key.
  form.bedrockMode = BedrockCredentialMode::profile;
  form.bedrockProfileName = " work ";
  ASSERT_TRUE(form.saveBedrockServer(store, keys.writer()).outcome->savedID());
  EXPECT_FALSE(keys.items.count(account));
  ASSERT_EQ(store.servers().size(), 1u);
  EXPECT_FALSE(store.servers().front().requiresKey);
  EXPECT_EQ(store.servers().front().bedrock->profileName, "work");
  EXPECT_EQ(store.servers().front().id, server.id);
}

TEST_F(AIFormTest, ANewBedrockConnectionWhoseKeysCannotBeSavedIsNotAdded) {
  pasteBedrock("Ops", "AKIAEXAMPLE", "secret");
  // The new server's id is random: every write is refused.
  auto refuse = [](std::optional<std::string_view>, const std::string&) { return KeychainWriteOutcome::failed; };
  const auto saved = form.saveBedrockServer(store, refuse);
  EXPECT_EQ(saved.outcome, ConnectionSheetSave::Outcome{ConnectionSheetSave::Outcome::KeyNotSaved{}});
  EXPECT_TRUE(store.servers().empty());
  EXPECT_EQ(form.providerTypeString, "ollama");
}

// The tab in the window: a Bedrock connection added with pasted keys is
// saved, its keys only in the keyring, and Apply stages it.
struct AITabTest : ::testing::Test, testing::SettingsFixture {
  MemoryKeys keys;
  CustomServerStore store;
  // What the listings were asked, and what a key lists: the lister runs on the tab's threads.
  struct Listings {
    std::mutex mutex;
    std::vector<std::pair<LLMProviderFactory::ProviderType, std::optional<std::string>>> calls;
    std::map<std::string, ListingOutcome> byKey;
    std::atomic<bool> holdKeyless{false};  // a keyless listing waits (deaf to its stop) until released
    bool askedWith(const std::string& key) {
      std::lock_guard lock(mutex);
      return std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.second == key; });
    }
  };
  std::shared_ptr<Listings> listings = std::make_shared<Listings>();
  std::unique_ptr<SettingsAITab> tab;

  AITabTest() {
    testing::widgetApp();
    store.setAutosaveURL(dir / "custom-servers.json");
  }
  ~AITabTest() override {
    listings->holdKeyless = false;  // the tab joins its listings as it goes
    tab.reset();
  }
  SettingsAITab& open() {
    tab = std::make_unique<SettingsAITab>(SettingsAITab::Services{
        configuration,
        store,
        keys.reader(),
        keys.writer(),
        [l = listings](LLMProviderFactory::ProviderType type, const std::optional<std::string>& key,
                       const std::optional<std::string>&, std::stop_token) {
          if (!key)
            while (l->holdKeyless.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          std::lock_guard lock(l->mutex);
          l->calls.emplace_back(type, key);
          if (key)
            if (auto it = l->byKey.find(*key); it != l->byKey.end()) return it->second;
          return ListingOutcome{{"llama3.2", "nomic-embed-text"}};
        },
        {},
        {},
        {},
        {},
        {},
        {}});
    tab->resize(900, 700);
    tab->show();
    return *tab;
  }
  template <typename W>
  W* named(const QString& accessible) {
    for (W* w : tab->findChildren<W*>())
      if (w->accessibleName() == accessible && w->isVisibleTo(tab.get())) return w;
    return nullptr;
  }
  void type(const QString& field, const QString& text) {
    auto* edit = named<QLineEdit>(field);
    ASSERT_TRUE(edit) << field.toStdString();
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(AITabTest, AddsABedrockConnectionWithPastedKeys) {
  open();
  // The local model server's list arrives without its embedding models.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->form().availableModels.size() == 1; }, 30000));
  EXPECT_EQ(tab->form().modelIdentifier, "llama3.2");
  tab->selectConnection("preset:bedrock");
  auto* add = named<QPushButton>("Add Connection");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->isEnabled());  // profile "default" in us-east-1, but no model yet
  named<QComboBox>("Credentials")->setCurrentIndex(1);
  type("Name", "Team Bedrock");
  type("Access Key ID", "AKIAE2EEXAMPLE");
  EXPECT_FALSE(add->isEnabled());
  type("Secret access key", "s3cr3t-never-in-a-file");
  type("Model / profile id", "anthropic.claude-3-haiku-20240307-v1:0");
  ASSERT_TRUE(add->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_GE(named<QLineEdit>("Secret access key")->height(), named<QLineEdit>("Name")->height());
  testing::savePicture(*tab, "settings-ai-bedrock");
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(store.servers().size(), 1u);
  const auto id = store.servers().front().id;
  EXPECT_TRUE(keys.items.count(CustomServerKeychain::account(id)));
  EXPECT_TRUE(named<QLineEdit>("Secret access key")->text().isEmpty());
  for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::readFile(entry.path()).find("s3cr3t"), std::string::npos) << entry.path();
    }
  }
  Configuration record = configuration.getConfiguration();
  ASSERT_FALSE(tab->stage(record));
  EXPECT_EQ(record.llm.providerType, "bedrock");
  EXPECT_EQ(record.llm.activeCustomServerID, id);
  EXPECT_EQ(record.llm.activeBedrockCredentialMode, "staticKeys");
  EXPECT_EQ(record.llm.modelIdentifier, "anthropic.claude-3-haiku-20240307-v1:0");
}

// The column shows the catalog's sections under their titles, which are never chosen;
// a connection without a subtitle takes one line.
TEST_F(AITabTest, TheProviderColumnShowsTitledSections) {
  CustomServer server;
  server.id = Uuid::random();
  server.name = "Lab";
  server.baseURL = "http://127.0.0.1:8080/v1";
  store.upsert("Lab", server);
  open();
  auto* grid = named<QListWidget>("Connections");
  ASSERT_TRUE(grid);
  std::vector<std::string> titles;
  for (int row = 0; row < grid->count(); ++row) {
    auto* item = grid->item(row);
    if (item->data(ProviderGridDelegate::sectionTitleRole).toBool()) {
      titles.push_back(item->text().toStdString());
      EXPECT_FALSE(item->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled));
      continue;
    }
    // A name line, and a caption line only for a connection with a subtitle.
    const bool two = !item->data(ProviderGridDelegate::subtitleRole).toString().isEmpty();
    EXPECT_LT(grid->visualItemRect(item).height(), two ? 56 : 36) << item->text().toStdString();
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Local \u2014 on your computer", "Cloud \u2014 bring your own key", "Custom"}));
  EXPECT_EQ(grid->item(0)->data(ProviderGridDelegate::sectionTitleRole).toBool(), true);
  // Arrows step over a title onto the next section's first row.
  int custom = -1;
  for (int row = 0; row < grid->count(); ++row)
    if (grid->item(row)->text() == "Custom") custom = row;
  ASSERT_GT(custom, 0);
  tab->selectConnection(grid->item(custom - 1)->data(Qt::UserRole).toString().toStdString());
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentRow(), custom + 1);
  EXPECT_EQ(tab->form().providerTypeString, "openai_compatible");
  testing::savePicture(*tab, "settings-ai-grid");
}

TEST_F(AITabTest, ATypedKeyIsWrittenOnlyByApply) {
  open();
  // Typing a row's name in the grid chooses it, as a click does.
  auto* grid = named<QListWidget>("Connections");
  ASSERT_TRUE(grid);
  grid->setFocus();
  QTest::keyClicks(grid, "OpenAI");
  ASSERT_EQ(tab->form().providerTypeString, "openai");
  auto* key = named<QLineEdit>("API Key");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  type("API Key", "sk-typed");
  EXPECT_FALSE(keys.items.count("openai"));
  Configuration record = configuration.getConfiguration();
  ASSERT_FALSE(tab->stage(record));
  EXPECT_EQ(keys.items["openai"], "sk-typed");
  EXPECT_EQ(record.llm.providerType, "openai");
  keys.failing.insert("openai");
  type("API Key", "-more");
  EXPECT_TRUE(tab->stage(record));
}

// The check tests only the live connection: a changed form or a typed key
// asks to apply first; a running check can be cancelled.
TEST_F(AITabTest, TheConnectionCheckTestsOnlyTheLiveConnection) {
  AIReadiness readiness;
  int checks = 0, cancels = 0;
  tab = std::make_unique<SettingsAITab>(SettingsAITab::Services{configuration,
                                                                store,
                                                                keys.reader(),
                                                                keys.writer(),
                                                                {},
                                                                {},
                                                                [&] { return readiness; },
                                                                [] { return AIRouteStatus{AIRouteStatus::Local{}}; },
                                                                [&] { ++checks; },
                                                                [&] { ++cancels; },
                                                                {}});
  tab->resize(900, 700);
  tab->show();
  auto* check = named<QPushButton>("Check the connection");
  ASSERT_TRUE(check);
  ASSERT_TRUE(check->isEnabled());
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(checks, 1);
  readiness.value = AIReadiness::Checking{std::chrono::system_clock::now()};
  tab->selectConnection("ollama");
  EXPECT_EQ(check->text(), "Cancel");
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  readiness.value = AIReadiness::Unverified{};
  tab->selectConnection("preset:openai");
  EXPECT_FALSE(check->isEnabled());
  tab->selectConnection("ollama");
  EXPECT_TRUE(check->isEnabled());
  named<QComboBox>("Model")->setEditText("another-model");
  tab->selectConnection("ollama");
  EXPECT_FALSE(check->isEnabled());
  QCoreApplication::processEvents();
  testing::savePicture(*tab, "settings-ai-check");
}

TEST_F(AIFormTest, FollowsALiveConnectionChangedElsewhereOnlyWhileUntouched) {
  LLMConfiguration live;
  live.modelIdentifier = "llama3";
  EXPECT_FALSE(form.syncWithLiveConnection(live, store.servers(), keys.reader()));  // no baseline yet
  form.hydrate(live, store.servers(), keys.reader());
  EXPECT_FALSE(form.syncWithLiveConnection(live, store.servers(), keys.reader()));
  LLMConfiguration moved = live;
  moved.providerType = "anthropic";
  moved.modelIdentifier = "claude-sonnet-4";
  const auto generation = form.loadModelsGeneration;
  EXPECT_TRUE(form.syncWithLiveConnection(moved, store.servers(), keys.reader()));
  EXPECT_EQ(form.providerTypeString, "anthropic");
  EXPECT_GT(form.loadModelsGeneration, generation);
  EXPECT_FALSE(form.syncWithLiveConnection(moved, store.servers(), keys.reader()));
  // Edited in the form: a later switch elsewhere leaves the form alone.
  form.modelIdentifier = "claude-haiku";
  LLMConfiguration again = moved;
  again.providerType = "openai";
  EXPECT_FALSE(form.syncWithLiveConnection(again, store.servers(), keys.reader()));
  EXPECT_EQ(form.modelIdentifier, "claude-haiku");
  form.hydrate(moved, store.servers(), keys.reader());
  form.userTypedKey("sk-typed");
  EXPECT_FALSE(form.syncWithLiveConnection(again, store.servers(), keys.reader()));
  EXPECT_EQ(form.providerTypeString, "anthropic");
}

TEST_F(AIFormTest, ATypedKeyOrAnotherConnectionAsksToApplyFirst) {
  LLMConfiguration live;
  live.providerType = "openai";
  live.modelIdentifier = "gpt-4o";
  keys.items["openai"] = "sk-live";
  form.hydrate(live, store.servers(), keys.reader());
  const AIReadiness idle;
  EXPECT_EQ(form.checkRowState(idle, live, store.servers()), SettingsAIForm::CheckRowState::ready);
  form.userTypedKey("sk-other");  // a typed key is a pending write
  EXPECT_EQ(form.checkRowState(idle, live, store.servers()), SettingsAIForm::CheckRowState::applyFirst);
  form.userTypedKey(" sk-live\n");  // the stored key typed back is no edit
  EXPECT_EQ(form.checkRowState(idle, live, store.servers()), SettingsAIForm::CheckRowState::ready);
  form.hydrate(live, store.servers(), keys.reader());
  form.userTypedKey("");  // clearing a loaded key is a pending removal
  EXPECT_EQ(form.checkRowState(idle, live, store.servers()), SettingsAIForm::CheckRowState::applyFirst);
  form.hydrate(live, store.servers(), keys.reader());
  form.modelIdentifier = "gpt-4.1";
  EXPECT_EQ(form.checkRowState(idle, live, store.servers()), SettingsAIForm::CheckRowState::applyFirst);
  const AIReadiness checking{AIReadiness::Checking{std::chrono::system_clock::now()}};
  EXPECT_EQ(form.checkRowState(checking, live, store.servers()), SettingsAIForm::CheckRowState::checking);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// A key typed and left for another connection is said to be discarded; a
// live saved server that moved to another origin comes up without its key,
// asking for it again; a discard notice outlives the hydration, that one not.
TEST_F(AIFormTest, KeyNoticesFollowTheKeyFieldAcrossConnections) {
  LLMConfiguration live;
  live.providerType = "openai";
  form.hydrate(live, store.servers(), keys.reader());
  form.userTypedKey("sk-typed");
  const auto entry = [&](const std::string& id) {
    for (const auto& e : ConnectionCatalog::entries(ConnectionPresets::all(), store.servers()))
      if (e.id == id) return e;
    throw std::runtime_error(id);
  };
  form.selectConnection(entry("preset:anthropic"), store.servers(), keys.reader());
  ASSERT_TRUE(form.discardNotice);
  EXPECT_EQ(form.discardNotice->text(), "The key you typed for OpenAI was discarded because the connection changed.");
  EXPECT_EQ(form.keyField, SettingsKeyField::empty());

  CustomServer lab;
  lab.id = Uuid::random();
  lab.name = "Lab";
  lab.baseURL = "https://lab.example/v1";
  lab.requiresKey = true;
  store.upsert(lab.name, lab);
  keys.items[CustomServerKeychain::account(lab.id)] = "sk-lab";
  LLMConfiguration moved;
  moved.providerType = "openai_compatible";
  moved.baseURL = "https://elsewhere.example/v1";
  moved.activeCustomServerID = lab.id;
  moved.activeCustomServerRequiresKey = true;
  form.hydrate(moved, store.servers(), keys.reader());
  EXPECT_EQ(form.keyField, SettingsKeyField::empty());  // the saved key does not follow
  ASSERT_TRUE(form.keyNotice);
  EXPECT_EQ(*form.keyNotice, (SettingsKeyNotice{SettingsKeyNotice::Reenter{lab.id, "Lab"}}));
  ASSERT_TRUE(form.discardNotice);  // a discarded key is still said
  EXPECT_TRUE(SettingsAIForm::leavesSavedAddress(&lab, form.baseURL));
  // Typing answers both notices.
  form.userTypedKey("sk-new");
  EXPECT_FALSE(form.keyNotice);
  EXPECT_FALSE(form.discardNotice);
  // The saved server's row puts the form back on its own address and key.
  form.selectConnection(entry("custom:" + lab.id.toString()), store.servers(), keys.reader(), nullptr, moved);
  EXPECT_EQ(form.baseURL, lab.baseURL);
}

// The preset picker: a preset row takes its address, key slot and no model;
// the preset the address already has, or "Custom", changes nothing else; a
// pick that would leave a bound saved server selects the preset instead.
TEST_F(AIFormTest, ThePresetPickerMovesTheFormToThePresetsAddressAndKey) {
  keys.items["preset:groq"] = "gsk_saved";
  LLMConfiguration live;
  live.providerType = "openai_compatible";
  live.baseURL = "https://lab.example/v1";
  live.modelIdentifier = "llama";
  form.hydrate(live, store.servers(), keys.reader());
  EXPECT_EQ(form.byokPresetID, "custom");
  form.userTypedKey("sk-typed");
  const auto generation = form.loadModelsGeneration;
  EXPECT_FALSE(form.userPickedPreset("groq", store.servers(), keys.reader(), live));
  EXPECT_EQ(form.byokPresetID, "groq");
  EXPECT_EQ(form.baseURL, "https://api.groq.com/openai/v1");
  EXPECT_EQ(form.activePresetID, "groq");
  EXPECT_EQ(form.keyField.text, "gsk_saved");
  EXPECT_EQ(form.modelIdentifier, "");
  EXPECT_GT(form.loadModelsGeneration, generation);
  ASSERT_TRUE(form.discardNotice);
  EXPECT_EQ(form.discardNotice->text(),
            "The key you typed for OpenAI-compatible was discarded because the connection changed.");
  form.modelIdentifier = "llama-3.3";
  form.userPickedPreset("groq", store.servers(), keys.reader(), live);
  EXPECT_EQ(form.modelIdentifier, "llama-3.3");
  form.userPickedPreset("custom", store.servers(), keys.reader(), live);
  EXPECT_EQ(form.byokPresetID, "custom");
  EXPECT_EQ(form.baseURL, "https://api.groq.com/openai/v1");

  CustomServer lab;
  lab.id = Uuid::random();
  lab.name = "Lab";
  lab.baseURL = "https://lab.example/v1";
  store.upsert(lab.name, lab);
  LLMConfiguration bound = live;
  bound.activeCustomServerID = lab.id;
  form.hydrate(bound, store.servers(), keys.reader());
  EXPECT_TRUE(form.userPickedPreset("deepseek", store.servers(), keys.reader(), bound));
  EXPECT_FALSE(form.activeCustomServerID);
  EXPECT_EQ(form.baseURL, "https://api.deepseek.com/v1");
  EXPECT_EQ(form.byokPresetID, "deepseek");
}

// "Save key & load models" stores the typed key at once and says so; a
// refused write says what became of the saved key and keeps the typed one.
TEST_F(AITabTest, SaveKeyAndLoadModelsStoresTheKeyAtOnce) {
  open();
  std::vector<ActionStatus> statuses;
  std::optional<std::string> warning;
  tab->setHooks({{},
                 {},
                 {},
                 {},
                 [&](ActionStatus s) { statuses.push_back(std::move(s)); },
                 [&] { return warning; },
                 [&](std::optional<std::string> w) { warning = std::move(w); },
                 {},
                 {}});
  listings->byKey["sk-saved"] = ListingOutcome{{"gpt-4o", "gpt-4o-mini"}};
  // The listing that choosing the connection starts (without a key) answers only after the save's.
  listings->holdKeyless = true;
  tab->selectConnection("preset:openai");
  auto* save = named<QPushButton>("Save key & load models");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled());
  type("API Key", " \t");
  EXPECT_FALSE(save->isEnabled());  // white space only
  named<QLineEdit>("API Key")->clear();
  type("API Key", "sk-saved");
  ASSERT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(keys.items["openai"], "sk-saved");
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses.back(), ActionStatus::success("API key saved; loading models."));
  EXPECT_FALSE(tab->form().keyField.edited);
  EXPECT_EQ(tab->form().keyField.text, "sk-saved");
  // The list shown is the one the click asked for with the key, and the older one, answering late, is dropped.
  const std::vector<std::string> keyed{"gpt-4o", "gpt-4o-mini"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return tab->form().availableModels == keyed; }, 30000));
  EXPECT_TRUE(listings->askedWith("sk-saved"));
  listings->holdKeyless = false;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(listings->mutex);
        return std::any_of(listings->calls.begin(), listings->calls.end(), [](const auto& c) {
          return c.first == LLMProviderFactory::ProviderType::openAI && !c.second;
        });
      },
      30000));
  QTest::qWait(50);
  EXPECT_EQ(tab->form().availableModels, keyed);
  EXPECT_FALSE(configuration.getConfiguration().llm.providerType == "openai");  // nothing else was stored

  keys.failing.insert("openai");
  type("API Key", "-2");
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(warning, "The API key couldn\u2019t be saved to your keyring, and the key saved for this connection was "
                     "removed. Save it again, or click Apply, to try again.");
  EXPECT_TRUE(tab->form().keyField.edited);  // the next Apply writes it again
  EXPECT_EQ(tab->form().keyField.loaded, SettingsAIForm::KeyLoaded::noKey);
  QTest::mouseClick(save, Qt::LeftButton);  // now over no stored key
  EXPECT_EQ(statuses.back(), ActionStatus::failure("Couldn\u2019t save the API key to your keyring."));
  // Showing another key slot lets the lost-key warning go.
  tab->selectConnection("preset:anthropic");
  EXPECT_FALSE(warning);
  testing::savePicture(*tab, "settings-ai-key");
}

// A list cut to what the picker holds says how many the server listed, and
// the caption goes with the next list that is whole.
TEST_F(AITabTest, ACutModelListSaysHowManyTheServerListed) {
  open();
  ListingOutcome many;
  for (int i = 0; i < 10'000; ++i) many.models.push_back("m" + std::to_string(100'000 + i));
  many.listed = 50'000;
  listings->byKey["sk-many"] = many;
  tab->selectConnection("preset:openai");
  type("API Key", "sk-many");
  QTest::mouseClick(named<QPushButton>("Save key & load models"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->form().availableModels.size() == 10'000u; }, 30000));
  auto* cut = named<QLabel>("Models listed");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->text().toStdString(),
            "Showing 10,000 of the 50,000 models the server listed \u2014 type a model id to use another.");
  EXPECT_EQ(named<QComboBox>("Model")->count(), 10'000);
  testing::savePicture(*tab, "settings-ai-models-cut");

  listings->byKey["sk-many"] = ListingOutcome{{"gpt-4o"}, {}, 1};
  QTest::mouseClick(named<QPushButton>("Reload models"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->form().availableModels.size() == 1u; }, 30000));
  EXPECT_FALSE(named<QLabel>("Models listed"));
}

// Apply: a key the keyring refuses keeps the live connection (everything
// else is saved) and says what became of the saved key; a saved key that
// could not be read never follows the connection to a new address.
TEST_F(AITabTest, ARefusedKeyWriteKeepsTheLiveConnection) {
  keys.items["openai"] = "sk-live";
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "openai";
  c.llm.modelIdentifier = "gpt-4o";
  ASSERT_FALSE(configuration.updateConfiguration(c));
  open();
  tab->selectConnection("preset:anthropic");
  type("API Key", "sk-ant");
  keys.failing.insert("anthropic");
  Configuration record = configuration.getConfiguration();
  auto staged = tab->stage(record);
  EXPECT_EQ(staged.outcome, SettingsAITab::Staged::Outcome::keychainFailed);
  EXPECT_EQ(staged.blocked, "The API key couldn\u2019t be written to your keyring, so your AI connection was not "
                            "changed. Your other settings were saved.");
  EXPECT_EQ(record.llm.providerType, "openai");
  EXPECT_EQ(record.llm.modelIdentifier, "gpt-4o");
  EXPECT_TRUE(tab->form().keyField.edited);  // typed again by the next Apply
  ASSERT_TRUE(tab->form().lostKeyNotice);

  // The OpenAI key is there: a refused write says it was lost.
  tab->selectConnection("preset:openai");
  type("API Key", "-new");
  keys.failing.insert("openai");
  record = configuration.getConfiguration();
  staged = tab->stage(record);
  EXPECT_EQ(staged.blocked, "The API key couldn\u2019t be written to your keyring, and the key saved for this "
                            "connection was removed. Your AI connection was not changed; your other settings were "
                            "saved. Click Apply to try again.");

  // An unreadable key of the generic OpenAI-compatible slot, and a new address.
  keys.failing.clear();
  keys.unreadable.insert("openai_compatible");
  tab->selectConnection("preset:custom");
  ASSERT_EQ(tab->form().keyField.loaded, SettingsAIForm::KeyLoaded::unreadable);
  type("Base URL", "https://lab.example/v1");
  record = configuration.getConfiguration();
  staged = tab->stage(record);
  EXPECT_EQ(staged.outcome, SettingsAITab::Staged::Outcome::unreadableKeyKept);
  EXPECT_EQ(staged.blocked, "Your saved API key couldn\u2019t be read, so your AI connection wasn\u2019t changed. "
                            "Type the key for the new address, then click Apply.");
  EXPECT_EQ(record.llm.providerType, "openai");
}

// Only the remedies the tab cannot show itself sit beside the check button.
TEST(ConnectionCheckPresentation, OffersOnlyTheRemediesTheTabCannotShow) {
  using Fix = AIReadinessPresentation::Fix;
  using T = LLMProviderFactory::ProviderType;
  const auto now = std::chrono::system_clock::now();
  const auto failed = [&](ReadinessFailure f) { return AIReadiness{AIReadiness::Failed{std::move(f), now}}; };
  struct Case {
    const char* name;
    AIReadiness readiness;
    T type;
    bool formShowsSignIn;
    std::optional<Fix> fix;
  } cases[] = {
      {"consent pending", AIReadiness{AIReadiness::ConsentPending{}}, T::openAI, false, Fix::review},
      {"not signed in, the form elsewhere", failed(ReadinessFailure::cliNotSignedIn("codex")), T::codexCLI, false,
       Fix::signIn},
      {"not signed in, the form on the tool", failed(ReadinessFailure::cliNotSignedIn("codex")), T::codexCLI, true,
       std::nullopt},
      {"engine not running", failed(ReadinessFailure::engineNotRunning("Ollama")), T::ollama, false, Fix::setUpAI},
      {"the managed engine sets itself up here", failed(ReadinessFailure::engineNotRunning("MLX")), T::mlx, false,
       std::nullopt},
      {"a model not found is chosen above", failed(ReadinessFailure::modelNotFound("m")), T::openAI, false,
       std::nullopt},
      {"unverified: the check button", AIReadiness{}, T::openAI, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectionCheckPresentation::fixButton(c.readiness, c.type, c.formShowsSignIn), c.fix);
  }
}

// Reset to Defaults stages the default connection and prompt, with no key
// and no notices; nothing is written until Apply.
TEST_F(AITabTest, ResetToDefaultsStagesTheDefaultConnection) {
  keys.items["openai"] = "sk-live";
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "openai";
  c.llm.modelIdentifier = "gpt-4o";
  c.llm.systemPrompt = "Be terse.";
  ASSERT_FALSE(configuration.updateConfiguration(c));
  open();
  ASSERT_EQ(tab->form().keyField.text, "sk-live");
  tab->resetToDefaults();
  const auto defaults = Configuration::defaultConfiguration().llm;
  EXPECT_EQ(tab->form().providerTypeString, defaults.providerType);
  EXPECT_EQ(tab->form().systemPrompt, defaults.systemPrompt);
  EXPECT_EQ(tab->form().keyField, SettingsKeyField::empty());
  EXPECT_EQ(configuration.getConfiguration().llm.providerType, "openai");
  EXPECT_EQ(keys.items["openai"], "sk-live");
  Configuration record = configuration.getConfiguration();
  ASSERT_FALSE(tab->stage(record));
  EXPECT_EQ(record.llm.providerType, "ollama");
}

// A command-line tool that is not installed is never selected: the hint
// says what to install and offers the guided set-up; Dismiss hides it.
TEST_F(AITabTest, AMissingToolShowsItsInstallHint) {
  open();
  int setUp = 0;
  std::vector<std::string> signIns;
  std::vector<LLMProviderFactory::ProviderType> tools;
  tab->setHooks({[&] { return tools; },
                 [&](const std::string& c) { signIns.push_back(c); },
                 [&](const std::function<void()>& then) {
                   ++setUp;
                   then();
                 },
                 [] {},
                 {},
                 {},
                 {},
                 {},
                 {}});
  tab->selectConnection("preset:codex_cli");
  EXPECT_EQ(tab->form().providerTypeString, "ollama");
  auto shownText = [&](const QString& text) {
    for (auto* label : tab->findChildren<QLabel*>())
      if (label->isVisibleTo(tab.get()) && label->text().contains(text)) return true;
    return false;
  };
  EXPECT_TRUE(shownText("Codex (your subscription) needs the Codex CLI on your computer."));
  QTest::qWait(50);  // the pane lays itself out around its scroll bar
  testing::savePicture(*tab, "settings-ai-cli-hint");
  QPushButton* setUpButton = nullptr;
  QPushButton* dismiss = nullptr;
  for (auto* b : tab->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(tab.get())) continue;
    if (b->text() == "Set Up AI\u2026") setUpButton = b;
    if (b->text() == "Dismiss") dismiss = b;
  }
  ASSERT_TRUE(setUpButton && dismiss);
  QTest::mouseClick(setUpButton, Qt::LeftButton);
  EXPECT_EQ(setUp, 1);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_FALSE(shownText("needs the Codex CLI"));

  tools = {LLMProviderFactory::ProviderType::codexCLI};
  tab->selectConnection("preset:codex_cli");
  EXPECT_EQ(tab->form().providerTypeString, "codex_cli");
  QPushButton* signIn = nullptr;
  for (auto* b : tab->findChildren<QPushButton*>())
    if (b->isVisibleTo(tab.get()) && b->text() == "Sign in / switch account") signIn = b;
  ASSERT_TRUE(signIn);
  QTest::mouseClick(signIn, Qt::LeftButton);
  EXPECT_EQ(signIns, (std::vector<std::string>{"codex login"}));
}

}  // namespace
}  // namespace korvex
