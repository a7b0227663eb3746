/*
 * Pins down how policy packs are read, matched and stored. Strict parsing refuses a whole document
 * and names the first fault, while lenient decoding, which the security configuration relies on
 * for its stored pack, drops bad elements and keeps the rest. The glob tests compare the matcher
 * with a slower reference walk over many generated and hand-picked inputs. The rule engine tests
 * then settle which rule wins over a list of candidate commands, and the last tests send a whole
 * configuration through JSON and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "KorvexSafety/Gate/SecurityConfiguration.hpp"
#include "KorvexSafety/Packs/PolicyPack.hpp"
#include "KorvexSafety/Packs/PolicyRuleEngine.hpp"
#include "KorvexSafety/Parser/Glob.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

using E = PolicyPackImportError;
using Json = nlohmann::json;

// Turns the thrown reason into a value that cases can compare. If the import succeeds, the failure
// is recorded here and a placeholder reason returned, so a case that expects NotJSON still fails.
E::Reason importFailure(std::string_view data) {
  try {
    PolicyPack::parse(data);
  } catch (const E& e) {
    return e.reason();
  }
  ADD_FAILURE() << "import succeeded: " << data.substr(0, 80);
  return E::NotJSON{};
}

std::string message(const E::Reason& r) { return E(r).message(); }

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A valid document padded with spaces to exactly `size` bytes.
std::string paddedDocument(std::size_t size) {
  std::string doc = R"({"schemaVersion":1,"name":"Team"})";
  // Spaces go right after the opening brace, where JSON allows them. The bare document has 33
  // bytes, so a size of 262,144 adds 262,111 spaces. A size below 33 would wrap the unsigned
  // subtraction.
  doc.insert(1, size - doc.size(), ' ');
  return doc;
}

TEST(PolicyPackImport, SizeLimit) {
  // The limit is inclusive: 256 × 1024 = 262,144 bytes still parse, and one byte more is refused.
  EXPECT_EQ(PolicyPack::parse(paddedDocument(262'144)).name, "Team");
  const auto r = importFailure(paddedDocument(262'145));
  EXPECT_EQ(r, E::Reason(E::TooLarge{262'145, 262'144}));
  EXPECT_EQ(message(r), "The file is larger than the 256 KB limit.");
}

TEST(PolicyPackImport, FailuresInOrder) {
  struct Case {
    std::string doc;
    E::Reason expected;
  };
  const std::string rule = R"({"pattern":"x","match":"substring","action":"ask","message":"m"})";
  const std::string hostOk = R"({"pattern":"p","floor":"work","tint":"red","label":"L"})";
  // Some documents hold two faults to fix the order of the checks. With 201 rules and 201 host
  // profiles the rules are reported, and an overlong rule pattern is reported before an overlong
  // host label. A bad element names the list it sits in, while a missing version or a wrong
  // top-level value names "pack". Valid JSON whose top level is no object counts as NotJSON, and
  // so does nesting 600 levels deep.
  const Case cases[] = {
      {"[1,2]", E::NotJSON{}},
      {"\"pack\"", E::NotJSON{}},
      {"not json", E::NotJSON{}},
      {repeat("[", 600) + repeat("]", 600), E::NotJSON{}},
      {R"({"name":"T"})", E::MalformedElement{"pack"}},
      {R"({"schemaVersion":2,"name":"T"})", E::UnsupportedSchemaVersion{2}},
      {R"({"schemaVersion":1,"name":"T","rules":[{"pattern":"x","match":"regex","action":"ask","message":"m"}]})",
       E::MalformedElement{"rules"}},
      {R"({"schemaVersion":1,"name":"T","rules":[{"pattern":"x","match":"glob","action":"ask"}]})",
       E::MalformedElement{"rules"}},
      {R"({"schemaVersion":1,"name":"T","hostProfiles":[{"pattern":"p","floor":"work","tint":"green","label":"L"}]})",
       E::MalformedElement{"hostProfiles"}},
      {R"({"schemaVersion":1,"name":"T","floor":"root"})", E::MalformedElement{"pack"}},
      {R"({"schemaVersion":1,"name":"T","forceEnforcement":"yes"})", E::MalformedElement{"pack"}},
      {"{\"schemaVersion\":1,\"name\":\"  \\n \"}", E::EmptyName{}},
      {R"({"schemaVersion":1,"name":")" + repeat("a", 513) + "\"}", E::FieldTooLong{"name", 512}},
      {R"({"schemaVersion":1,"name":"T","rules":[)" + repeat(rule + ",", 200) + rule + R"(],"hostProfiles":[)" +
           repeat(hostOk + ",", 200) + hostOk + "]}",
       E::TooManyRules{201, 200}},
      {R"({"schemaVersion":1,"name":"T","hostProfiles":[)" + repeat(hostOk + ",", 200) + hostOk + "]}",
       E::TooManyHostProfiles{201, 200}},
      {R"({"schemaVersion":1,"name":"T","rules":[{"pattern":")" + repeat("p", 513) +
           R"(","match":"glob","action":"ask","message":"m"}],"hostProfiles":[{"pattern":"p","floor":"work","tint":"red","label":")" +
           repeat("l", 513) + "\"}]}",
       E::FieldTooLong{"rule.pattern", 512}},
  };
  for (const auto& c : cases) EXPECT_EQ(importFailure(c.doc), c.expected) << c.doc.substr(0, 120);
}

TEST(PolicyPackImport, MessagesAndCharacterCounting) {
  EXPECT_EQ(message(E::UnsupportedSchemaVersion{2}),
            "This pack uses an unsupported format (version 2). Update Korvex and try again.");
  EXPECT_EQ(message(E::FieldTooLong{"name", 512}), "A field (name) exceeds the 512-character limit.");
  EXPECT_EQ(message(E::MalformedElement{"rules"}),
            "The pack has an invalid entry in rules. No part of it was imported.");
  EXPECT_EQ(message(E::NotJSON{}), "The file isn’t a valid policy-pack JSON document.");
  EXPECT_EQ(message(E::EmptyName{}), "The pack is missing a name.");
  EXPECT_EQ(message(E::TooManyRules{201, 200}), "The pack has more than 200 rules.");
  // 512 characters of three bytes each, and one that is a letter plus a combining mark.
  const auto pack = PolicyPack::parse(R"({"schemaVersion":1,"name":")" + repeat("€", 511) + "e\xCC\x81\"}");
  // The limit counts characters, but size() counts bytes. The 511 euro signs take 1,533 bytes and
  // the accented letter 3, so 1,536 bytes pass as exactly 512 characters.
  EXPECT_EQ(pack.name.size(), 511u * 3 + 3);
}

TEST(PolicyPack, ImportKeepsEverythingAndExportSortsKeys) {
  const auto pack = PolicyPack::parse(R"({"schemaVersion":1,"name":" Team ","floor":"production",
    "hostProfiles":[{"pattern":"db-*","floor":"lockedDown","tint":"purple","label":"DB"}],
    "rules":[{"pattern":"git push --force","match":"substring","action":"deny","message":"No force pushes."}],
    "forceEnforcement":true,"extra":1})");
  // Surrounding spaces survive the import, although a name made only of whitespace is refused.
  EXPECT_EQ(pack.name, " Team ");
  EXPECT_EQ(pack.floor, SafetyProfile::production);
  ASSERT_EQ(pack.rules.size(), 1u);
  EXPECT_EQ(pack.rules[0].action, PolicyAction::deny);
  EXPECT_TRUE(pack.forceEnforcement);
  // The unknown key "extra" did not stop the import, and the export must parse strictly back to an
  // equal pack.
  EXPECT_EQ(PolicyPack::parse(pack.exportData()), pack);

  // An absent floor is left out of the export, but empty lists and a false flag are still written.
  PolicyPack noFloor{1, "T/1", std::nullopt, {}, {}, false};
  const std::string exported = noFloor.exportData();
  const Json back = Json::parse(exported);
  EXPECT_FALSE(back.contains("floor"));
  EXPECT_EQ(back["hostProfiles"], Json::array());
  EXPECT_EQ(back["rules"], Json::array());
  EXPECT_EQ(back["forceEnforcement"], false);
  // Key order is checked in the raw text, because the parsed Json object sorts its keys itself and
  // would hide a wrong order.
  std::vector<std::size_t> positions;
  for (const char* key : {"\"forceEnforcement\"", "\"hostProfiles\"", "\"name\"", "\"rules\"", "\"schemaVersion\""}) {
    positions.push_back(exported.find(key));
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << exported;
  EXPECT_NE(exported.find('\n'), std::string::npos);
}

// The same kinds of fault that make the strict import refuse everything cost only the faulty part
// here.
TEST(PolicyPack, LenientReadDropsBadElements) {
  const auto pack = PolicyPack::lenientlyDecoded(Json::parse(R"({"schemaVersion":1,"name":"T","floor":"root",
    "forceEnforcement":"yes",
    "rules":[{"pattern":"a","match":"glob","action":"ask","message":"1"},
             {"pattern":"b","match":"glob","action":"shout","message":"2"},
             {"pattern":"c","match":"substring","action":"deny","message":"3"}],
    "hostProfiles":[7,{"pattern":"p","floor":"work","tint":"red","label":"L"}]})"));
  ASSERT_TRUE(pack);
  // The unknown action "shout" removes just its own rule, and the others keep their order.
  ASSERT_EQ(pack->rules.size(), 2u);
  EXPECT_EQ(pack->rules[0].pattern, "a");
  EXPECT_EQ(pack->rules[1].pattern, "c");
  // An unknown floor turns into no floor, and a flag that is not a boolean turns into false.
  EXPECT_EQ(pack->floor, std::nullopt);
  EXPECT_FALSE(pack->forceEnforcement);
  EXPECT_EQ(pack->hostProfiles.size(), 1u);

  // Faults in the version, the name or the top-level type leave nothing to keep, so the result is
  // nullopt and not a partial pack.
  for (const char* bad : {R"({"schemaVersion":2,"name":"T"})", R"({"name":"T"})", R"({"schemaVersion":1,"name":" "})",
                          R"({"schemaVersion":1,"name":5})", "[]", "null"}) {
    EXPECT_EQ(PolicyPack::lenientlyDecoded(Json::parse(bad)), std::nullopt) << bad;
  }
  // A list of the wrong type is treated as empty and does not cost the pack.
  const auto rulesNotArray = PolicyPack::lenientlyDecoded(Json::parse(R"({"schemaVersion":1,"name":"T","rules":{}})"));
  ASSERT_TRUE(rulesNotArray);
  EXPECT_TRUE(rulesNotArray->rules.empty());
}

TEST(Glob, Matches) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"rm -rf /tmp/x", "rm -rf *", true},
      {"rm -rf /tmp/x", "rm", false},
      {"rm -rf /", "RM -RF *", true},
      {"café", "caf?", false},
      {"café", "caf??", true},
      {"", "*", true},
      {"", "", true},
      {"", "?", false},
      {"aXbYbZc", "a*b*c", true},
      {"*xa", "*a", true},
      {"abc", "a*d", false},
      {"ÉCOLE", "école", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Glob::matches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

// The walk that backs up to the last star, as the policy glob once ran it:
// exact, but text × pattern at worst. The pieced matcher must agree with it.
bool backtrackingMatch(std::string_view textIn, std::string_view patternIn) {
  // Glob::matches ignores case, so the reference has to lowercase both sides as well or the two
  // would differ on letters alone.
  const std::string text = text::lowercase(textIn), pattern = text::lowercase(patternIn);
  // The first callback tells whether a pattern position is a star, the second whether one pattern
  // byte accepts one text byte. Only the pattern is asked about wildcards, so a star in the text
  // is an ordinary byte.
  return Glob::wildcardMatch(
      text.size(), pattern.size(), [&](std::size_t p) { return pattern[p] == '*'; },
      [&](std::size_t p, std::size_t t) { return pattern[p] == '?' || pattern[p] == text[t]; });
}

// Every word over `alphabet` up to `length`, the empty one first.
std::vector<std::string> allWords(std::string_view alphabet, std::size_t length) {
  std::vector<std::string> out{""};
  // The range from..to holds the words of the previous length. The bound is taken before the inner
  // loop appends, otherwise that loop would chase its own output. For "ab" and length 2 the result
  // is "", a, b, aa, ab, ba, bb.
  for (std::size_t from = 0, size = 1; size <= length; ++size) {
    const std::size_t to = out.size();
    for (std::size_t k = from; k < to; ++k) {
      for (char c : alphabet) out.push_back(out[k] + c);
    }
    from = to;
  }
  return out;
}

TEST(Glob, AgreesWithTheBacktrackingWalk) {
  // Every short pattern against every short text: stars next to each other,
  // at the ends, "?" beside them, pieces that overlap themselves.
  const auto texts = allWords("ab", 6);
  // That makes 1,365 patterns against 127 texts, about 173,000 pairs. Raising either length
  // multiplies the work by the size of its alphabet.
  for (const auto& pattern : allWords("ab*?", 5)) {
    // Compiled once per pattern and reused. The generated texts are lowercase already, as
    // matchesLowered requires.
    const Glob::Pattern compiled(pattern);
    for (const auto& text : texts) {
      ASSERT_EQ(compiled.matchesLowered(text), backtrackingMatch(text, pattern)) << text << " ~ " << pattern;
    }
  }
  // Pieces longer than a machine word, with and without "?", where a near
  // miss ends late; case and multi-byte characters; stars in the text.
  const std::string run = repeat("a", 70), runQ = repeat("a?", 40);
  const std::vector<std::string> tricky{
      "*" + run + "*",
      "*" + run + "b*",
      "*" + runQ + "*",
      "*" + runQ + "b",
      run + "*" + run,
      "*" + run + "?*b",
      "*?" + repeat("?", 130),
      "*a" + runQ + "*a*",
      "*ab*" + run + "*ba*",
      "caf??",
      "*É*?",
      "*\\*",
      "**?**",
      "*aab*aab*",
      "?*?",
      "a*" + runQ + "*a",
      "*" + repeat("a?", 70) + "*",
  };
  // Lengths 69 and 70 lie on either side of the long piece. Two such pieces around a star need 140
  // bytes, so 70 letters must fail because the pieces may not share text, while 200 letters pass.
  const std::vector<std::string> texts2{
      "",
      repeat("a", 69),
      repeat("a", 70),
      repeat("a", 200),
      repeat("a", 120) + "b" + repeat("a", 90),
      repeat("ab", 100),
      repeat("a", 199) + "b",
      "b" + repeat("a", 150) + "b",
      "café",
      "CAFÉ",
      "x*y\\z",
      "aabaabaab",
      repeat("aab", 40) + repeat("a", 75),
  };
  for (const auto& pattern : tricky) {
    for (const auto& text : texts2) {
      // Uses the entry point that folds case itself, since these texts and patterns contain
      // capitals.
      EXPECT_EQ(Glob::matches(text, pattern), backtrackingMatch(text, pattern)) << text << " ~ " << pattern;
    }
  }
  // A substring rule takes "*" and "?" as themselves.
  for (const auto& [text, needle, contains] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"rm -rf *", "-RF *", true},
           {"rm -rf x", "-rf *", false},
           {"a?b", "?", true},
           {"ab", "?", false},
           {repeat("a", 300), repeat("a", 100) + "b", false},
           {repeat("a", 300) + "b", repeat("a", 100) + "b", true},
       }) {
    // The caller lowercases the text, but the needle is passed as written: "-RF *" still matches,
    // so substring folds it itself.
    EXPECT_EQ(Glob::Pattern::substring(needle).matchesLowered(text::lowercase(text)), contains)
        << text << " / " << needle;
  }
}

// Shapes that cost the backtracking walk text × pattern, minutes each with
// it; one pass over the text here.
TEST(Glob, HostileShapesStayLinear) {
  // The text has 1,048,576 bytes. Against a piece of about 5,000 bytes, text × pattern comes to
  // some five billion steps. No time is measured, so a slowdown shows only as a very long run.
  const std::string text = repeat("a", 1 << 20);
  EXPECT_FALSE(Glob::matches(text, "*" + repeat("a", 5000) + "b*"));
  EXPECT_FALSE(Glob::matches(text, "*" + repeat("a?", 2500) + "b*"));
  EXPECT_FALSE(Glob::matches(text, "*" + repeat("?", 5000) + "b"));
  // The match sits at the very end: the last 5,000 letters satisfy the "a?" pairs and the added
  // "b" closes the pattern.
  EXPECT_TRUE(Glob::matches(text + "b", "*" + repeat("a?", 2500) + "b"));
  EXPECT_FALSE(Glob::Pattern::substring(repeat("a", 5000) + "b").matchesLowered(text));
}

// The message is derived from the pattern, so a test can tell which rule's message came back.
PolicyRule rule(const std::string& pattern, PolicyAction action, PolicyMatchKind kind = PolicyMatchKind::substring) {
  return {pattern, kind, action, "msg " + pattern};
}

TEST(PolicyRuleEngine, DenyBeatsAskFirstWinsOtherwise) {
  using A = PolicyAction;
  // The ask rule comes first and matches too, yet the later deny wins.
  auto m = PolicyRuleEngine::evaluate({rule("git push", A::ask), rule("--force", A::deny)}, {"git push --force"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->action, A::deny);
  EXPECT_EQ(m->pattern, "--force");
  EXPECT_EQ(m->message, "msg --force");
  // Both patterns occur in "ab", so with equal actions only the list order decides.
  EXPECT_EQ(PolicyRuleEngine::evaluate({rule("a", A::ask), rule("b", A::ask)}, {"ab"})->pattern, "a");
  EXPECT_EQ(PolicyRuleEngine::evaluate({rule("a", A::deny), rule("b", A::deny)}, {"ab"})->pattern, "a");
  // An empty pattern is a substring of any text, but as a rule it must match nothing, or one blank
  // entry would deny every command. A single space is a real pattern and does match.
  EXPECT_EQ(PolicyRuleEngine::evaluate({rule("", A::deny)}, {"anything"}), std::nullopt);
  EXPECT_EQ(PolicyRuleEngine::evaluate({rule("x", A::deny)}, {}), std::nullopt);
  EXPECT_TRUE(PolicyRuleEngine::evaluate({rule(" ", A::ask)}, {"a b"}));
  // Any candidate may match: the inner command behind a wrapper.
  EXPECT_TRUE(
      PolicyRuleEngine::evaluate({rule("rm -rf *", A::deny, PolicyMatchKind::glob)}, {"sudo rm -rf /", "rm -rf /"}));
  EXPECT_TRUE(PolicyRuleEngine::evaluate({rule("GIT PUSH", A::ask)}, {"git push"}));
  // Candidates are tried longest first, each once: the short and the empty
  // ones are still reached.
  EXPECT_TRUE(PolicyRuleEngine::evaluate({rule("ls", A::ask, PolicyMatchKind::glob)}, {"rm -rf /tmp/x", "ls", "ls"}));
  EXPECT_TRUE(PolicyRuleEngine::evaluate({rule("*", A::ask, PolicyMatchKind::glob)}, {"", ""}));
  // "*" accepts an empty candidate, but "?" needs one byte.
  EXPECT_EQ(PolicyRuleEngine::evaluate({rule("?", A::ask, PolicyMatchKind::glob)}, {""}), std::nullopt);
}

TEST(SecurityConfiguration, ReadsTolerantlyAndWritesBack) {
  // Only the four flags are given. The unknown key is ignored, and absent host profiles and pack
  // become an empty list and no pack.
  const auto minimal = SecurityConfiguration::fromJson(Json::parse(
      R"({"enforceSecurityRestrictions":true,"startInDryRunMode":false,"allowCriticalCommands":false,
          "confirmHighRiskCommands":true,"unknown":3})"));
  EXPECT_TRUE(minimal.enforceSecurityRestrictions);
  EXPECT_TRUE(minimal.confirmHighRiskCommands);
  EXPECT_TRUE(minimal.hostProfiles.empty());
  EXPECT_FALSE(minimal.policyPack);
  const Json written = minimal.toJson();
  // The empty list is written out, while an absent pack leaves no key behind.
  EXPECT_EQ(written["hostProfiles"], Json::array());
  EXPECT_FALSE(written.contains("policyPack"));

  const auto mixed = SecurityConfiguration::fromJson(Json::parse(
      R"({"enforceSecurityRestrictions":true,"startInDryRunMode":false,"allowCriticalCommands":false,
          "confirmHighRiskCommands":true,"policyPack":{"schemaVersion":9,"name":"x"},
          "hostProfiles":[{"pattern":"prod-*","floor":"production","tint":"red","label":"PROD"},
                          {"pattern":"x","floor":"work","tint":"red"}, 7,
                          {"pattern":"y","floor":"boss","tint":"red","label":"Y"}]})"));
  // One of four entries remains: the second lacks a label, the third is no object and the fourth
  // has an unknown floor. The pack with version 9 is dropped without failing the configuration.
  ASSERT_EQ(mixed.hostProfiles.size(), 1u);
  EXPECT_EQ(mixed.hostProfiles[0], HostSafetyProfile::recommendedProduction);
  EXPECT_FALSE(mixed.policyPack);

  // The flags without their braces, so that each document below can add its own hostProfiles
  // value.
  const char* base =
      R"("enforceSecurityRestrictions":true,"startInDryRunMode":false,"allowCriticalCommands":false,"confirmHighRiskCommands":true)";
  EXPECT_TRUE(SecurityConfiguration::fromJson(Json::parse(std::string("{") + base + R"(,"hostProfiles":null})"))
                  .hostProfiles.empty());
  // Null counts as absent, but a value of another type is an error. Tolerance covers the elements
  // of the list, not the list itself.
  EXPECT_THROW(SecurityConfiguration::fromJson(Json::parse(std::string("{") + base + R"(,"hostProfiles":"p"})")),
               json::JsonError);
  // A missing flag throws and is not given a default; here startInDryRunMode is left out.
  EXPECT_THROW(
      SecurityConfiguration::fromJson(Json::parse(
          R"({"enforceSecurityRestrictions":true,"allowCriticalCommands":false,"confirmHighRiskCommands":true})")),
      json::JsonError);
  // The number 1 is not accepted as true.
  EXPECT_THROW(
      SecurityConfiguration::fromJson(Json::parse(
          R"({"enforceSecurityRestrictions":1,"startInDryRunMode":false,"allowCriticalCommands":false,"confirmHighRiskCommands":true})")),
      json::JsonError);
}

TEST(SecurityConfiguration, RoundTripWithPack) {
  PolicyPack pack{1,
                  "Team",
                  SafetyProfile::work,
                  {{"db-*", SafetyProfile::lockedDown, HostTint::purple, "DB"}},
                  {rule("git push --force", PolicyAction::deny)},
                  true};
  SecurityConfiguration config(
      false, true, true, false,
      {HostSafetyProfile::recommendedProduction, {"stage-?", SafetyProfile::work, HostTint::amber, "STG"}}, pack);
  // Goes through dumped text and not just the Json object, so serialising and parsing are covered
  // too.
  const auto back = SecurityConfiguration::fromJson(Json::parse(json::dump(config.toJson())));
  EXPECT_FALSE(back.enforceSecurityRestrictions);
  EXPECT_TRUE(back.startInDryRunMode);
  EXPECT_TRUE(back.allowCriticalCommands);
  EXPECT_FALSE(back.confirmHighRiskCommands);
  EXPECT_EQ(back.hostProfiles, config.hostProfiles);
  // Reading the configuration must give the same pack as decoding it leniently on its own, and
  // nothing may be lost from the pack that went in.
  EXPECT_EQ(back.policyPack, PolicyPack::lenientlyDecoded(pack.toJson()));
  EXPECT_EQ(back.policyPack, pack);
}

}  // namespace
}  // namespace korvex
