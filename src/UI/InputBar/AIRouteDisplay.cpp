/*
 * Turns a readiness value and a route status into the mark, remedy, sentences and warning flag
 * that the chip shows. The variant visits carry one handler per alternative and no catch-all, so a
 * new alternative does not compile until its wording is chosen here. Readiness and route arrive
 * separately and may disagree: in chipMark and copy an unavailable route overrides a Working
 * readiness, while the other readiness states still come through. The model rules work on plain
 * strings and flags, with isWarning taking the missing-model result as an argument.
 */
#include "UI/InputBar/AIRouteDisplay.hpp"

#include "LLM/Route/ReadinessSentence.hpp"
#include "Platform/DateText.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

bool isUnavailable(const AIRouteStatus& s) { return std::holds_alternative<AIRouteStatus::Unavailable>(s.value); }
bool isWorking(const AIReadiness& r) { return std::holds_alternative<AIReadiness::Working>(r.value); }

// Call only when the status holds Unavailable; std::get throws otherwise. The reason is pasted in
// as a finished sentence, so it must bring its own full stop: noRouteStatus yields "AI is off — AI
// isn’t set up yet. Nothing is sent anywhere."
std::string aiOff(const AIRouteStatus& s) {
  return "AI is off \u2014 " + std::get<AIRouteStatus::Unavailable>(s.value).reason + " Nothing is sent anywhere.";
}

}  // namespace

AIRouteStatus noRouteStatus() { return {AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}}; }

namespace AIReadinessPresentation {

std::optional<ChipMark> chipMark(const AIReadiness& readiness, const AIRouteStatus& status) {
  // An earlier success must not show a green check while no route can be used. Checking, Failed
  // and ConsentPending keep their marks even with the route off.
  if (isUnavailable(status) && isWorking(readiness)) return std::nullopt;
  using T = ChipMark::Tone;
  return std::visit(Overload{
                        [](const AIReadiness::Unverified&) -> std::optional<ChipMark> { return std::nullopt; },
                        [](const AIReadiness::Checking&) -> std::optional<ChipMark> {
                          return ChipMark{"ellipsis.circle", T::neutral};
                        },
                        [](const AIReadiness::Working&) -> std::optional<ChipMark> {
                          return ChipMark{"checkmark.circle.fill", T::good};
                        },
                        [](const AIReadiness::Failed&) -> std::optional<ChipMark> {
                          return ChipMark{"exclamationmark.circle.fill", T::warning};
                        },
                        [](const AIReadiness::ConsentPending&) -> std::optional<ChipMark> {
                          return ChipMark{"hand.raised.circle", T::warning};
                        },
                    },
                    readiness.value);
}

// Picks the one remedy to offer for a state; nullopt means there is nothing to do, which holds
// only for Working. A running check offers its own cancellation.
std::optional<Fix> fix(const AIReadiness& readiness) {
  return std::visit(Overload{
                        [](const AIReadiness::Unverified&) -> std::optional<Fix> { return Fix::check; },
                        [](const AIReadiness::Checking&) -> std::optional<Fix> { return Fix::cancel; },
                        [](const AIReadiness::Working&) -> std::optional<Fix> { return std::nullopt; },
                        [](const AIReadiness::ConsentPending&) -> std::optional<Fix> { return Fix::review; },
                        [](const AIReadiness::Failed& f) -> std::optional<Fix> {
                          switch (f.failure.kind) {
                            case ReadinessFailure::Kind::notConfigured: return Fix::settings;
                            case ReadinessFailure::Kind::cliNotSignedIn: return Fix::signIn;
                            case ReadinessFailure::Kind::modelNotFound: return Fix::chooseModel;
                            case ReadinessFailure::Kind::engineNotRunning: return Fix::setUpAI;
                            // Failure kinds without a remedy of their own fall back to checking
                            // again. A kind added later lands here too, with no compiler warning
                            // to point it out.
                            default: return Fix::check;
                          }
                        },
                    },
                    readiness.value);
}

std::string copy(const AIReadiness& readiness, const std::string& n, ProviderType type, bool isLocal, ReadinessTime now,
                 const AIRouteStatus& status, bool inSettings) {
  // The same condition as in chipMark; change both together, or the sentence would claim a working
  // connection where the mark has been withheld.
  if (isUnavailable(status) && isWorking(readiness)) return aiOff(status);
  return std::visit(Overload{
                        [](const AIReadiness::Unverified& u) -> std::string {
                          // lastWorked is optional: without an earlier success there is no date to
                          // give, so the sentence says only that no check has run.
                          if (!u.lastWorked) return "Not checked yet.";
                          return "Worked on " + date_text::mediumDateShortTime(*u.lastWorked) + "; not checked since.";
                        },
                        [&](const AIReadiness::Checking&) -> std::string {
                          return "Checking " + n + "\u2026 (sends one short message)";
                        },
                        [&](const AIReadiness::Working& w) -> std::string {
                          // A time in the future (a clock moved back) also reads "just now".
                          const bool recent = now - w.at < std::chrono::seconds(60);
                          // The limit is strict: an answer 59 s old reads "just now", and from
                          // exactly 60 s on the relative date text takes over.
                          return "Working \u2014 " + n + " answered " +
                                 (recent ? "just now" : date_text::relative(w.at, now)) + ".";
                        },
                        [](const AIReadiness::ConsentPending&) -> std::string {
                          return "Not checked \u2014 the check waits for your OK to use a cloud model.";
                        },
                        [&](const AIReadiness::Failed& f) -> std::string {
                          return ReadinessSentence::failure(f.failure, n, type, isLocal, inSettings);
                        },
                    },
                    readiness.value);
}

const std::string& checkMenuHelp() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const std::string help =
      "Sends one short message (\u201CReply with the single word OK.\u201D) to the connection and shows on the chip "
      "whether it answered.";
  return help;
}

// Without the empty-name test the pattern would be two bare word boundaries and match almost any
// sentence. Escaping keeps the dot in "llama3.2" from matching "llama3x2". The boundaries let
// "gpt" match in "gpt-4 failed", since a hyphen ends a word, but not in "gpt4 failed".
bool namesAsAWord(std::string_view sentence, std::string_view name) {
  if (name.empty()) return false;
  const Regex pattern("\\b" + regexEscape(name) + "\\b");
  return pattern.isValid() && pattern.matches(sentence);
}

}  // namespace AIReadinessPresentation

namespace ModelChipPresentation {

// The tooltip follows the route alone and ignores readiness; each variant ends with the same
// invitation to click.
std::string help(const AIRouteStatus& status) {
  return std::visit(
      Overload{
          [](const AIRouteStatus::Local&) -> std::string {
            return "On-device model \u2014 nothing leaves this computer. Click to switch.";
          },
          [](const AIRouteStatus::Cloud&) -> std::string {
            return "Cloud model \u2014 requests use your key and leave this computer (secrets "
                   "redacted). Click to switch.";
          },
          [&](const AIRouteStatus::Unavailable&) -> std::string { return aiOff(status) + " Click to switch."; },
      },
      status.value);
}

// A model name made only of spaces or newlines counts as missing; a connection that needs no model
// is never missing one.
bool modelMissing(const std::string& model, bool needsModel) {
  return needsModel && text::trimWhitespaceAndNewlines(model).empty();
}

// Uses the same trimmed test as modelMissing, so the text asks for a model exactly when that flag
// is set. "Ollama" with "llama3" gives "Ollama · llama3"; with a blank name it gives "Ollama —
// choose a model". The name itself is shown untrimmed.
std::string chipText(const std::string& connection, const std::string& model, bool needsModel) {
  if (!needsModel) return connection;
  if (!text::trimWhitespaceAndNewlines(model).empty()) return connection + " \u00B7 " + model;
  return connection + " \u2014 choose a model";
}

// Any one of the four conditions is enough. Unverified and Checking do not warn by themselves, so
// a connection that was merely never checked stays calm.
bool isWarning(const AIRouteStatus& status, bool modelMissing, const AIReadiness& readiness) {
  return isUnavailable(status) || modelMissing || std::holds_alternative<AIReadiness::Failed>(readiness.value) ||
         std::holds_alternative<AIReadiness::ConsentPending>(readiness.value);
}

// Compares the exact, case-sensitive type strings; a different spelling is treated as needing a
// model.
bool needsModel(const std::string& providerType) {
  return providerType != "claude_code_cli" && providerType != "codex_cli";
}

}  // namespace ModelChipPresentation

}  // namespace korvex
