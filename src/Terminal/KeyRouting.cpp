/*
 * Decides from plain flags and strings, with no state of its own, whether input belongs to the
 * terminal or the input line and what kind of terminal input a key is. Each answer depends on the
 * arguments alone, so the flags passed in one call must describe the same moment.
 */
#include "Terminal/KeyRouting.hpp"

#include "Platform/Text.hpp"

namespace korvex::KeyRouting {

bool isInterruptKeystroke(bool controlOnly, const std::optional<std::string>& charactersIgnoringModifiers) {
  if (!charactersIgnoringModifiers) return false;
  return controlOnly && text::lowercase(*charactersIgnoringModifiers) == "c";
}

bool shouldIntercept(bool isFocused, bool atPrompt, bool windowIsKey, bool terminalFocused, bool promptLineEmpty,
                     bool directTerminalInput) {
  return isFocused && atPrompt && windowIsKey && terminalFocused && promptLineEmpty && !directTerminalInput;
}

bool keystrokeReachesTerminal(bool isFocused, bool windowIsKey, bool terminalFocused, bool hasCommandModifier) {
  return isFocused && windowIsKey && terminalFocused && !hasCommandModifier;
}

// The input bar needs both a prompt and no preference for the terminal; away from a prompt the
// preference changes nothing.
FocusTarget focusTarget(bool prefersTerminalInput, bool atPrompt) {
  return atPrompt && !prefersTerminalInput ? FocusTarget::inputBar : FocusTarget::terminal;
}

bool shouldArmIdleReturn(bool prefersTerminalInput, bool atPrompt) { return prefersTerminalInput && atPrompt; }

// Unlike shouldIntercept, this asks neither for terminal focus nor for an empty prompt line, but a
// multiline paste stays where it was aimed.
bool shouldRedirectPaste(bool isFocused, bool atPrompt, bool windowIsKey, bool isMultiline, bool directTerminalInput) {
  return isFocused && atPrompt && windowIsKey && !isMultiline && !directTerminalInput;
}

// One printable scalar is enough: ESC alone is refused, ESC followed by "a" passes.
bool isPrintableKeystroke(bool hasModifier, const std::optional<std::string>& characters) {
  if (hasModifier || !characters || characters->empty()) return false;
  bool printable = false;
  text::forEachScalar(*characters, [&](char32_t c, std::size_t, std::size_t) {
    if (!text::isControl(c) && !text::isFormat(c)) printable = true;
  });
  return printable;
}

TerminalInput terminalInput(bool controlOnly, const std::optional<std::string>& charactersIgnoringModifiers,
                            const std::optional<std::string>& characters) {
  if (isInterruptKeystroke(controlOnly, charactersIgnoringModifiers)) return TerminalInput::interrupt;
  // Interrupts have already returned, so a \x03 that gets here failed that test and counts as a
  // line end, like Return.
  if (characters && (*characters == "\r" || *characters == "\n" || *characters == "\x03"))
    return TerminalInput::lineEnd;
  return TerminalInput::text;
}

bool shouldGrabTerminalFocus(bool enteringPassthrough, bool isFocused) { return enteringPassthrough && isFocused; }

}  // namespace korvex::KeyRouting
