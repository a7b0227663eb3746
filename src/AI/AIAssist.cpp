/*
 * Builds model prompts from what ran in a terminal, sends them over the current route and turns
 * replies and failures into typed outcomes. One-off fixes and fix threads share the same
 * instruction and focal block, and parse() reads the tagged line which that instruction asks for,
 * so the two must change together. Explanations are streamed back unparsed. The agent calls have
 * their own prompts and grammar, and the setting that picks the grammar must be the one the prompt
 * was built with. The manager can be replaced at any time: each request copies the shared pointer
 * under the lock and then works on its copy.
 */
#include "AI/AIAssist.hpp"

#include <array>

#include "AI/AITranslator.hpp"
#include "AI/AssistThread.hpp"
#include "AI/ErrorText.hpp"
#include "AI/ModelReply.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexCore/AgentPrompt.hpp"
#include "KorvexCore/AgentReply.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ReadinessSentence.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

using Lines = std::vector<std::string>;

// Callers copy these lines before adding to them; the shared list itself is const and built once.
const Lines& fixInstruction() {
  static const Lines lines = {
      "You are an expert Linux terminal assistant helping fix a command that didn't work.",
      "Reply with EXACTLY ONE line, beginning with one of these tags:",
      "COMMAND: <a single corrected shell command to run>",
      "ASK: <one short clarifying question, only if you genuinely need more information>",
      "NOTE: <a brief explanation, if no single command fixes it>",
      "Do not include markdown, backticks, or extra commentary.",
  };
  return lines;
}

void appendAll(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }

// The body goes in as a single entry, newlines and all. The marks land on lines of their own only
// when the caller joins the entries with newlines.
void appendFenced(Lines& lines, const std::string& body) {
  lines.emplace_back(AIAssist::fenceMark);
  lines.push_back(body);
  lines.emplace_back(AIAssist::fenceMark);
}

enum class Tag { command, ask, note };
struct TagSpelling {
  Tag tag;
  std::string_view text;
};
// The colon is part of each spelling, and no spelling begins with another, so the order here
// doesn't affect which one matches.
constexpr std::array<TagSpelling, 3> kTags = {{{Tag::command, "COMMAND:"}, {Tag::ask, "ASK:"}, {Tag::note, "NOTE:"}}};

// The tag a line begins with, matched without regard to case.
std::optional<TagSpelling> leadingTag(std::string_view line) {
  // The match is at the very first character, so callers trim the line first. "Command: ls"
  // matches and "COMMAND ls" doesn't. The spelling is returned with the tag so that the caller can
  // cut off its exact length.
  for (const auto& spelling : kTags) {
    if (line.size() >= spelling.text.size() &&
        text::asciiLowercase(line.substr(0, spelling.text.size())) == text::asciiLowercase(spelling.text)) {
      return spelling;
    }
  }
  return std::nullopt;
}

std::string_view trimBlanks(std::string_view s) { return text::trimWhitespace(s); }

// Writes an earlier reply back in the tagged form the instruction demands, so the history shows
// the model its own format. Whatever is neither a command nor a question is taken as an
// Explanation; a further alternative in Outcome would make std::get throw here.
std::string turnHeader(const AIAssist::Outcome& outcome) {
  if (const auto* c = std::get_if<AIAssist::ProposedCommand>(&outcome)) return "Assistant replied: COMMAND: " + c->text;
  if (const auto* q = std::get_if<AIAssist::ClarifyingQuestion>(&outcome)) return "Assistant replied: ASK: " + q->text;
  return "Assistant replied: NOTE: " + std::get<AIAssist::Explanation>(outcome).text;
}

}  // namespace

// A null gauge means the shared one. The pointer isn't owned, so a gauge passed in must outlive
// this object.
AIAssist::AIAssist(std::shared_ptr<LLMManager> llmManager, AIRequestGauge* gauge)
    : llmManager_(std::move(llmManager)), gauge_(gauge ? gauge : &AIRequestGauge::shared()) {}

// Only later requests see the new manager; one already running keeps the old one alive through its
// own copy.
void AIAssist::setManager(std::shared_ptr<LLMManager> llmManager) {
  std::lock_guard lock(lock_);
  llmManager_ = std::move(llmManager);
}

// Returns a copy so that the lock is held just for the read and not for the length of a model
// request. A method that needs the manager more than once should call this once and keep the
// result.
std::shared_ptr<LLMManager> AIAssist::manager() const {
  std::lock_guard lock(lock_);
  return llmManager_;
}

// With no manager set, the identity is "none" and counts as local.
AIAssist::ProviderIdentity AIAssist::providerIdentity() const {
  const auto route = manager();
  if (!route) return {"none", true};
  return {route->destinationID(), route->isLocal()};
}

// An empty result means that a manager is set and its route doesn't report itself unavailable. It
// says nothing about whether a request would then succeed.
std::optional<std::string> AIAssist::notSentReason() const {
  const auto route = manager();
  if (!route) return "AI isn\u2019t set up yet.";
  const AIRouteStatus status = route->routeStatus();
  if (const auto* down = std::get_if<AIRouteStatus::Unavailable>(&status.value)) return down->reason;
  return std::nullopt;
}

namespace {
// A failed request is named as readiness names the failure (the connection
// that did not answer, the key it refused), not in the transport's words.
AIAssist::AssistError turnFailure(std::exception_ptr error, bool isLocal) {
  // Provider type and model are read from the configuration at the time of the failure. A provider
  // type that can't be parsed is treated as ollama.
  const LLMConfiguration llm = ConfigurationManager::shared().getConfiguration().llm;
  const auto type = LLMProviderFactory::parse(llm.providerType).value_or(LLMProviderFactory::ProviderType::ollama);
  const auto failure = ReadinessFailure::classify(type, isLocal, llm.modelIdentifier, 60, error);
  // Only what readiness itself settles on (and a connection that could not
  // be made) has its sentence; any other failure keeps its own words.
  if (!failure || !(failure->settles() || failure->kind == ReadinessFailure::Kind::unreachable))
    return {AIAssist::AssistError::Provider{errorDescription(error)}};
  // The second value lets the caller tell an engine that isn't running from the other connection
  // failures.
  return {AIAssist::AssistError::Connection{
      ReadinessSentence::failure(*failure, std::string(LLMProviderFactory::displayName(type)), type, isLocal, false),
      failure->kind == ReadinessFailure::Kind::engineNotRunning}};
}
}  // namespace

// Empty only when no manager is set, in which case nothing was sent. An exception from the request
// becomes an Explanation, so the caller shows a failure the same way as a NOTE: reply.
std::optional<AIAssist::Outcome> AIAssist::run(const Context& context, const std::optional<std::string>& followUp,
                                               const std::optional<RouteRequirement>& requiring,
                                               std::stop_token stop) const {
  const auto route = manager();
  if (!route) return std::nullopt;
  try {
    // Each request carries its own pane's context and nothing else.
    return parse(route->generateStandalone(buildPrompt(context, followUp), LLMManager::generationMaxTokens, requiring,
                                           std::move(stop)));
  } catch (...) {
    const AssistError failure = turnFailure(std::current_exception(), route->isLocal());
    if (const auto* failed = std::get_if<AssistError::Connection>(&failure.value)) return Explanation{failed->text};
    // turnFailure() returns either Connection or Provider, so once Connection is ruled out this
    // std::get can't throw.
    return Explanation{"AI assist failed: " + std::get<AssistError::Provider>(failure.value).text};
  }
}

// The prompt asks for prose and no tags, so the text goes to the caller as it streams. Without a
// manager the caller gets a finished stream instead of an error.
TextStream AIAssist::explain(const Context& context, bool detailed) const {
  const auto route = manager();
  if (!route) return TextStream::finished();
  return route->streamStandalone(buildExplainPrompt(context, detailed),
                                 detailed ? detailedExplainMaxTokens : explainMaxTokens, explainTemperature);
}


// With a lane given, the request goes straight to that lane's provider and not through the
// manager, so redaction and the gauge are handled here. Without one it goes through the current
// route. Unlike run(), failures come back as AssistError and not as an Explanation.
AIAssist::ThreadResult AIAssist::runThread(const AssistThread& thread, const std::optional<EscalationLane>& via,
                                           std::stop_token stop) const {
  if (via) {
    std::string prompt = buildPrompt(thread, !via->isLocal);
    // Redaction runs on the finished prompt, so it covers the whole history and not just the focal
    // output. A local lane gets the text unchanged.
    if (!via->isLocal) prompt = SecretRedactor::redact(prompt);
    gauge_->begin();
    try {
      std::string reply = via->provider->generateStoppableStandaloneResponse(prompt, LLMManager::generationMaxTokens,
                                                                             LLMManager::generationTemperature, stop);
      gauge_->end();
      return parse(reply);
    } catch (...) {
      gauge_->end();
      return AssistError{AssistError::Provider{errorDescription(std::current_exception())}};
    }
  }
  const auto route = manager();
  if (!route) return AssistError{AssistError::Unavailable{}};
  // Read once, before the prompt is built. The same identity decides whether the capped focal
  // block is used and is then required as the destination, so that a prompt made for a local route
  // is not meant for any other.
  const ProviderIdentity identity{route->destinationID(), route->isLocal()};
  try {
    // The thread's prompt holds its whole history; nothing else goes with it.
    return parse(route->generateStandalone(buildPrompt(thread, !identity.isLocal), LLMManager::generationMaxTokens,
                                           RouteRequirement::destination(identity.id), std::move(stop)));
  } catch (...) {
    return turnFailure(std::current_exception(), identity.isLocal);
  }
}

void AIAssist::appendFocalBlock(const Context& context, std::vector<std::string>& lines) {
  // The session block takes the place of the working directory line; the two never appear
  // together.
  if (!context.sessionBlock.empty()) {
    lines.push_back(context.sessionBlock);
  } else if (context.cwd) {
    lines.push_back("Working directory: " + *context.cwd);
  }
  if (context.command) lines.push_back("Command that ran: " + *context.command);
  // The test is for a known exit code, not a nonzero one, so a command that succeeded still gets
  // "Exit code: 0".
  if (context.exitCode) lines.push_back("Exit code: " + std::to_string(*context.exitCode));
  lines.emplace_back("Output:");
  // Empty output is spelled out, so the model reads it as nothing captured and not as an empty
  // fence.
  appendFenced(lines, context.output.empty() ? std::string("(no output captured)") : context.output);
}

std::string AIAssist::buildPrompt(const Context& context, const std::optional<std::string>& followUp) {
  Lines lines = fixInstruction();
  // An empty entry becomes a blank line once the lines are joined.
  lines.emplace_back();
  appendFocalBlock(context, lines);
  // An empty answer counts as no answer, so the prompt never ends in a bare "The user answered
  // your question: ".
  if (followUp && !followUp->empty()) {
    lines.emplace_back();
    lines.push_back("The user answered your question: " + *followUp);
  }
  return text::join(lines, "\n");
}

// Carries no tag contract, since the reply is read by a person. It also differs from
// appendFocalBlock() in what it leaves out: an empty command gets no line, and empty output drops
// the whole Output section instead of getting a placeholder.
std::string AIAssist::buildExplainPrompt(const Context& context, bool detailed) {
  Lines lines;
  if (detailed) {
    lines.emplace_back(
        "You are an expert Linux terminal assistant. Give a DETAILED, read-only explanation. If the output is short, "
        "walk through it line by line (or item by item). If it is long, break it into logical sections and explain "
        "what each section is for, e.g. \"Lines 1\u201320 \u2014 PATH-related variables: \u2026\". Do NOT propose a "
        "fix or a command. Be thorough but skimmable.");
  } else {
    appendAll(lines,
              {"You are an expert Linux terminal assistant. Explain \u2014 in plain English, for someone who may be a "
               "beginner \u2014 what this is and what happened. This is READ-ONLY understanding: do NOT propose a fix "
               "or a corrected command. Be concise. Use these short sections only when they add value:",
               "What it is / What happened \u2014 one or two sentences.",
               "Why \u2014 the likely cause, if there was an error.",
               "What to check next \u2014 a couple of concrete things to look at (no command to run blindly)."});
  }
  lines.emplace_back();
  if (!context.sessionBlock.empty()) {
    lines.push_back(context.sessionBlock);
  } else if (context.cwd) {
    lines.push_back("Working directory: " + *context.cwd);
  }
  if (context.command && !context.command->empty()) lines.push_back("Command: " + *context.command);
  if (context.exitCode) lines.push_back("Exit code: " + std::to_string(*context.exitCode));
  if (!context.output.empty()) {
    lines.emplace_back("Output:");
    appendFenced(lines, context.output);
  }
  return text::join(lines, "\n");
}

// Both buildPrompt() overloads start with these same lines joined the same way, so this text is an
// exact prefix of each fix prompt.
const std::string& AIAssist::fixContractHeader() {
  static const std::string header = text::join(fixInstruction(), "\n");
  return header;
}

// Falls back to the full focal block when the capped one is asked for but the thread has none.
std::string AIAssist::buildPrompt(const AssistThread& thread, bool useCloudCappedFocal) {
  Lines lines = fixInstruction();
  lines.emplace_back();
  appendFocalBlock(useCloudCappedFocal && thread.focalCloudCapped ? *thread.focalCloudCapped : thread.focal, lines);

  // Newest first: a smaller, older output can still fit after a larger
  // newer one was elided.
  std::vector<bool> shown(thread.turns.size(), false);
  // The budget covers attempt outputs only, not the focal block, the headers or the other turns.
  // With a budget of 100 and outputs of 30, 90 and 60 from oldest to newest, 60 is taken and
  // leaves 40, 90 is elided, and 30 still fits and leaves 10.
  std::size_t budget = threadOutputBudget;
  // The decrement sits in the test because i is unsigned: the body sees size - 1 down to 0, and an
  // empty thread never enters it.
  for (std::size_t i = thread.turns.size(); i-- > 0;) {
    const auto* attempt = std::get_if<AssistThread::AttemptTurn>(&thread.turns[i]);
    if (!attempt || attempt->attempt.output.empty()) continue;
    // Counted in graphemes, not bytes, so accented or non-Latin output isn't charged more for its
    // encoding. An output that fits exactly is kept.
    const std::size_t count = text::graphemeCount(attempt->attempt.output);
    if (count <= budget) {
      shown[i] = true;
      budget -= count;
    }
  }

  if (!thread.turns.empty()) {
    lines.emplace_back();
    // A second pass in the thread's own order, so the model reads the history from oldest to
    // newest although the budget was handed out the other way round. Index i means the same turn
    // in both passes.
    for (std::size_t i = 0; i < thread.turns.size(); ++i) {
      const auto& turn = thread.turns[i];
      if (const auto* a = std::get_if<AssistThread::AssistantTurn>(&turn)) {
        lines.push_back(turnHeader(a->outcome));
      } else if (const auto* u = std::get_if<AssistThread::UserTurn>(&turn)) {
        lines.push_back("User: " + u->text);
      } else if (const auto* t = std::get_if<AssistThread::AttemptTurn>(&turn)) {
        const auto& attempt = t->attempt;
        std::string header = "User ran: " + attempt.command + " \u2192 exit " +
                             (attempt.exitCode ? std::to_string(*attempt.exitCode) : "unknown (interrupted)");
        // Three cases: no output gives the header alone, output within the budget follows in a
        // fence, and output over it is marked as elided so that the model doesn't take it for a
        // command that printed nothing.
        if (attempt.output.empty()) {
          lines.push_back(std::move(header));
        } else if (shown[i]) {
          lines.push_back(std::move(header));
          appendFenced(lines, attempt.output);
        } else {
          lines.push_back(header + "  (output elided)");
        }
      }
    }
  }

  // True when the reply now asked for is the last one allowed: with a limit of 5 and 4 assistant
  // turns so far, 5 == 4 + 1. The test is for equality, so the line is not added earlier or once
  // the limit is reached.
  if (thread.assistantTurnLimit() == thread.assistantTurnCount() + 1) {
    lines.emplace_back();
    lines.emplace_back(
        "This is your final reply for this thread; if you cannot fix it in one more step, reply NOTE: with your best "
        "summary.");
  }
  return text::join(lines, "\n");
}

// The first line that begins with a tag decides, and lines before it are skipped: "Sure!" followed
// by "COMMAND: ls" proposes ls. A reply with no tagged line becomes an Explanation holding the
// whole text, so a model that ignores the format never yields a command.
AIAssist::Outcome AIAssist::parse(std::string_view reply) {
  // Must stay a named local: whole, line and payload are views into it, and the text is copied
  // into strings when an outcome is returned.
  const std::string bounded = model_reply::bounded(reply);
  const std::string_view whole = text::trimWhitespaceAndNewlines(bounded);
  for (std::string_view raw : text::split(whole, '\n')) {
    if (raw.empty()) continue;
    const std::string_view line = trimBlanks(raw);
    const auto tag = leadingTag(line);
    if (!tag) continue;
    const std::string_view payload = line.substr(tag->text.size());
    switch (tag->tag) {
      case Tag::command:
        // A tag inside the command's payload is a malformed reply, not a
        // command to run.
        if (leadingTag(trimBlanks(payload))) return Explanation{std::string(whole)};
        // Checked again because sanitizing may change how the text begins. A command that now
        // starts with a tag is shown as text and not proposed.
        if (std::string command = AITranslator::sanitize(payload); !leadingTag(command)) {
          return ProposedCommand{std::move(command)};
        }
        return Explanation{std::string(whole)};
      case Tag::ask: return ClarifyingQuestion{std::string(trimBlanks(payload))};
      case Tag::note: return Explanation{std::string(trimBlanks(payload))};
    }
  }
  return Explanation{std::string(whole)};
}

// No manager, a failed request and an empty plan all give the same empty result, with no reason
// attached.
std::optional<AgentPlan> AIAssist::planFor(const std::string& task, const std::string& sessionBlock,
                                           const std::optional<RouteRequirement>& requiring,
                                           std::stop_token stop) const {
  const auto route = manager();
  if (!route) return std::nullopt;
  std::string reply;
  try {
    reply = route->generateResponse(AgentPrompt::composePlanRequest(task, sessionBlock), true, agentPlanMaxTokens,
                                    requiring, std::move(stop));
  } catch (...) {
    return std::nullopt;
  }
  AgentPlan plan = AgentPlan::parse(reply, agentPlanLimit);
  if (plan.isEmpty()) return std::nullopt;
  return plan;
}

// Empty only when no manager is set. The history is copied into the prompt's own step type, and a
// failed request still returns an outcome, so the caller always has something to act on.
std::optional<AIAssist::AgentOutcome> AIAssist::nextStep(const std::string& task, const std::vector<AgentStep>& history,
                                                         const std::string& sessionBlock,
                                                         const std::optional<RouteRequirement>& requiring,
                                                         std::stop_token stop) const {
  const auto route = manager();
  if (!route) return std::nullopt;
  // Read once: it decides both the prompt and the grammar of this step.
  const bool toolsEnabled = AgentTools::fileWriteEnabled();
  std::vector<AgentPrompt::Step> steps;
  steps.reserve(history.size());
  for (const auto& step : history) steps.push_back({step.command, step.exitCode, step.output});
  const std::string prompt = AgentPrompt::compose(task, steps, sessionBlock, AgentPrompt::defaultOutputBudget,
                                                  toolsEnabled);
  try {
    return parseAgent(
        route->generateResponse(prompt, false, LLMManager::generationMaxTokens, requiring, std::move(stop)),
        toolsEnabled);
  } catch (const RouteChangedBeforeSend&) {
    // Kept apart from other failures so that the caller can tell a changed route from an agent
    // that has stopped.
    return AgentOutcome{AgentOutcome::ProviderChanged{}};
  } catch (...) {
    // The failure is reported as Done, with its text as the closing message.
    return AgentOutcome{AgentOutcome::Done{"Agent stopped: " + errorDescription(std::current_exception())}};
  }
}

// Two grammars. With tools on, a malformed reply is answered with a Reask that carries the
// complaint and what the model said. With tools off there is no Reask, and an untagged reply is
// tried as a command. The flag must be the one given to AgentPrompt::compose().
AIAssist::AgentOutcome AIAssist::parseAgent(std::string_view reply, bool toolsEnabled) {
  using O = AgentOutcome;
  if (toolsEnabled) {
    // Reads the original reply and not the parsed result, so it still works after parts of the
    // result have been moved out.
    const auto said = [&] { return std::string(text::trimWhitespaceAndNewlines(model_reply::bounded(reply))); };
    AgentReply::Result result = AgentReply::parse(reply);
    if (auto* w = std::get_if<AgentReply::Write>(&result)) return O{O::Write{std::move(w->write)}};
    if (const auto* c = std::get_if<AgentReply::Command>(&result)) {
      std::string command = AITranslator::sanitize(c->text);
      // Tested after sanitizing, so a command with nothing left in it is asked for again and not
      // returned as an empty Command.
      if (command.empty()) return O{O::Reask{"Empty COMMAND.", said()}};
      return O{O::Command{std::move(command)}};
    }
    if (auto* d = std::get_if<AgentReply::Done>(&result)) return O{O::Done{std::move(d->text)}};
    if (auto* invalid = std::get_if<AgentReply::InvalidTool>(&result))
      return O{O::Reask{std::move(invalid->message), said()}};
    return O{O::Reask{"Reply with COMMAND:, DONE:, or WRITE_FILE: as the first line.", said()}};
  }
  const std::string bounded = model_reply::bounded(reply);
  const std::string_view whole = text::trimWhitespaceAndNewlines(bounded);
  std::string_view firstLine;
  for (std::string_view raw : text::split(whole, '\n')) {
    if (raw.empty()) continue;
    // Remembered for the fallback below. Because whole is already trimmed, this is the reply's
    // first line, and it stays empty only when the reply is blank.
    if (firstLine.empty()) firstLine = raw;
    const std::string_view line = trimBlanks(raw);
    // 8 is the length of "command:", so "COMMAND: ls" leaves " ls" to be sanitized. If nothing is
    // left, the search goes on to later lines, where another command or a "done:" can still
    // decide.
    if (line.size() >= 8 && text::asciiLowercase(line.substr(0, 8)) == "command:") {
      if (std::string command = AITranslator::sanitize(line.substr(8)); !command.empty())
        return O{O::Command{std::move(command)}};
      continue;
    }
    if (line.size() >= 5 && text::asciiLowercase(line.substr(0, 5)) == "done:")
      return O{O::Done{AgentTool::withoutInvisibles(trimBlanks(line.substr(5)))}};
  }
  // Reached when no line gave a command or "done:". A bare "ls -la" is therefore taken as the
  // command. Only the first line is used, so prose after it doesn't become part of the command; if
  // sanitizing leaves nothing, the whole reply becomes the Done text.
  std::string command = AITranslator::sanitize(firstLine.empty() ? whole : firstLine);
  if (!command.empty()) return O{O::Command{std::move(command)}};
  return O{O::Done{std::string(whole)}};
}

}  // namespace korvex
