/*
 * Builds the record of one request's session context and the chip and popover texts drawn from it.
 * make settles the state once, as not sent, cloud or local, and the text methods only read it.
 * They test notSentReason before isCloud, because a block that was not sent also has isCloud false
 * and would otherwise read as one a local model received.
 */
#include "AI/ContextPreview.hpp"

#include <vector>

#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

std::optional<ContextPreview> ContextPreview::make(std::string_view block, bool isLocal,
                                                   std::optional<std::string> laneName,
                                                   std::optional<std::string> aiOffReason) {
  if (text::trimWhitespaceAndNewlines(block).empty()) return std::nullopt;
  // The off reason wins over isLocal. The block stays unredacted here, since it is shown to the
  // user and was not sent.
  if (aiOffReason) return ContextPreview{std::string(block), false, std::move(laneName), std::move(aiOffReason)};
  return ContextPreview{isLocal ? std::string(block) : SecretRedactor::redact(block), !isLocal, std::move(laneName),
                        std::nullopt};
}

std::string ContextPreview::summarize(std::string_view block) {
  int commands = 0;
  bool output = false;
  bool cwd = false;
  for (std::string_view line : text::split(block, '\n')) {
    if (text::startsWith(line, "$ ")) ++commands;
    if (text::startsWith(line, "    ") && !text::trimWhitespace(line).empty()) output = true;
    if (text::startsWith(line, "Working directory:")) cwd = true;
  }
  std::vector<std::string> parts;
  if (commands > 0) parts.push_back(std::to_string(commands) + " command" + (commands == 1 ? "" : "s"));
  if (output) parts.emplace_back("output");
  if (cwd) parts.emplace_back("cwd");
  return text::join(parts, " \u00B7 ");
}

std::string ContextPreview::leadIn() const { return notSentReason ? "Not sent \u2014 AI is off:" : "The AI saw"; }

std::string ContextPreview::detail() const {
  if (notSentReason) {
    // The reason is set in front of another sentence, so it has to end with its own full stop, as
    // "AI isn’t set up yet." does.
    return "AI is off \u2014 " + *notSentReason +
           " Nothing was sent anywhere; this is the context Korvex would have attached.";
  }
  if (isCloud) {
    return "The recent-session context Korvex attached to your last request, shown exactly as the cloud model "
           "received it \u2014 secrets redacted. (The command you're asking about and its output are sent too.)";
  }
  return "The recent-session context Korvex attached to your last request. A local model gets it in full \u2014 "
         "nothing left this computer.";
}

std::string ContextPreview::chipHelp() const {
  return notSentReason ? "See the session context Korvex would have sent \u2014 nothing was sent"
                       : "See exactly what session context was sent to the AI";
}

std::string ContextPreview::copyHelp() const {
  return notSentReason ? "Copy the full context block \u2014 nothing was sent"
                       : "Copy the full context block \u2014 the exact bytes the model received";
}

std::string ContextPreview::bannerSymbol() const {
  if (notSentReason) return "exclamationmark.triangle";
  return isCloud ? "cloud" : "lock.laptopcomputer";
}

std::optional<std::string> ContextPreview::viaSuffix() const {
  if (!laneName) return std::nullopt;
  // Starts with the dot and no blank, so whoever appends it adds the space, as bannerTitle does.
  return "\u00B7 via " + *laneName;
}

std::string ContextPreview::bannerTitle() const {
  // Returns before the lane is added: a block that was not sent went via no connection, even when
  // laneName is set.
  if (notSentReason) return "Not sent \u2014 AI is off";
  std::string title = isCloud ? "Sent to the cloud \u2014 secrets redacted" : "Stayed on this computer";
  if (auto via = viaSuffix()) title += " " + *via;
  return title;
}

}  // namespace korvex
