#pragma once
// Where a key press, typed text or a paste in one pane belongs: the terminal
// or the input line; what kind of terminal input a key press is; when direct
// typing ends by itself. Pure rules, applied by the shell session.

#include <optional>
#include <string>
#include <string_view>

#include "Terminal/TerminalInput.hpp"

namespace korvex::KeyRouting {

enum class FocusTarget { terminal, inputBar };

inline constexpr double idleReturnSeconds = 15;

bool isInterruptKeystroke(bool controlOnly, const std::optional<std::string>& charactersIgnoringModifiers);

bool shouldIntercept(bool isFocused, bool atPrompt, bool windowIsKey, bool terminalFocused, bool promptLineEmpty,
                     bool directTerminalInput);

bool keystrokeReachesTerminal(bool isFocused, bool windowIsKey, bool terminalFocused, bool hasCommandModifier);

FocusTarget focusTarget(bool prefersTerminalInput, bool atPrompt);

bool shouldArmIdleReturn(bool prefersTerminalInput, bool atPrompt);

bool shouldRedirectPaste(bool isFocused, bool atPrompt, bool windowIsKey, bool isMultiline, bool directTerminalInput);

// True when some scalar is neither a control (Cc) nor a format (Cf)
// character, and no command, control or function modifier is held.
bool isPrintableKeystroke(bool hasModifier, const std::optional<std::string>& characters);

TerminalInput terminalInput(bool controlOnly, const std::optional<std::string>& charactersIgnoringModifiers,
                            const std::optional<std::string>& characters);

bool shouldGrabTerminalFocus(bool enteringPassthrough, bool isFocused);

}  // namespace korvex::KeyRouting
