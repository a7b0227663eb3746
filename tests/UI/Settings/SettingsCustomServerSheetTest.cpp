// The AI tab's custom-server sheet and the removal of a saved connection,
// against the real Secret Service of scripts/with-test-services.

#include "UI/Settings/SettingsCustomServerSheet.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include "App/SettingsTestSupport.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Settings/SavedConnectionDeletion.hpp"
#include "UI/Settings/SettingsAITab.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

// Covers a custom server's life: adding it through the sheet, changing its address, and removing
// it with its key. Some tests call CustomServerSheetState directly through add(), others click
// through a real tab made by open(). Both ways share one store, one configuration and one keyring,
// so a test can act in the window and check the result in the store. What open() shows depends on
// the state at that moment, so servers and the live configuration have to be in place before it is
// called.
struct CustomServerSheetTest : ::testing::Test, testing::SettingsFixture {
  std::unique_ptr<APIKeyStore> keyring;
  CustomServerStore store;
  SettingsAIForm form;
  CustomServerSheetState sheet;
  std::unique_ptr<SettingsAITab> tab;
  // Ids passed to the tab's last service, in order, so a test can prove that it ran once and for
  // which server.
  std::vector<Uuid> repointed;

  void SetUp() override {
    if (!std::getenv("KORVEX_TEST_SECRET_SERVICE"))
      GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    keyring = std::make_unique<APIKeyStore>(
        std::make_shared<SecretServiceBackend>("com.holbrin.korvex.apikey.test-" + Uuid::random().toString()));
    store.setAutosaveURL(dir / "custom-servers.json");
    // Removing a server from the store clears its key here: writing nullopt to the account leaves
    // nothing to read. Without this hook the key would outlive its server in these tests.
    store.setOnDelete(
        [this](const Uuid& id) { keyring->setValueWithOutcome(std::nullopt, CustomServerKeychain::account(id)); });
  }
  SettingsAIForm::KeyReader reader() {
    return [this](const std::string& account) { return keyring->keyOutcome(account); };
  }
  ConnectionSheetSave::KeyWriter writer() {
    return [this](std::optional<std::string_view> key, const Uuid& id) {
      return keyring->setValueWithOutcome(key, CustomServerKeychain::account(id));
    };
  }
  std::optional<std::string> storedKey(const Uuid& id) {
    return keyring->keyOutcome(CustomServerKeychain::account(id)).key();
  }
  // Fills the sheet as a user would and passes the text on untrimmed, so trimming is left to the
  // save. Returns nullopt when the save is refused. It reuses the fixture's sheet and form, so
  // both keep the state of the last call.
  std::optional<CustomServer> add(std::string name, std::string address, std::string model, std::string key) {
    sheet.openForAdding();
    sheet.customName = std::move(name);
    sheet.customBaseURL = std::move(address);
    sheet.customModel = std::move(model);
    sheet.customKey = std::move(key);
    return sheet.saveCustomServer(form, store, writer(), reader());
  }
  // Makes a new tab on each call and drops the previous one. The application object has to exist
  // before the first widget, hence widgetApp() first.
  SettingsAITab& open() {
    testing::widgetApp();
    tab = std::make_unique<SettingsAITab>(SettingsAITab::Services{
        configuration,
        store,
        reader(),
        [this](std::optional<std::string_view> value, const std::string& account) {
          return keyring->setValueWithOutcome(value, account);
        },
        [](LLMProviderFactory::ProviderType, const std::optional<std::string>&, const std::optional<std::string>&,
           std::stop_token) { return ListingOutcome{{"served-model"}}; },
        {},
        {},
        {},
        {},
        {},
        [this](const Uuid& id) {
          // The id is recorded even when the removed server is not the live one. Only for the live
          // one is the configuration reset to its defaults, and the return value tells the tab
          // whether that happened.
          repointed.push_back(id);
          auto c = configuration.getConfiguration();
          if (c.llm.activeCustomServerID != id) return false;
          c.llm = LLMConfiguration{};
          EXPECT_FALSE(configuration.updateConfiguration(c));
          return true;
        }});
    tab->resize(900, 700);
    tab->show();
    return *tab;
  }
  // Returns the first match that would be visible inside the given widget, or null. Filtering by
  // visibility matters because names such as "Base URL" occur both in the tab and in the sheet.
  template <typename W>
  W* named(QWidget* in, const QString& accessible) {
    for (W* w : in->findChildren<W*>())
      if (w->accessibleName() == accessible && w->isVisibleTo(in)) return w;
    return nullptr;
  }
};

TEST_F(CustomServerSheetTest, SavingStoresTheServerAndPointsTheFormAtIt) {
  ASSERT_FALSE(sheet.canSave());
  sheet.customName = "Lab";
  sheet.customBaseURL = "lab.example.org";  // no scheme: never saved
  EXPECT_FALSE(sheet.canSave());
  // Saving refuses by itself and does not rely on the caller having asked canSave().
  EXPECT_FALSE(sheet.saveCustomServer(form, store, writer(), reader()));
  EXPECT_TRUE(store.servers().empty());

  // A key typed for plain http off this computer is flagged; on loopback or https it is not.
  sheet.customKey = "sk";
  for (const auto& [address, refused] : std::vector<std::pair<std::string, bool>>{
           {"http://lab.example.org/v1", true}, {"http://127.0.0.1:8080", false}, {"https://lab.example.org", false}}) {
    sheet.customBaseURL = address;
    EXPECT_EQ(sheet.keyRefused(), refused) << address;
  }
  const auto lab = add("Lab", " HTTPS://lab.example.org/ ", "  qwen \t", " sk-lab\n");
  ASSERT_TRUE(lab);
  EXPECT_EQ(lab->baseURL, "https://lab.example.org/v1");
  EXPECT_EQ(lab->defaultModel, "qwen");
  EXPECT_TRUE(lab->requiresKey);
  EXPECT_EQ(storedKey(lab->id), "sk-lab");
  EXPECT_FALSE(sheet.showCustomServerSheet);
  EXPECT_EQ(form.providerTypeString, "openai_compatible");
  EXPECT_EQ(form.baseURL, "https://lab.example.org/v1");
  EXPECT_EQ(form.modelIdentifier, "qwen");
  EXPECT_EQ(form.activeCustomServerID, lab->id);
  EXPECT_TRUE(form.activeCustomRequiresKey);
  EXPECT_EQ(form.pendingKey(), "sk-lab");  // a following Apply writes it to the same account again
  EXPECT_EQ(form.stagedKeyAccount(), CustomServerKeychain::account(lab->id));

  // A key of spaces is no key: a keyless server.
  const auto open = add("Open box", "http://127.0.0.1:8080", "", "   ");
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->requiresKey);
  EXPECT_FALSE(storedKey(open->id));
  // The form still held "sk-lab" from the save before, and it must not carry over to a keyless
  // server.
  EXPECT_EQ(form.keyField.text, "");
  EXPECT_FALSE(form.pendingKey());

  // Adding under a saved name replaces that server and keeps its id and key.
  const auto again = add(" lab ", "https://lab.example.org/other", "", "");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, lab->id);
  EXPECT_EQ(store.servers().size(), 2u);
  // No key was typed, yet the record still needs one: /other is on the same origin as /v1, so the
  // saved key stays in use.
  EXPECT_TRUE(again->requiresKey);
  EXPECT_EQ(form.keyField.text, "sk-lab");  // loaded, not typed
  EXPECT_FALSE(form.pendingKey());

  // Changing an address to another server's name is refused; nothing changes.
  sheet.openChangeAddressSheet(*open, "", configuration.getConfiguration().llm);
  EXPECT_EQ(ConnectionFormPresentation::customSheetTitle(sheet.changingAddressOf), "Change address for Open box");
  EXPECT_EQ(sheet.customBaseURL, open->baseURL);
  // "LAB" matches "Lab" regardless of case. Adding under that name would replace Lab, but here the
  // sheet is changing Open box, so a match with a different server is a conflict.
  sheet.customName = "LAB";
  // A copy, since the comparison below needs the list as it was before the refused save.
  const auto before = store.servers();
  EXPECT_FALSE(sheet.saveCustomServer(form, store, writer(), reader()));
  EXPECT_EQ(sheet.customSheetError, "A connection named \u201CLAB\u201D already exists.");
  // The sheet stays open with its error, so what was typed can be corrected.
  EXPECT_TRUE(sheet.showCustomServerSheet);
  EXPECT_EQ(store.servers(), before);
}

TEST_F(CustomServerSheetTest, TheTabAddsAServerAndChangesItsAddressThroughTheSheet) {
  open();
  auto* add = named<QPushButton>(tab.get(), "New custom server\u2026");
  ASSERT_TRUE(add);
  QTest::mouseClick(add, Qt::LeftButton);
  // The tab uses this same sheet again for changing the address, so the pointer stays good for the
  // rest of the test.
  auto* sheetView = tab->customServerSheet();
  ASSERT_TRUE(sheetView);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheetView));
  auto* save = named<QPushButton>(sheetView, "Add Connection");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled());
  QTest::keyClicks(named<QLineEdit>(sheetView, "Name"), "Gateway");
  QTest::keyClicks(named<QLineEdit>(sheetView, "Base URL"), "https://gw.example.org:8443");
  // Name and address are enough to save; the key is optional for a custom server.
  EXPECT_TRUE(save->isEnabled());
  // An unusual text, so that finding it in a file could only mean that the key was written there.
  QTest::keyClicks(named<QLineEdit>(sheetView, "API key"), "sk-gateway-never-in-a-file");
  EXPECT_EQ(named<QLineEdit>(sheetView, "API key")->echoMode(), QLineEdit::Password);
  testing::savePicture(*sheetView, "settings-custom-server-sheet");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(store.servers().size(), 1u);
  const CustomServer gw = store.servers().front();
  // The port is part of the address and is kept, with /v1 added after it.
  EXPECT_EQ(gw.baseURL, "https://gw.example.org:8443/v1");
  EXPECT_EQ(storedKey(gw.id), "sk-gateway-never-in-a-file");
  EXPECT_FALSE(sheetView->isVisible());
  // Looks through all regular files under the fixture's directory, where the store saves itself,
  // and not just at custom-servers.json.
  for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::readFile(entry.path()).find("sk-gateway"), std::string::npos) << entry.path();
    }
  }
  // The form shows the saved server, its address bound and read-only.
  EXPECT_EQ(tab->form().activeCustomServerID, gw.id);
  auto* address = named<QLineEdit>(tab.get(), "Base URL");
  ASSERT_TRUE(address);
  EXPECT_TRUE(address->isReadOnly());
  auto* change = named<QPushButton>(tab.get(), "Change address\u2026");
  ASSERT_TRUE(change);
  QTest::mouseClick(change, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheetView));
  auto* saveAddress = named<QPushButton>(sheetView, "Save address");
  ASSERT_TRUE(saveAddress);
  auto* url = named<QLineEdit>(sheetView, "Base URL");
  // The field already holds the saved address. Selecting it makes the typed text replace it
  // instead of adding to it.
  url->selectAll();
  QTest::keyClicks(url, "https://gw.example.org/v1");
  // The warning has to be there before saving. Going from port 8443 to the default https port
  // changes the origin even though the host is the same.
  QLabel* caption = nullptr;
  for (auto* label : sheetView->findChildren<QLabel*>())
    if (label->text().startsWith(QString::fromUtf8("The saved key for \u201CGateway\u201D isn\u2019t kept")))
      caption = label;
  ASSERT_TRUE(caption);
  QTest::mouseClick(saveAddress, Qt::LeftButton);
  ASSERT_EQ(store.servers().size(), 1u);
  EXPECT_EQ(store.servers().front().id, gw.id);
  EXPECT_EQ(store.servers().front().baseURL, "https://gw.example.org/v1");
  // The record must stop asking for a key once the key is gone, while the id stays the same.
  EXPECT_FALSE(store.servers().front().requiresKey);
  EXPECT_FALSE(storedKey(gw.id));  // another port: the key did not follow
  EXPECT_EQ(tab->form().baseURL, "https://gw.example.org/v1");
}

TEST_F(CustomServerSheetTest, RemovingTheLiveSavedServerAsksFirstAndFallsBackToTheLocalServer) {
  CustomServer lab;
  lab.id = Uuid::random();
  lab.name = "Lab";
  lab.baseURL = "https://lab.example.org/v1";
  lab.requiresKey = true;
  // Saved with the fixture's writer, so the store and the keyring agree before the tab opens.
  ASSERT_TRUE(ConnectionSheetSave::save(lab, "sk-lab", store, std::nullopt, writer()).savedID());
  auto c = configuration.getConfiguration();
  c.llm.providerType = "openai_compatible";
  c.llm.baseURL = lab.baseURL;
  c.llm.modelIdentifier = "m";
  c.llm.activeCustomServerID = lab.id;
  c.llm.activeCustomServerRequiresKey = true;
  // Lab has to be live before open(), because the tab fills its form from the configuration. A
  // false result here means the update was accepted.
  ASSERT_FALSE(configuration.updateConfiguration(c));
  open();
  EXPECT_EQ(tab->form().activeCustomServerID, lab.id);
  auto* trash = named<QToolButton>(tab.get(), "Remove connection Lab");
  ASSERT_TRUE(trash);
  // Lets pending layout and paint events run before the picture is taken.
  QCoreApplication::processEvents();
  testing::savePicture(*tab, "settings-ai-saved-server");
  EXPECT_FALSE(named<QToolButton>(tab.get(), "Remove connection OpenAI"));  // only saved servers offer it
  // Looks for the box anew each time and goes by visibility, since a closed box may still exist as
  // a child of the tab.
  const auto alert = [&]() -> QMessageBox* {
    for (auto* box : tab->findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  };
  // Return cancels.
  QTest::mouseClick(trash, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alert() != nullptr; }, 30000));
  EXPECT_EQ(alert()->text(), "Remove connection?");
  EXPECT_EQ(alert()->informativeText().toStdString(),
            "\u201CLab\u201D and its saved key are deleted from the keyring. This cannot be undone.");
  QTest::keyClick(alert(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alert() == nullptr; }, 30000));
  // Cancelling must leave both halves alone, the record and the key.
  EXPECT_EQ(store.servers().size(), 1u);
  EXPECT_EQ(storedKey(lab.id), "sk-lab");

  QTest::mouseClick(trash, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alert() != nullptr; }, 30000));
  QPushButton* remove = nullptr;
  for (auto* b : alert()->findChildren<QPushButton*>())
    if (b->text() == "Remove") remove = b;
  ASSERT_TRUE(remove);
  QTest::mouseClick(remove, Qt::LeftButton);
  // The removal may finish only after the click has returned, so the test keeps the event loop
  // running, for up to 30 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.servers().empty(); }, 30000));
  // The key is gone through the store's delete hook set in SetUp.
  EXPECT_FALSE(storedKey(lab.id));
  EXPECT_EQ(repointed, std::vector<Uuid>{lab.id});
  // The default LLMConfiguration put in by the tab's last service names ollama.
  EXPECT_EQ(configuration.getConfiguration().llm.providerType, "ollama");
  const auto& form = tab->form();
  EXPECT_EQ(form.providerTypeString, "ollama");
  EXPECT_FALSE(form.activeCustomServerID);
  EXPECT_EQ(form.baseURL, "");
  // The baseline follows the new live connection: the form is in step with it again.
  EXPECT_EQ(form.baselineLive, AIConnectionIdentity::of(configuration.getConfiguration().llm));
}

// A live connection whose saved server moved to another origin shows no key,
// so none is sent to the address in use.
TEST_F(CustomServerSheetTest, AFormFilledFromAMovedServerShowsNoKey) {
  const auto lab = add("Lab", "https://lab.example.org/v1", "m", "sk-lab");
  ASSERT_TRUE(lab);
  LLMConfiguration live;
  live.providerType = "openai_compatible";
  live.activeCustomServerID = lab->id;
  live.activeCustomServerRequiresKey = true;
  // /v2 is another path on the saved origin, so the key shows. Port 8443 makes it another origin,
  // so the field stays empty.
  for (const auto& [address, shown] : std::vector<std::pair<std::string, std::string>>{
           {"https://lab.example.org/v2", "sk-lab"}, {"https://lab.example.org:8443/v1", ""}}) {
    live.baseURL = address;
    // A new form for each address, so a key loaded for the first cannot be mistaken for one loaded
    // for the second.
    SettingsAIForm filled;
    filled.hydrate(live, store.servers(), reader());
    EXPECT_EQ(filled.keyField.text, shown) << address;
  }
}

TEST(SavedConnectionDeletionTest, OnlyTheShownServerResetsTheForm) {
  const Uuid shown = Uuid::random(), other = Uuid::random();
  // Two equal ids give a default ResetState. A different id, or no saved server at all, gives no
  // reset.
  EXPECT_EQ(SavedConnectionDeletion::resetState(shown, shown), SavedConnectionDeletion::ResetState{});
  EXPECT_FALSE(SavedConnectionDeletion::resetState(shown, other));
  EXPECT_FALSE(SavedConnectionDeletion::resetState(shown, std::nullopt));
  SettingsAIForm form;
  form.providerTypeString = "openai_compatible";
  form.activeCustomServerID = other;
  form.modelIdentifier = "kept";
  // The form points at another server, so the call reports false and the typed model must survive.
  EXPECT_FALSE(SavedConnectionDeletion::resetForm(form, shown));
  EXPECT_EQ(form.modelIdentifier, "kept");
  // Without a name the message falls back to "This connection".
  EXPECT_EQ(SavedConnectionDeletion::alertMessage(std::nullopt),
            "\u201CThis connection\u201D and its saved key are deleted from the keyring. This cannot be undone.");
}

}  // namespace
}  // namespace korvex
