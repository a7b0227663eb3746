/*
 * Asks the installed route for a shell command or an explanation, and cuts a command reply down to
 * one line of visible text. Each request takes its own copy of the route pointer under the lock
 * and then works without the lock, so setManager can swap the route while a request blocks, and
 * that request still finishes on the one it began with. translate passes the whole reply through
 * sanitize and turns an empty result or a thrown error into a TranslateError; the streams hand on
 * what the route yields.
 */
#include "AI/AITranslator.hpp"

#include <array>

#include "AI/ErrorText.hpp"
#include "AI/ModelReply.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/Route/AIConnectionFailure.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

constexpr std::string_view kFence = "```";

using text::trimmed;

// The inside of a fenced block: the lines after the opening fence up to the
// closing one, or to the end when it is never closed.
std::string unfenced(const std::string& reply) {
  const auto lines = text::split(reply, '\n');
  std::vector<std::string> inside;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (text::startsWith(lines[i], kFence)) break;
    inside.emplace_back(lines[i]);
  }
  return trimmed(text::join(inside, "\n"));
}

// The text before the first line break of any kind: a carriage return or a
// Unicode line separator ends a line on a terminal as a line feed does.
std::string_view firstLine(std::string_view s) {
  std::size_t end = s.size();
  text::forEachScalar(s, [&](char32_t c, std::size_t offset, std::size_t) {
    // The scan runs on to the end of the text, so the offset < end test is what keeps the first
    // break and not the last. Without a break, end stays at the full size.
    if (offset < end && text::isNewline(c)) end = offset;
  });
  return s.substr(0, end);
}

// Control and invisible characters out; a tab (which would complete on the
// shell's line) becomes a blank.
std::string visibleOnly(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  text::forEachScalar(s, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (c == U'\t') {
      out.push_back(' ');
    } else if (!text::isControl(c) && !text::isFormat(c) && !text::isDefaultIgnorable(c)) {
      // Copies the scalar's original bytes, so a character of several bytes stays whole.
      out.append(s.substr(offset, length));
    }
  });
  return out;
}

// An odd run of backslashes at the end continues the line: the first line
// alone would be part of a command.
bool endsInContinuation(std::string_view s) {
  std::size_t run = 0;
  while (run < s.size() && s[s.size() - 1 - run] == '\\') ++run;
  // Backslashes pair up from the left: two at the end are one escaped backslash and the line is
  // complete, while one or three leave a last one that escapes the line break.
  return run % 2 == 1;
}

}  // namespace

std::string AITranslator::TranslateError::description() const {
  if (const auto* b = std::get_if<Backend>(&value)) return b->message;
  if (const auto* l = std::get_if<LocalEngineDown>(&value)) return l->message;
  if (std::holds_alternative<Unavailable>(value)) return "AI is unavailable. Type a shell command, or start Ollama.";
  return "The model didn't return a command.";
}

AITranslator::AITranslator(std::shared_ptr<LLMManager> llmManager, ProviderTypeText configuredProviderType)
    : llmManager_(std::move(llmManager)), configuredProviderType_(std::move(configuredProviderType)) {
  // An empty function would throw when translate calls it inside its catch block. The default
  // reads the configuration at each call, so a provider type changed after construction is the one
  // used.
  if (!configuredProviderType_) {
    configuredProviderType_ = [] { return ConfigurationManager::shared().getConfiguration().llm.providerType; };
  }
}

void AITranslator::setManager(std::shared_ptr<LLMManager> llmManager) {
  std::lock_guard lock(lock_);
  llmManager_ = std::move(llmManager);
}

std::shared_ptr<LLMManager> AITranslator::manager() const {
  std::lock_guard lock(lock_);
  // The returned copy shares ownership, which keeps the manager alive for the caller after
  // setManager has replaced it.
  return llmManager_;
}

bool AITranslator::routeLeavesThisComputer() const {
  const auto route = manager();
  return route && std::holds_alternative<AIRouteStatus::Cloud>(route->routeStatus().value);
}

AITranslator::Translation AITranslator::translate(const std::string& request, std::stop_token stop) const {
  const auto route = manager();
  if (!route) return TranslateError{TranslateError::Unavailable{}};
  try {
    std::string command = sanitize(route->translateToCommand(request, std::move(stop)));
    if (command.empty()) return TranslateError{TranslateError::Empty{}};
    return command;
  } catch (...) {
    const auto error = std::current_exception();
    // A provider type that does not parse counts as ollama, so classification always has a type to
    // work with.
    const auto type =
        LLMProviderFactory::parse(configuredProviderType_()).value_or(LLMProviderFactory::ProviderType::ollama);
    // Connection failures are tried first; an error that classify does not recognise keeps its own
    // description as a Backend error.
    if (auto outcome = AIConnectionFailure::classify(type, error)) {
      return TranslateError{TranslateError::LocalEngineDown{outcome->text}};
    }
    return TranslateError{TranslateError::Backend{errorDescription(error)}};
  }
}

TextStream AITranslator::streamTranslate(const std::string& request) const {
  const auto route = manager();
  if (!route) return TextStream::finished();
  return route->streamTranslation(request);
}

std::string AITranslator::explainPrompt(const std::string& command) {
  return "Explain, in plain English, what this Linux shell command does \u2014 for someone about to run it. Call out "
         "anything that deletes, overwrites, or can't be undone. Be concise: a sentence or two, then short bullets per "
         "flag if helpful. Do not suggest alternatives. Reply with the explanation only.\n\nCommand: " +
         command;
}

TextStream AITranslator::explainCommand(const std::string& command) const {
  const auto route = manager();
  if (!route) return TextStream::finished();
  return route->streamStandalone(explainPrompt(command), explainMaxTokens, explainTemperature);
}

std::string AITranslator::sanitize(std::string_view reply) {
  // The order of steps matters: the reply is bounded before any other work, and trimmed so that a
  // fence or backtick behind leading blanks is still at the front for the tests below.
  std::string text = trimmed(model_reply::bounded(reply));
  if (text::startsWith(text, kFence)) text = unfenced(text);
  // The size test stops a lone backtick from counting as both opening and closing mark. "`ls -la`"
  // has 8 bytes, so the 6 from index 1 remain.
  if (text.size() > 1 && text.front() == '`' && text.back() == '`')
    text = trimmed(std::string_view(text).substr(1, text.size() - 2));
  const std::string_view line = firstLine(text);
  // A line shorter than the text means that a break was found. "docker run \" with more lines
  // below gives an empty result, which translate reports as Empty, instead of half a command.
  if (line.size() < text.size() && endsInContinuation(line)) return {};
  // Filtering comes before trimming, so blanks that stood behind an invisible character, or that
  // were tabs, go too, and a prompt marker hidden behind one is at the front for the loop below.
  text = trimmed(visibleOnly(line));
  static constexpr std::array<std::string_view, 4> markers = {"$ ", "# ", "% ", "> "};
  // Takes off one prompt marker at most: "$ ls" becomes "ls". The blank is part of the marker, so
  // "$HOME/bin/tool" keeps its dollar sign.
  for (std::string_view marker : markers) {
    if (text::startsWith(text, marker)) {
      text.erase(0, marker.size());
      break;
    }
  }
  return trimmed(text);
}

}  // namespace korvex
