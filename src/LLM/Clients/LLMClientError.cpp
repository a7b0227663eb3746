/*
 * Composes the sentence a user sees for each kind of model client failure. The constructor stores
 * the result of describe in text_, and the factories that fill in a status or a waiting time
 * afterwards call it again. The text is therefore ready before the error is thrown, and what()
 * just returns the stored string.
 */
#include "LLM/Clients/LLMClientError.hpp"

#include "Platform/Text.hpp"

namespace korvex {

namespace {

// "1 second", "45 seconds", "2 minutes", "3 hours": rounded up to the unit,
// so the user never tries again too early.
std::string retryAfterText(long long seconds) {
  auto unit = [](long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // Zero and negative waits count as one second.
  if (seconds < 1) seconds = 1;
  // Each larger unit starts at two, so 119 stays "119 seconds" and "1 minute" never appears.
  if (seconds < 120) return unit(seconds, "second", "seconds");
  // Adding 59 before the division rounds up: 120 gives 179 / 60 = 2 minutes, while 121 gives 180 /
  // 60 = 3.
  if (seconds < 2LL * 3600) return unit((seconds + 59) / 60, "minute", "minutes");
  if (seconds < 2LL * 86400) return unit((seconds + 3599) / 3600, "hour", "hours");
  // 200000 seconds gives 286399 / 86400 = 3 days.
  return unit((seconds + 86399) / 86400, "day", "days");
}

}  // namespace

// Reads the fields as they are at the time of the call. A factory that changes a field used here
// after construction must store the text anew, as badStatus does, because the constructor ran
// while status_ was still 0.
std::string LLMClientError::describe() const {
  switch (kind_) {
    case Kind::missingKey: return "No API key set for " + name_ + ". Add it in Settings.";
    case Kind::missingBaseURL: return "No valid server URL set for " + name_ + ". Add a full https:// URL in Settings.";
    case Kind::badStatus:
      if (status_ == 401 || status_ == 403) return "Invalid or unauthorized API key \u2014 check it in Settings.";
      if (status_ == 404) return "That model isn't available on this account \u2014 pick another in the switcher.";
      // Must stand before the plain 429 case, which would otherwise hide the known waiting time.
      if (status_ == 429 && retryAfterSeconds_)
        return "Rate limited by the provider \u2014 try again in " + retryAfterText(*retryAfterSeconds_) + ".";
      if (status_ == 429) return "Rate limited by the provider \u2014 wait a moment and try again.";
      if (status_ >= 500 && status_ <= 599)
        return "The provider had a server error (HTTP " + std::to_string(status_) + ") \u2014 try again shortly.";
      // Reached by statuses such as 400 or 413. The server's body is left out of the sentence here
      // as in the other status texts.
      return "The AI request failed (HTTP " + std::to_string(status_) + ").";
    case Kind::toolUnavailable:
      return name_ + " isn't installed or signed in. Install its CLI and run it once to log in.";
    case Kind::toolFailed:
    case Kind::httpFailed:
      if (detail_.empty()) return name_ + " failed to respond.";
      // Cuts by grapheme, not by byte, so a long detail is shortened to 200 visible characters
      // without splitting one.
      return name_ + ": " + std::string(text::graphemePrefix(detail_, 200));
    case Kind::redirectRefused:
      return "The AI server tried to redirect this request to " + name_ +
             ". Korvex does not follow a redirect away from the server you chose, so nothing was sent there. "
             "Check the server address in Settings \u25B8 AI.";
    case Kind::engineNotRunning:
      return "The " + name_ + " engine isn\u2019t running. Choose " + name_ + " in Settings \u25B8 AI to start it.";
    case Kind::keyUnreadable:
      // Tests the flag and not name_, because keyUnreadable stores an absent name as an empty
      // string.
      if (!hasName_)
        return "Korvex couldn\u2019t read the key for this connection from your keyring. Unlock the keyring, then "
               "pick the connection again.";
      return "Korvex couldn\u2019t read the " + name_ + " key from your keyring. Unlock the keyring, then pick " +
             name_ + " again.";
    case Kind::insecureTransport:
      return "Korvex won\u2019t send your API key to " + name_ +
             " over plain http, where anyone on the network could read it \u2014 use an https:// address in "
             "Settings \u25B8 AI.";
    case Kind::notAvailableInThisBuild:
      return name_ + " isn\u2019t available in this build yet \u2014 choose another connection in Settings \u25B8 AI.";
    case Kind::answerCutOff:
      return "The answer was cut off: the AI server closed the connection before it finished. Try again.";
    case Kind::notModelList:
      return "The server's answer was not a model list \u2014 check the server address in Settings \u25B8 AI.";
    case Kind::cloudConsentRequired:
      return "Nothing was sent: Korvex needs your permission before it sends anything to a cloud AI \u2014 allow it "
             "when asked, or choose a local model in Settings \u25B8 AI.";
  }
  // The switch has no default label, so a compiler can warn when a new Kind has no text. This line
  // still answers for a value outside the enumeration.
  return "The AI request failed.";
}

}  // namespace korvex
