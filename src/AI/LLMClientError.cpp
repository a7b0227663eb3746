/*
 * Turns the kind of a failed AI request, with the name, status and detail stored beside it, into
 * the sentence the user reads. Each case returns, so the last line is reached only by a value that
 * matches no case.
 */
#include "AI/LLMClientError.hpp"

#include "Platform/Text.hpp"

namespace korvex {

std::string LLMClientError::describe() const {
  switch (kind_) {
    case Kind::missingKey:
      return "No API key set for " + name_ + ". Add it in Settings.";
    case Kind::missingBaseURL:
      return "No valid server URL set for " + name_ + ". Add a full https:// URL in Settings.";
    // Statuses with a remedy of their own come first, then the 5xx range, then the rest: 429 asks
    // for a wait, 503 reports a server error with its number, and 418 gets the general sentence.
    case Kind::badStatus:
      if (status_ == 401 || status_ == 403) return "Invalid or unauthorized API key \u2014 check it in Settings.";
      if (status_ == 404) return "That model isn't available on this account \u2014 pick another in the switcher.";
      if (status_ == 429) return "Rate limited by the provider \u2014 wait a moment and try again.";
      if (status_ >= 500 && status_ <= 599)
        return "The provider had a server error (HTTP " + std::to_string(status_) + ") \u2014 try again shortly.";
      return "The AI request failed (HTTP " + std::to_string(status_) + ").";
    case Kind::toolUnavailable:
      return name_ + " isn't installed or signed in. Install its CLI and run it once to log in.";
    case Kind::toolFailed:
    // Both kinds share one text. The detail can be long, so 200 graphemes of it are kept, cut
    // between characters; the name comes on top of that.
    case Kind::httpFailed:
      if (detail_.empty()) return name_ + " failed to respond.";
      return name_ + ": " + std::string(text::graphemePrefix(detail_, 200));
    // Here name_ holds the target of the redirect, not the connection the user chose.
    case Kind::redirectRefused:
      return "The AI server tried to redirect this request to " + name_ +
             ". Korvex does not follow a redirect away from the server you chose, so nothing was sent there. "
             "Check the server address in Settings \u25B8 AI.";
    case Kind::engineNotRunning:
      return "The " + name_ + " engine isn\u2019t running. Choose " + name_ + " in Settings \u25B8 AI to start it.";
    case Kind::keyUnreadable:
      // The other sentence uses the name twice and would have gaps without one, so a nameless
      // connection gets its own wording.
      if (!hasName_)
        return "Korvex couldn\u2019t read the key for this connection from your keyring. Unlock the keyring, then "
               "pick the connection again.";
      return "Korvex couldn\u2019t read the " + name_ + " key from your keyring. Unlock the keyring, then pick " +
             name_ + " again.";
    // In this case name_ stands for the destination the key would have gone to.
    case Kind::insecureTransport:
      return "Korvex won\u2019t send your API key to " + name_ +
             " over plain http, where anyone on the network could read it \u2014 use an https:// address in "
             "Settings \u25B8 AI.";
    case Kind::notAvailableInThisBuild:
      return name_ + " isn\u2019t available in this build yet \u2014 choose another connection in Settings \u25B8 AI.";
    case Kind::cloudConsentRequired:
      return "Nothing was sent: Korvex needs your permission before it sends anything to a cloud AI \u2014 allow it "
             "when asked, or choose a local model in Settings \u25B8 AI.";
  }
  return "The AI request failed.";
}

}  // namespace korvex
