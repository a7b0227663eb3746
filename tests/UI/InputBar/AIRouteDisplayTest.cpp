/*
 * Checks how a connection's readiness and route status become what the user sees: a mark, a
 * remedy, a sentence, the connection's name, and the chip's text, help and warning state. Each
 * test builds its inputs by hand, calls the presentation functions and compares the returned
 * values exactly, so changing a wording means changing it here too. The readiness tests share one
 * fixed instant, three route statuses and a helper that wraps a failure, and they pass the current
 * time in as an argument rather than reading a clock. The only process-wide state set here is
 * ICU's default locale, which the test with dates and ages needs in place before it asks for a
 * sentence.
 */
#include "UI/InputBar/AIRouteDisplay.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;
namespace RP = AIReadinessPresentation;
using Mark = RP::ChipMark;
using Fix = RP::Fix;

// Falls in mid-January 2027, far enough from New Year that the year reads 2027 in any time zone.
// The search for "2027" further down relies on this, so moving the instant means changing that
// check as well.
const ReadinessTime t0 = std::chrono::system_clock::from_time_t(1'800'000'000);
// Stamps each failure with the same instant, so two readiness values made here differ only in the
// failure they carry.
AIReadiness failed(ReadinessFailure f) { return {AIReadiness::Failed{std::move(f), t0}}; }
const AIRouteStatus local{AIRouteStatus::Local{}}, cloud{AIRouteStatus::Cloud{}};
// The reason brings its own full stop. The sentences expected below go straight on with "Nothing
// is sent anywhere.", so a second stop added by the code would fail the comparison.
const AIRouteStatus off{AIRouteStatus::Unavailable{"No key for OpenAI."}};

// Makes ICU's default locale en_US, because month names and phrases such as "3 hours ago" would
// otherwise follow the machine's settings. Create one before the first sentence is built. There is
// no destructor to put the old locale back, so the setting outlasts the object and holds for later
// tests in the same process.
struct EnglishLocale {
  EnglishLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
};

// The mark depends on readiness and route together, the remedy on readiness alone. A working
// readiness shows both sides of this: with a local route it gets the green check mark, with the
// route off it gets none, and in neither case is there anything to fix.
TEST(AIReadinessPresentationTest, MarksAndRemediesFollowTheReadiness) {
  struct Case {
    AIReadiness readiness;
    AIRouteStatus status;
    // Empty means that no mark is drawn, which differs from a mark with a neutral tone, as the
    // Checking row has.
    std::optional<Mark> mark;
    // Empty means that no remedy is offered, as for a readiness that already works.
    std::optional<Fix> fix;
  } cases[] = {
      {{AIReadiness::Unverified{}}, local, std::nullopt, Fix::check},
      {{AIReadiness::Checking{t0}}, cloud, Mark{"ellipsis.circle", Mark::Tone::neutral}, Fix::cancel},
      {{AIReadiness::Working{t0, AIReadiness::Source::check}},
       local,
       Mark{"checkmark.circle.fill", Mark::Tone::good},
       std::nullopt},
      // A route that is off while the last check worked: no mark at all.
      {{AIReadiness::Working{t0, AIReadiness::Source::request}}, off, std::nullopt, std::nullopt},
      {{AIReadiness::ConsentPending{}}, cloud, Mark{"hand.raised.circle", Mark::Tone::warning}, Fix::review},
      {failed(ReadinessFailure::notConfigured("x")), off, Mark{"exclamationmark.circle.fill", Mark::Tone::warning},
       Fix::settings},
      {failed(ReadinessFailure::cliNotSignedIn("Codex")), local,
       Mark{"exclamationmark.circle.fill", Mark::Tone::warning}, Fix::signIn},
      {failed(ReadinessFailure::modelNotFound("m")), local, Mark{"exclamationmark.circle.fill", Mark::Tone::warning},
       Fix::chooseModel},
      {failed(ReadinessFailure::engineNotRunning("Ollama")), local,
       Mark{"exclamationmark.circle.fill", Mark::Tone::warning}, Fix::setUpAI},
  };
  // The sentence for the row is printed on a mismatch, since the table has no titles and several
  // rows share the same mark.
  for (const auto& c : cases) {
    EXPECT_EQ(RP::chipMark(c.readiness, c.status), c.mark)
        << RP::copy(c.readiness, "N", ProviderType::ollama, true, t0, c.status, false);
    EXPECT_EQ(RP::fix(c.readiness), c.fix);
  }
  // These kinds share the plain remedy of checking again. A kind that is given a remedy of its own
  // has to move from this list to the table above, where the four with a specific remedy stand.
  for (const auto& f : {ReadinessFailure::keyUnreadable(std::nullopt), ReadinessFailure::timedOut(5),
                        ReadinessFailure::cliMissing("claude"), ReadinessFailure::cliTooOld("codex", "h"),
                        ReadinessFailure::providerError(500), ReadinessFailure::other("x"),
                        ReadinessFailure::keyRejected(), ReadinessFailure::unreachable()})
    EXPECT_EQ(RP::fix(failed(f)), Fix::check) << f.className();
}

// The connection is called "N" in every row, which shows where a name in the sentence comes from.
// "Codex isn’t signed in." takes its name from the failure, while "N rejected the API key." takes
// it from the argument. Details are trimmed first: " add a key \n" ends up as "N isn’t set up: add
// a key", and a blank detail drops the colon along with the text.
TEST(AIReadinessPresentationTest, SentencesOfEveryFailureKind) {
  struct Case {
    ReadinessFailure failure;
    // Selects between wordings of one failure: a rejected key reads "credentials" for bedrock and
    // "API key" for openAI, and a missing model points to Model Manager for ollama.
    ProviderType type;
    bool isLocal;
    // Changes only where the user is sent. The two MLX rows are otherwise equal, and one says "in
    // the list on the left", the other "in Settings ▸ AI".
    bool inSettings;
    // Compared character by character. Some sentences use the curly apostrophe and the "isn't
    // running yet" ones the straight one, so the two can't be swapped freely.
    std::string sentence;
  } cases[] = {
      {ReadinessFailure::keyUnreadable(std::string("OpenAI")), ProviderType::openAI, false, false,
       "Korvex couldn\u2019t read the OpenAI key from your keyring. Unlock the keyring, then pick OpenAI again."},
      {ReadinessFailure::notConfigured("  \n"), ProviderType::openAI, false, false, "N isn\u2019t set up."},
      {ReadinessFailure::notConfigured(" add a key \n"), ProviderType::openAI, false, false,
       "N isn\u2019t set up: add a key"},
      {ReadinessFailure::timedOut(90), ProviderType::ollama, true, false,
       "N didn\u2019t answer within 90 s. A large model can take a while to load the first time."},
      {ReadinessFailure::timedOut(90), ProviderType::openAI, false, false, "N didn\u2019t answer within 90 s."},
      {ReadinessFailure::cliMissing("Claude Code"), ProviderType::claudeCodeCLI, false, false,
       "Claude Code isn\u2019t installed where Korvex can find it."},
      {ReadinessFailure::cliNotSignedIn("Codex"), ProviderType::codexCLI, false, false, "Codex isn\u2019t signed in."},
      {ReadinessFailure::cliTooOld("Codex", "Update Codex to 0.20 or later."), ProviderType::codexCLI, false, false,
       "Update Codex to 0.20 or later."},
      {ReadinessFailure::modelNotFound("llama3"), ProviderType::ollama, true, false,
       "Ollama doesn\u2019t have \u201Cllama3\u201D \u2014 pull it in Model Manager."},
      {ReadinessFailure::modelNotFound("gpt-9"), ProviderType::openAI, false, false,
       "N doesn\u2019t offer the model \u201Cgpt-9\u201D."},
      {ReadinessFailure::engineNotRunning("MLX"), ProviderType::mlx, true, true,
       "Local AI isn't running yet. Choose MLX (managed) in the list on the left to start it."},
      {ReadinessFailure::engineNotRunning("MLX"), ProviderType::mlx, true, false,
       "Local AI isn't running yet. Choose MLX (managed) in Settings \u25B8 AI to start it."},
      {ReadinessFailure::engineNotRunning("Ollama"), ProviderType::ollama, true, false,
       "Local AI isn't running yet. Set up AI to get started, or start Ollama if it's installed."},
      {ReadinessFailure::engineNotRunning("x"), ProviderType::openAICompatible, true, false,
       "Local AI isn't running yet. Set up AI to get started."},
      {ReadinessFailure::providerError(429), ProviderType::anthropic, false, false,
       "N is rate-limiting you \u2014 wait a moment, then Check again."},
      {ReadinessFailure::providerError(503), ProviderType::anthropic, false, false,
       "N answered with an error (HTTP 503). Try again in a moment."},
      // A refused request is refused again: what was refused, not "try again".
      {ReadinessFailure::providerError(400, "ValidationException: The provided model identifier is invalid."),
       ProviderType::bedrock, false, false,
       "N refused the request: ValidationException: The provided model identifier is invalid."},
      {ReadinessFailure::other(" \n"), ProviderType::openAI, false, false, "N didn\u2019t answer."},
      {ReadinessFailure::other("connection reset"), ProviderType::openAI, false, false,
       "N didn\u2019t answer: connection reset"},
      {ReadinessFailure::keyRejected(), ProviderType::bedrock, false, false, "N rejected the credentials."},
      {ReadinessFailure::keyRejected(), ProviderType::openAI, false, false, "N rejected the API key."},
      {ReadinessFailure::unreachable(), ProviderType::openAI, false, false,
       "Couldn\u2019t reach N. You may be offline, or the address in Settings may be wrong."},
  };
  // The route is cloud in every row, even for local providers; whether the connection is local
  // reaches the function through its own argument.
  for (const auto& c : cases)
    EXPECT_EQ(RP::copy(failed(c.failure), "N", c.type, c.isLocal, t0, cloud, c.inSettings), c.sentence)
        << c.failure.className();
}

TEST(AIReadinessPresentationTest, SentencesOfTheOtherStatesAndTheAIOffRoute) {
  EnglishLocale english;
  // The route defaults to local, so only the calls that pass a status of their own exercise the
  // AI-off wording.
  auto copy = [](const AIReadiness& r, ReadinessTime now, const AIRouteStatus& s = local) {
    return RP::copy(r, "Ollama", ProviderType::ollama, true, now, s, false);
  };
  EXPECT_EQ(copy({AIReadiness::Unverified{}}, t0), "Not checked yet.");
  // An unverified readiness may carry the time of an earlier success. Only the frame of the
  // sentence and the year are compared, which keeps the test independent of the time zone and of
  // how the date is laid out.
  const std::string worked = copy({AIReadiness::Unverified{t0}}, t0);
  EXPECT_TRUE(worked.starts_with("Worked on ") && worked.ends_with("; not checked since.")) << worked;
  EXPECT_NE(worked.find("2027"), std::string::npos) << worked;
  EXPECT_EQ(copy({AIReadiness::Checking{t0}}, t0), "Checking Ollama\u2026 (sends one short message)");
  EXPECT_EQ(copy({AIReadiness::ConsentPending{}}, t0),
            "Not checked \u2014 the check waits for your OK to use a cloud model.");
  const AIReadiness working{AIReadiness::Working{t0, AIReadiness::Source::check}};
  // Anything under a full minute is "just now". At 59.9 s the minute isn't reached yet, and at 60
  // s, two checks further down, it reads "1 minute ago".
  EXPECT_EQ(copy(working, t0 + 59900ms), "Working \u2014 Ollama answered just now.");
  EXPECT_EQ(copy(working, t0 - 1h), "Working \u2014 Ollama answered just now.");  // a clock that moved back
  EXPECT_EQ(copy(working, t0 + 60s), "Working \u2014 Ollama answered 1 minute ago.");
  // The age is cut down to its largest whole unit: 3 h 5 min reads as 3 hours, and the five
  // minutes are dropped.
  EXPECT_EQ(copy(working, t0 + 3h + 5min), "Working \u2014 Ollama answered 3 hours ago.");
  // The same readiness and time as in the one-minute case, but with the route off the age gives
  // way to the reason, because an earlier success says nothing about a route that can't be used.
  EXPECT_EQ(copy(working, t0 + 60s, off), "AI is off \u2014 No key for OpenAI. Nothing is sent anywhere.");
  // An unavailable route only overrides a working readiness.
  EXPECT_EQ(copy({AIReadiness::Unverified{}}, t0, off), "Not checked yet.");
  EXPECT_EQ(RP::checkMenuHelp(),
            "Sends one short message (\u201CReply with the single word OK.\u201D) to the connection and shows on the "
            "chip whether it answered.");
}

// The name is searched for as plain text, so brackets and dots have no pattern meaning: "My.Lab"
// does not match "MyXLab". The match must also end where a word ends, which keeps "gpt-4.1" from
// being found inside "gpt-4.10" and "Ollama" inside "Ollamas". An empty name counts as not found.
TEST(AIReadinessPresentationTest, NamesAsAWordIsLiteralCaseSensitiveAndBounded) {
  struct Case {
    const char* sentence;
    const char* name;
    bool found;
  } cases[] = {
      {"Ollama doesn\u2019t have it", "Ollama", true},
      {"ollama doesn\u2019t have it", "Ollama", false},
      {"Ollamas everywhere", "Ollama", false},
      {"Couldn\u2019t reach My (Lab) box.", "My (Lab) box", true},
      {"MyXLab box", "My.Lab", false},
      {"anything", "", false},
      {"use gpt-4.1 now", "gpt-4.1", true},
      {"use gpt-4.10 now", "gpt-4.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RP::namesAsAWord(c.sentence, c.name), c.found) << c.sentence << " / " << c.name;
}

// Walks through the sources of the name one at a time: a saved server, then a preset, then the
// bare provider type. Each step clears the field used before it, so that an earlier source can't
// supply the answer.
TEST(ChipConnectionNameTest, SavedServersPresetsAndShortNames) {
  CustomServer lab;
  lab.id = Uuid::random();
  lab.name = "Lab box";
  LLMConfiguration llm;
  llm.providerType = "openai_compatible";
  llm.activeCustomServerID = lab.id;
  const auto& presets = ConnectionPresets::all();
  EXPECT_EQ(ChipConnectionName::name(llm, {lab}, presets), "Lab box");
  EXPECT_EQ(ChipConnectionName::name(llm, {}, presets), "Saved connection");  // deleted meanwhile

  llm.activeCustomServerID.reset();
  // Both point into the preset list instead of copying from it, and stay null if no entry fits.
  const ConnectionPreset* compat = nullptr;
  const ConnectionPreset* other = nullptr;
  // Takes the first fitting entry by provider type rather than by a fixed id, so presets can be
  // added or reordered without breaking the test.
  for (const auto& p : presets) {
    if (!compat && p.providerType == ProviderType::openAICompatible && p.id != "custom") compat = &p;
    if (!other && p.providerType == ProviderType::anthropic) other = &p;
  }
  // Has to be an ASSERT: the lines below dereference both pointers, and an EXPECT would carry on
  // with a null one.
  ASSERT_TRUE(compat && other);
  llm.activePresetID = compat->id;
  EXPECT_EQ(ChipConnectionName::name(llm, {}, presets), compat->displayName);
  llm.providerType = "anthropic";
  llm.activePresetID = other->id;
  EXPECT_EQ(ChipConnectionName::name(llm, {}, presets), "Claude");  // not the preset's own name
  llm.activePresetID.reset();
  // With no server and no preset the type string alone decides. The lookup is case-sensitive:
  // "openai" gives "OpenAI", whereas "OpenAI" is not a known type and falls back to "Ollama".
  const std::pair<const char*, const char*> names[] = {{"ollama", "Ollama"},
                                                       {"openai", "OpenAI"},
                                                       {"openai_compatible", "Custom server"},
                                                       {"azure_openai", "Azure OpenAI"},
                                                       {"bedrock", "Amazon Bedrock"},
                                                       {"claude_code_cli", "Claude Code"},
                                                       {"codex_cli", "Codex"},
                                                       {"mlx", "MLX (managed)"},
                                                       {"OpenAI", "Ollama"}};
  for (auto [type, name] : names) {
    llm.providerType = type;
    EXPECT_EQ(ChipConnectionName::name(llm, {}, presets), name) << type;
  }
}

TEST(ModelChipPresentationTest, TextsHelpAndWarning) {
  namespace M = ModelChipPresentation;
  EXPECT_EQ(M::chipText("Codex", "", false), "Codex");
  // A model name of nothing but white space counts as missing, and the prompt takes its place
  // because this connection needs a model. In the Codex line above no model is needed, so the name
  // stands alone.
  EXPECT_EQ(M::chipText("OpenAI", " \n", true), "OpenAI \u2014 choose a model");
  EXPECT_EQ(M::chipText("Ollama", " llama3 ", true), "Ollama \u00B7  llama3 ");  // the model's own spaces kept
  EXPECT_TRUE(M::modelMissing("\t", true));
  EXPECT_FALSE(M::modelMissing("", false));
  EXPECT_FALSE(M::needsModel("codex_cli"));
  // An unknown type is taken to need a model. A new provider that works without one must therefore
  // be made an exception, as codex_cli is.
  EXPECT_TRUE(M::needsModel("something_new"));
  EXPECT_EQ(M::help(local), "On-device model \u2014 nothing leaves this computer. Click to switch.");
  EXPECT_EQ(M::help(cloud),
            "Cloud model \u2014 requests use your key and leave this computer (secrets redacted). Click to switch.");
  EXPECT_EQ(M::help(off), "AI is off \u2014 No key for OpenAI. Nothing is sent anywhere. Click to switch.");
  const AIReadiness unverified{AIReadiness::Unverified{}},
      working{AIReadiness::Working{t0, AIReadiness::Source::check}};
  // A route that is off warns even when the last check worked, although such a readiness gets no
  // mark of its own.
  EXPECT_TRUE(M::isWarning(off, false, working));
  EXPECT_TRUE(M::isWarning(off, false, unverified));
  // The flag in the middle is enough by itself: route and readiness are both fine here.
  EXPECT_TRUE(M::isWarning(local, true, working));
  EXPECT_TRUE(M::isWarning(local, false, failed(ReadinessFailure::unreachable())));
  EXPECT_TRUE(M::isWarning(cloud, false, {AIReadiness::ConsentPending{}}));
  // A check in progress is not a warning, while one waiting for consent is, since that one needs
  // the user to act.
  EXPECT_FALSE(M::isWarning(cloud, false, {AIReadiness::Checking{t0}}));
  EXPECT_EQ(noRouteStatus(), (AIRouteStatus{AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}}));
}

}  // namespace
}  // namespace korvex
