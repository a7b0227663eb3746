/*
 * Checks how the settings form handles an API key between the key store and the text field. A
 * route names the account, load() reads it once into a field that remembers the loaded text, and
 * typing is then compared with that text to decide whether there is anything to save or remove.
 * Further tests cover the notices shown when a key and its connection part ways, and the way the
 * form works out which preset it is showing.
 */
#include "UI/Settings/SettingsKeyField.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvex {
namespace {

using Loaded = SettingsKeyField::Loaded;
using O = APIKeyStore::KeyReadOutcome;

// The counter is optional and counts every call, including those that find nothing. The reader
// keeps just the pointer, so the counter must live as long as the reader does.
SettingsKeyField::KeyReader reader(std::map<std::string, O> items, int* reads = nullptr) {
  return [items = std::move(items), reads](const std::string& account) {
    if (reads) ++*reads;
    auto it = items.find(account);
    return it == items.end() ? O::notFound() : it->second;
  };
}

TEST(SettingsKeyField, LoadsWhatTheRoutesAccountHoldsAndTellsATypedKeyFromALoadedOne) {
  const Uuid server = Uuid::random();
  int reads = 0;
  const auto read = reader({{"openai", O::found(" sk-1 ")},
                            {"custom_server:" + server.toString(), O::failed()},
                            {"preset:groq", O::found("gsk_1")}},
                           &reads);
  // The stored text is shown untouched, spaces included, and becomes the pristine text as well. A
  // failed read also leaves both empty, so the loaded state is what tells it from an account
  // without a key.
  struct Case {
    const char* name;
    SettingsKeyRoute route;
    std::string text;
    Loaded loaded;
  } cases[] = {
      {"a key, shown as stored", {SettingsKeyRoute::Native{APIKeyStore::Provider::openAI}}, " sk-1 ", Loaded::key},
      {"no key", {SettingsKeyRoute::Native{APIKeyStore::Provider::anthropic}}, "", Loaded::noKey},
      {"unreadable", {SettingsKeyRoute::PerServer{server}}, "", Loaded::unreadable},
      {"a preset's slot", {SettingsKeyRoute::Preset{"groq"}}, "gsk_1", Loaded::key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto field = SettingsKeyField::load(c.route, read);
    EXPECT_EQ(field.text, c.text);
    EXPECT_EQ(field.pristineText, c.text);
    EXPECT_EQ(field.loaded, c.loaded);
    EXPECT_FALSE(field.edited);
  }
  // The loads above raised the counter, so it has to go back to 0 before the check that follows.
  reads = 0;
  EXPECT_EQ(SettingsKeyField::load({SettingsKeyRoute::None{}}, read), SettingsKeyField::empty());
  EXPECT_EQ(reads, 0);  // a keyless route never touches the key store

  auto field = SettingsKeyField::load({SettingsKeyRoute::Preset{"groq"}}, read);
  // Being edited is a comparison with the pristine text and not a record of keystrokes, so the
  // flag can go back to false.
  field.userTyped("gsk_2");
  EXPECT_TRUE(field.edited);
  EXPECT_TRUE(field.holdsATypedKey());
  EXPECT_EQ(field.pendingKey(), "gsk_2");
  // White space at the ends is ignored in the comparison: "\tgsk_1\n" trims to the loaded "gsk_1",
  // so nothing is left to save.
  field.userTyped("\tgsk_1\n");  // typed back, white space around it
  EXPECT_FALSE(field.edited);
  EXPECT_FALSE(field.holdsATypedKey());
  field.userTyped("");
  EXPECT_TRUE(field.edited);
  EXPECT_EQ(field.pendingKey(), "");  // an emptied field over a stored key is a removal
  // Typing the same text again must leave the whole field unchanged, not just its text.
  const auto before = field;
  field.userTyped("");
  EXPECT_EQ(field, before);

  auto unreadable = SettingsKeyField::load({SettingsKeyRoute::PerServer{server}}, read);
  unreadable.userTyped("  ");
  EXPECT_FALSE(unreadable.edited);  // blank over an empty pristine text is no edit
  EXPECT_FALSE(unreadable.holdsATypedKey());
  // No value means there is nothing to do. It must stay distinct from the empty string above,
  // which asks for the stored key to be removed.
  EXPECT_EQ(unreadable.pendingKey(), std::nullopt);
  // After a failed read the answer follows the flag passed in, and blanks typed into the field do
  // not change it.
  EXPECT_TRUE(SettingsKeyField::load({SettingsKeyRoute::PerServer{server}}, read).azureCanSaveKey(true));
  EXPECT_FALSE(SettingsKeyField::load({SettingsKeyRoute::PerServer{server}}, read).azureCanSaveKey(false));
  EXPECT_TRUE(unreadable.azureCanSaveKey(true));

  // A key from the sheet is trimmed before use, and one that is blank after trimming counts as no
  // key.
  EXPECT_EQ(SettingsKeyField::sheetKey(" \n\t"), std::nullopt);
  EXPECT_EQ(SettingsKeyField::sheetKey("  sk-x \n"), "sk-x");

  EXPECT_EQ(SettingsKeyField::afterSheetRemovedKey(SettingsKeyField::load({SettingsKeyRoute::Preset{"groq"}}, read)),
            SettingsKeyField::empty());
  // A key typed but not yet saved must survive the removal of the stored one. Its pristine text
  // becomes empty, so "gsk_new" still counts as an edit and can be saved afterwards.
  auto typed = SettingsKeyField::load({SettingsKeyRoute::Preset{"groq"}}, read);
  typed.userTyped("gsk_new");
  const auto survived = SettingsKeyField::afterSheetRemovedKey(typed);
  EXPECT_EQ(survived.text, "gsk_new");
  EXPECT_EQ(survived.loaded, Loaded::noKey);
  EXPECT_TRUE(survived.edited);
  EXPECT_EQ(survived.pristineText, "");
}

TEST(SettingsKeyNotice, SaysWhatHappenedToTheKeyAndNamesTheConnection) {
  const Uuid id = Uuid::random();
  using N = SettingsKeyNotice;
  EXPECT_EQ((N{N::Discarded{"Groq"}}).text(),
            "The key you typed for Groq was discarded because the connection changed.");
  // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between id and name would split the macro's arguments.
  EXPECT_EQ((N{N::PickAgain{id, "Lab"}}).text(), "Key saved. Use the saved address, then click Apply.");
  // The second flag changes the button named at the end from Apply to Add Connection. The first
  // flag, used below, selects the wording for a connection saved at another address than the one
  // in use.
  EXPECT_EQ((N{N::PickAgain{id, "Lab"}}).text(false, true),
            "Key saved. Use the saved address, then click Add Connection.");
  EXPECT_EQ((N{N::Reenter{id, "Lab"}}).text(true),
            "\u201cLab\u201d is saved at a different address than the one in use, and its key couldn\u2019t be "
            "checked. Use the saved address, enter the key, then click Apply.");
  EXPECT_EQ((N{N::Reenter{id, "Lab"}}).text(),
            "Enter the key for \u201cLab\u201d again: its address changed while its key could not be checked. Then "
            "click Apply.");

  CustomServer lab;
  lab.id = id;
  lab.name = "Lab";
  // A server is looked up by id and a preset in the preset table. When the lookup fails, a general
  // phrase stands in, so a notice always has something to call the connection. A route without a
  // key has no name at all.
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::PerServer{id}}, {lab}), "Lab");
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::PerServer{Uuid::random()}}, {lab}), "a saved connection");
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::Preset{"groq"}}, {}), "Groq");
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::Preset{"gone"}}, {}), "a saved connection");
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::Native{APIKeyStore::Provider::anthropic}}, {}), "Anthropic (Claude)");
  EXPECT_EQ(N::connectionName({SettingsKeyRoute::None{}}, {}), std::nullopt);

  EXPECT_EQ(N::placement("openai_compatible"), N::Placement::keyField);
  EXPECT_EQ(N::placement("azure_openai"), N::Placement::azure);
  EXPECT_EQ(N::placement("bedrock"), N::Placement::bedrock);
  EXPECT_EQ(N::placement("codex_cli"), N::Placement::top);
  // An unknown kind falls back to the top of the form, so its notice still has a place.
  EXPECT_EQ(N::placement("no such kind"), N::Placement::top);
}

// While the form shows the connection it read, a stored preset id stands;
// two spellings of one address are one address; "custom" is never derived.
TEST(SettingsKeyRoutes, FormPresetIDKeepsTheStoredPresetWhileTheFormShowsTheReadConnection) {
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {});
  LLMConfiguration llm;
  llm.providerType = "openai_compatible";
  llm.baseURL = "https://api.groq.com/openai/v1";
  llm.activePresetID = "groq";
  // The identity is taken once the type, address and preset id are all set, because it stands for
  // the connection as it was read.
  const auto read = AIConnectionIdentity::of(llm);
  using SettingsKeyRoutes::formPresetID;
  // Spaces, an upper-case scheme and a trailing slash do not make a different address, so the
  // stored preset is kept.
  EXPECT_EQ(formPresetID("openai_compatible", std::nullopt, " HTTPS://api.groq.com/openai/v1/ ", catalog, read),
            "groq");
  // The address belongs to Groq, but the connection was read without a preset. The form reports it
  // as stored and does not derive "groq" from the address.
  LLMConfiguration noPreset = llm;
  noPreset.activePresetID.reset();
  EXPECT_EQ(formPresetID("openai_compatible", std::nullopt, *llm.baseURL, catalog, AIConnectionIdentity::of(noPreset)),
            std::nullopt);
  // Another address: the preset it belongs to, or none.
  EXPECT_EQ(formPresetID("openai_compatible", std::nullopt, "https://api.deepseek.com/v1", catalog, read), "deepseek");
  EXPECT_EQ(formPresetID("openai_compatible", std::nullopt, "https://lab.example/v1", catalog, read), std::nullopt);
  // A saved server or another kind has no preset.
  EXPECT_EQ(formPresetID("openai_compatible", Uuid::random(), *llm.baseURL, catalog, read), std::nullopt);
  EXPECT_EQ(formPresetID("openai", std::nullopt, "", catalog, read), std::nullopt);
}

TEST(ApplyKeychainVerdict, NamesTheConnectionWhoseKeyWasLost) {
  // The whole message is compared, so a change to its wording has to be made here too. The
  // connection's name is the part that varies.
  EXPECT_EQ(ApplyKeychainVerdict::lostKeyOnAddConnectionMessage("Team Azure"),
            "The API key couldn\u2019t be saved to your keyring, and any key saved for \u201cTeam Azure\u201d was "
            "removed, so it won\u2019t work until a key is saved. Nothing else changed. Click Add Connection to try "
            "again.");
}

}  // namespace
}  // namespace korvex
