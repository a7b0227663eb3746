/*
 * Checks a typed key-value store that keeps its values in a JSON file, or in memory when built
 * without a path. Persistence tests write through one object and read through a new one on the
 * same path, so a value can't pass merely because it was still in memory. Other tests pin how
 * reads treat values of an unexpected type, and how damaged files and refused writes are reported
 * without losing data.
 */
#include "Configuration/AppDefaults.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using testing::TempDir;
namespace K = DefaultsKeys;
using Value = AppDefaults::Value;

TEST(AppDefaultsTest, ValuesSurviveARestartWithTheirTypes) {
  TempDir dir;
  // The config folder doesn't exist yet, so saving has to create it before the file.
  const auto file = dir / "config" / "defaults.json";
  // The zero byte and 0xff can't pass through as plain text, so they show that binary data is
  // encoded on its way into JSON and back.
  const AppDefaults::Bytes record = {0x7b, 0x00, 0xff, 0x7d};
  {
    // The inner scope destroys this object before the file is opened again below.
    AppDefaults d(file);
    d.set(K::onboardingComplete, false);
    d.set(K::cloudConsentGiven, true);
    d.set(K::safetyProfile, "work");
    d.set(K::runbookSuggestionDismissed, std::vector<std::string>{"a", "b"});
    d.setData(K::aiReadinessLast, record);
    d.set("korvex.test.int", Value(42));
    d.set("korvex.test.real", Value(0.5));
    d.set("korvex.test.map", Value{{"n", 1}, {"list", {true, "x"}}});
    d.set("korvex.test.removed", true);
    d.removeObject("korvex.test.removed");
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  AppDefaults d(file);
  // object tells a stored false from a missing key, which boolean without a fallback can't do.
  EXPECT_EQ(d.object(K::onboardingComplete), Value(false));
  EXPECT_FALSE(d.boolean(K::onboardingComplete));
  EXPECT_FALSE(d.boolean(K::onboardingComplete, true));  // a stored false stays false
  EXPECT_TRUE(d.boolean(K::cloudConsentGiven));
  EXPECT_EQ(d.string(K::safetyProfile), "work");
  EXPECT_EQ(d.stringArray(K::runbookSuggestionDismissed), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.data(K::aiReadinessLast), record);
  EXPECT_EQ(d.object("korvex.test.int"), Value(42));
  // The JSON library treats 42 and 42.0 as equal, so the comparison above wouldn't notice an
  // integer that came back as a real.
  EXPECT_TRUE(d.object("korvex.test.int")->is_number_integer());
  EXPECT_EQ(d.object("korvex.test.real"), Value(0.5));
  EXPECT_EQ(d.object("korvex.test.map"), (Value{{"n", 1}, {"list", {true, "x"}}}));
  EXPECT_FALSE(d.object("korvex.test.removed"));
}

TEST(AppDefaultsTest, TypedReadsOfOtherTypes) {
  AppDefaults d;  // in memory, as in ephemeral mode
  // truth is what boolean must return for the stored value. Text is read leniently: " +0009" is
  // true because a nonzero digit follows the space, sign and zeros, while "000" has none and is
  // false. Numbers are true when nonzero, and arrays and objects are false whatever they hold.
  struct Case {
    Value stored;
    bool truth;
  } cases[] = {
      {Value("yes"), true},    {Value("YES"), true},         {Value("1"), true},       {Value("true"), true},
      {Value(" +0009"), true}, {Value("no"), false},         {Value("0"), false},      {Value("000"), false},
      {Value(""), false},      {Value("false"), false},      {Value(2), true},         {Value(0), false},
      {Value(0.25), true},     {Value::array({"1"}), false}, {Value::object(), false},
  };
  for (const auto& c : cases) {
    d.set("k", std::optional<Value>(c.stored));
    EXPECT_EQ(d.boolean("k"), c.truth) << c.stored.dump();
  }
  EXPECT_FALSE(d.boolean("missing"));

  d.set("n", Value(7));
  // A number isn't turned into text: the stored 7 gives no value rather than "7".
  EXPECT_EQ(d.string("n"), std::nullopt);
  d.set("mixed", Value::array({"a", 1}));
  // One element that isn't a string voids the whole array; "a" isn't returned alone.
  EXPECT_EQ(d.stringArray("mixed"), std::nullopt);
  EXPECT_EQ(d.data("n"), std::nullopt);
  // Setting no value removes the key, just as removeObject does.
  d.set("n", std::nullopt);
  EXPECT_EQ(d.object("n"), std::nullopt);
}

TEST(AppDefaultsTest, KeysWithDefaultsOtherThanFalse) {
  AppDefaults d;
  EXPECT_TRUE(d.boolean(K::restoreLastSession, true));
  d.set(K::restoreLastSession, "no");
  EXPECT_TRUE(d.boolean(K::restoreLastSession, true));  // only a stored false turns it off
  d.set(K::autosuggestEnabled, false);
  EXPECT_FALSE(d.boolean(K::autosuggestEnabled, true));

  const std::vector<std::string_view> profiles = {"personal", "work", "production", "lockedDown"};
  d.set(K::safetyProfile, "strict");
  // This overload accepts a stored string only if it is in the given list. "strict" isn't, so the
  // fallback "personal" is returned, while "lockedDown" below passes through.
  EXPECT_EQ(d.string(K::safetyProfile, profiles, "personal"), "personal");
  d.set(K::safetyProfile, "lockedDown");
  EXPECT_EQ(d.string(K::safetyProfile, profiles, "personal"), "lockedDown");
  d.set(K::settingsLastTab, "advanced");
  EXPECT_EQ(d.string(K::settingsLastTab, {"llm", "terminal", "security", "privacy"}, "llm"), "llm");
}

TEST(AppDefaultsTest, AnUnreadableFileIsSetAsideBeforeItIsOverwritten) {
  TempDir dir;
  const auto file = dir / "defaults.json";
  testing::writeFile(file, "{\"values\": [not json");
  {
    AppDefaults d(file);
    EXPECT_FALSE(d.boolean(K::onboardingComplete));
    d.set(K::onboardingComplete, true);
  }
  // The damaged bytes must survive unchanged under the new name, although the set call has since
  // written a fresh file.
  EXPECT_EQ(testing::readFile(dir / "defaults.json.unreadable"), "{\"values\": [not json");
  EXPECT_TRUE(AppDefaults(file).boolean(K::onboardingComplete));

  // Entries of an unknown type are skipped one by one.
  testing::writeFile(file, R"({"version":1,"values":{"a":{"bool":true},"b":{"future":1},"c":{"int":"x"}}})");
  AppDefaults d(file);
  EXPECT_TRUE(d.boolean("a"));
  EXPECT_FALSE(d.object("b"));
  EXPECT_FALSE(d.object("c"));
}

// A damaged file's notice names what went back to its default; a write the
// disk refuses reaches the observer, and the change holds and goes out with
// the next write that can.
TEST(AppDefaultsTest, ADamagedFileNamesWhatWentBackAndAFailedSaveIsReported) {
  TempDir dir;
  const auto file = dir / "defaults.json";
  struct Case {
    std::string bytes;
    std::vector<std::string> named;
  };
  // The first file breaks off inside its second entry, yet both preferences must be named, so the
  // notice can't depend on a successful parse. The second file contains no recognisable key, so
  // the notice has to cover every preference.
  const Case cases[] = {
      {R"({"version":1,"values":{"korvex.safetyProfile":{"string":"work"},"korvex.crashReport.checkDisabled":{"bo)",
       {"the safety profile (now Personal) and the crash-report offer (on again)."}},
      {"\x01\x02 not a preferences file", {"every preference (among them the safety profile"}},
  };
  for (const auto& c : cases) {
    // Emptying the folder frees the set-aside name, so each case expects the same one in its
    // notice.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    testing::writeFile(file, c.bytes);
    AppDefaults d(file);
    ASSERT_TRUE(d.loadNotice());
    EXPECT_NE(d.loadNotice()->find("set aside as \u201cdefaults.json.unreadable\u201d"), std::string::npos)
        << *d.loadNotice();
    for (const auto& name : c.named) EXPECT_NE(d.loadNotice()->find(name), std::string::npos) << *d.loadNotice();
  }

  AppDefaults d(file);
  std::vector<std::string> failures;
  d.setSaveFailureObserver([&](const std::string& why) { failures.push_back(why); });
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // nothing can be written there
  d.set(K::safetyProfile, "production");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(d.string(K::safetyProfile), "production");
  std::filesystem::remove(file);
  // Changing another key writes the whole store again, which carries the profile held in memory
  // since the refused write. The failure count therefore stays at 1.
  d.set(K::restoreLastSession, false);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(AppDefaults(file).string(K::safetyProfile), "production");
}

}  // namespace
}  // namespace korvex
