// The AI tab's Azure OpenAI panel, against the real Secret Service of
// scripts/with-test-services.

#include "UI/Settings/SettingsAzurePanel.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <set>

#include "App/SettingsTestSupport.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "LLM/Providers/AzureProvider.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Settings/SettingsAITab.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// Takes Azure connections from typed fields to a saved record, a keyring entry and a live route.
// The fixture's store and keyring are shared by all steps of a test: fill() sets the fields,
// AzureFields saves them through writer(), and hydration reads the key back through reader(). The
// first two tests drive AzureFields directly, and the last goes through the real tab. A test that
// has filled unreadable or raised writes carries that state into its later steps, so the order of
// steps matters.
struct AzurePanelTest : ::testing::Test, testing::SettingsFixture {
  std::unique_ptr<APIKeyStore> keyring;
  CustomServerStore store;
  SettingsAIForm form;
  AzureFields azure;
  // An account listed here makes reader() report a failed read while the item stays in the
  // keyring, so storedKey() still sees its real value.
  std::set<std::string> unreadable;
  // Counts calls through writer() alone. The tab in the last test gets its own key writer with its
  // own counter.
  int writes = 0;

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the null keyring is never used.
    if (!std::getenv("KORVEX_TEST_SECRET_SERVICE"))
      GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    // The random part of the service name gives each test a keyring of its own, so items left by
    // another run cannot be read here.
    keyring = std::make_unique<APIKeyStore>(
        std::make_shared<SecretServiceBackend>("com.holbrin.korvex.apikey.test-" + Uuid::random().toString()));
    store.setAutosaveURL(dir / "custom-servers.json");
  }
  // A locked item the real keyring cannot be made to show on demand.
  SettingsAIForm::KeyReader reader() {
    return [this](const std::string& account) {
      return unreadable.count(account) ? APIKeyStore::KeyReadOutcome::failed() : keyring->keyOutcome(account);
    };
  }
  ConnectionSheetSave::KeyWriter writer() {
    // The lambda holds this, so it must not outlive the fixture. The count goes up before the
    // write, so a failed write counts too.
    return [this](std::optional<std::string_view> key, const Uuid& id) {
      ++writes;
      return keyring->setValueWithOutcome(key, CustomServerKeychain::account(id));
    };
  }
  // Asks the keyring directly and bypasses unreadable, which lets a test check the stored key
  // while reader() fails for it.
  std::optional<std::string> storedKey(const Uuid& id) {
    return keyring->keyOutcome(CustomServerKeychain::account(id)).key();
  }
  // The reset comes first, so callers type their key after fill(), not before it.
  void fill(std::string name, std::string resource, std::string deployment, std::string version) {
    azure.reset();
    azure.azureName = std::move(name);
    azure.azureResource = std::move(resource);
    azure.azureDeployment = std::move(deployment);
    azure.azureAPIVersion = std::move(version);
  }
};

TEST_F(AzurePanelTest, TheRecordCarriesTheResourceDeploymentAndVersion) {
  struct Case {
    std::string name, resource, deployment, version;
    std::string savedName, baseURL, model;
  };
  // The second row has no name, so the trimmed deployment "gpt-4o" becomes the name. The third
  // shows that the version is not checked as a date: "not a date" is kept and its spaces become
  // %20. An empty version gives 2024-10-21.
  const std::vector<Case> cases = {
      {"Azure East", "my-aoai", "gpt-4o", "", "Azure East", "https://my-aoai.openai.azure.com?api-version=2024-10-21",
       "gpt-4o"},
      {"", " my-aoai\t", " gpt-4o ", " 2025-01-01-preview ", "gpt-4o",
       "https://my-aoai.openai.azure.com?api-version=2025-01-01-preview", "gpt-4o"},
      {"x", "r", "d", "not a date", "x", "https://r.openai.azure.com?api-version=not%20a%20date", "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource + "/" + c.version);
    fill(c.name, c.resource, c.deployment, c.version);
    const CustomServer r = azure.record();
    EXPECT_EQ(r.name, c.savedName);
    EXPECT_EQ(r.baseURL, c.baseURL);
    EXPECT_EQ(r.defaultModel, c.model);
    EXPECT_EQ(r.adapter, ConnectionAdapter::azure);
    EXPECT_TRUE(r.requiresKey);
    // The version has to survive the trip through the URL: "not%20a%20date" in the query reads
    // back as "not a date".
    EXPECT_EQ(AzureRequest::apiVersion(r.baseURL),
              text::trimmed(c.version).empty() ? "2024-10-21" : text::trimmed(c.version));
  }
  // Without a key nothing can be added.
  fill("A", "r", "d", "");
  EXPECT_FALSE(azure.canSave(store));
  // Without a key there is no outcome at all, rather than a failed one, and the writer is not
  // reached.
  EXPECT_FALSE(azure.save(form, store, writer()).outcome);
  EXPECT_EQ(writes, 0);
}

// A typed key is saved only by Add Connection; a loaded key follows the
// connection while the save lands on its server at the same origin.
TEST_F(AzurePanelTest, AddConnectionSavesTheKeyAndTheLoadedKeyFollowsOnlyItsServer) {
  fill("Azure East", "east", "gpt-4o", "");
  // The padding is there to be trimmed on saving: the keyring ends up with "az-key-1".
  azure.userTypedKey("  az-key-1 ");
  EXPECT_EQ(azure.keyCaption(), "Not saved yet: Add Connection saves this key. Apply doesn\u2019t.");
  auto saved = azure.save(form, store, writer());
  // Both the outcome and its id are optional, so both are asserted before the next line
  // dereferences them.
  ASSERT_TRUE(saved.outcome && saved.outcome->savedID());
  const Uuid id = *saved.outcome->savedID();
  EXPECT_EQ(storedKey(id), "az-key-1");
  EXPECT_EQ(form.providerTypeString, "azure_openai");
  EXPECT_EQ(form.activeCustomServerID, id);
  EXPECT_EQ(form.modelIdentifier, "gpt-4o");
  EXPECT_FALSE(form.pendingKey());  // Apply writes no Azure key
  EXPECT_FALSE(azure.keyCaption());

  // Saving again under the name in other case with a new key keeps the id.
  fill("AZURE EAST", "east", "gpt-4o-mini", "");
  azure.userTypedKey("az-key-2");
  saved = azure.save(form, store, writer());
  ASSERT_EQ(saved.outcome->savedID(), id);
  // "AZURE EAST" matched "Azure East", so the record was replaced in place and the list did not
  // grow.
  ASSERT_EQ(store.servers().size(), 1u);
  EXPECT_EQ(store.servers().front().defaultModel, "gpt-4o-mini");
  EXPECT_EQ(storedKey(id), "az-key-2");
  // The result also carries the record as it was before the save: gpt-4o here, while the store
  // already holds gpt-4o-mini.
  ASSERT_TRUE(saved.previous);
  EXPECT_EQ(saved.previous->defaultModel, "gpt-4o");

  // Hydrated from the saved server, untouched: the loaded key may be kept.
  azure.hydrate(store.servers().front(), form, LLMConfiguration{}, store.servers(), reader());
  EXPECT_EQ(azure.azureResource, "east");
  EXPECT_EQ(azure.azureKeyField.text, "az-key-2");
  azure.followLoadedKey(store);
  EXPECT_TRUE(azure.canSave(store));
  // Another resource: the untouched field empties and nothing can be added; back, the key shows again.
  azure.azureResource = "west";
  azure.followLoadedKey(store);
  // Comparing with a default KeyField checks the whole field, so no other state of the loaded key
  // may linger behind an empty text.
  EXPECT_EQ(azure.azureKeyField, AzureFields::KeyField{});
  EXPECT_FALSE(azure.canSave(store));
  azure.azureResource = "east";
  azure.followLoadedKey(store);
  EXPECT_EQ(azure.azureKeyField.text, "az-key-2");
  // The two saves above went through writer() as well, so the count restarts to cover just the
  // next one.
  writes = 0;
  ASSERT_TRUE(azure.save(form, store, writer()).outcome->savedID());
  EXPECT_EQ(writes, 0);  // kept, not written again
  EXPECT_EQ(storedKey(id), "az-key-2");

  // A key that could not be read still lets the connection be re-saved, unchanged.
  unreadable.insert(CustomServerKeychain::account(id));
  // azure.hydrate() is handed the form, so the form is filled first, from the same failing reader.
  form.hydrate(LLMConfiguration{}, store.servers(), reader());
  azure.hydrate(store.servers().front(), form, LLMConfiguration{}, store.servers(), reader());
  EXPECT_EQ(azure.keyCaption(),
            "The API key couldn\u2019t be read from your keyring, so it isn\u2019t shown. It stays as it is unless you "
            "type a new one and click Add Connection.");
  azure.followLoadedKey(store);
  EXPECT_TRUE(azure.canSave(store));
  EXPECT_TRUE(azure.save(form, store, writer()).outcome->savedID());
  EXPECT_EQ(storedKey(id), "az-key-2");
}

// In the window: the Azure row can be chosen, Add Connection stores the
// connection, Apply stages it without writing the key again, and the route
// built for it talks to the deployment with the stored key.
TEST_F(AzurePanelTest, TheTabAddsAnAzureConnectionThatApplyMakesLive) {
  testing::widgetApp();
  int keyWrites = 0;
  // This key writer takes an account name instead of an id and counts in keyWrites. The empty
  // braces leave the remaining services unset.
  SettingsAITab tab(SettingsAITab::Services{configuration,
                                            store,
                                            reader(),
                                            [&](std::optional<std::string_view> value, const std::string& account) {
                                              ++keyWrites;
                                              return keyring->setValueWithOutcome(value, account);
                                            },
                                            {},
                                            {},
                                            {},
                                            {},
                                            {},
                                            {},
                                            {}});
  tab.resize(900, 760);
  tab.show();
  auto* grid = tab.findChild<QListWidget*>();
  ASSERT_TRUE(grid);
  bool azureRowEnabled = false;
  // A missing row leaves the flag false, so the check below fails for an absent row as well as for
  // a disabled one.
  for (int row = 0; row < grid->count(); ++row)
    if (grid->item(row)->data(Qt::UserRole).toString() == "preset:azure")
      azureRowEnabled = grid->item(row)->flags() & Qt::ItemIsEnabled;
  EXPECT_TRUE(azureRowEnabled);
  tab.selectConnection("preset:azure");
  ASSERT_EQ(tab.form().providerTypeString, "azure_openai");
  // isVisibleTo() leaves out fields on hidden panels, so the test cannot type into another panel's
  // field of the same name.
  const auto field = [&](const QString& name) -> QLineEdit* {
    for (auto* e : tab.findChildren<QLineEdit*>())
      if (e->accessibleName() == name && e->isVisibleTo(&tab)) return e;
    return nullptr;
  };
  QPushButton* add = nullptr;
  for (auto* b : tab.findChildren<QPushButton*>())
    if (b->accessibleName() == "Add Connection" && b->isVisibleTo(&tab)) add = b;
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->isEnabled());
  ASSERT_TRUE(field("Resource") && field("Deployment") && field("API key"));
  EXPECT_EQ(field("API version")->text(), "2024-10-21");
  QTest::keyClicks(field("Resource"), "contoso");
  QTest::keyClicks(field("Deployment"), "gpt-4o");
  // Resource and deployment are not enough; the button waits for the key too.
  EXPECT_FALSE(add->isEnabled());
  QTest::keyClicks(field("API key"), "az-typed-key");
  ASSERT_TRUE(add->isEnabled());
  testing::savePicture(tab, "settings-ai-azure");
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(store.servers().size(), 1u);
  const CustomServer server = store.servers().front();
  // No name was typed, so the deployment names the connection.
  EXPECT_EQ(server.name, "gpt-4o");
  EXPECT_EQ(storedKey(server.id), "az-typed-key");
  Configuration record = configuration.getConfiguration();
  // Taken after Add Connection has written the key, so a difference can come only from stage().
  const int before = keyWrites;
  ASSERT_FALSE(tab.stage(record));
  EXPECT_EQ(keyWrites, before);
  EXPECT_EQ(record.llm.providerType, "azure_openai");
  EXPECT_EQ(record.llm.activeCustomServerID, server.id);
  EXPECT_EQ(record.llm.baseURL, server.baseURL);
  EXPECT_EQ(record.llm.modelIdentifier, "gpt-4o");

  RouteEnvironment environment;
  environment.configuration = [&] { return record.llm; };
  environment.readKey = [&](const std::string& account) { return keyring->keyOutcome(account); };
  const auto provider = LLMManager::makeProvider(record.llm.providerType, record.llm.modelIdentifier,
                                                 record.llm.baseURL, std::nullopt, store.servers(), false, environment);
  const auto* azureProvider = dynamic_cast<AzureProvider*>(provider.get());
  ASSERT_TRUE(azureProvider);
  // The deployment path goes in before the query of the saved base URL, and the api-version stays
  // at the end.
  EXPECT_EQ(azureProvider->requestURL(),
            "https://contoso.openai.azure.com/openai/deployments/gpt-4o/chat/completions?api-version=2024-10-21");
}

}  // namespace
}  // namespace korvex
