#pragma once
// The three single windows beside the main terminal window. The identifier is
// the window's scene identifier; the title is what its frame shows.

#include <array>
#include <optional>
#include <string_view>

namespace korvex {

enum class ReferenceWindow { manual, keyboardShortcuts, securityLog };

namespace reference_window {

inline constexpr std::array<ReferenceWindow, 3> allCases = {ReferenceWindow::manual, ReferenceWindow::keyboardShortcuts,
                                                            ReferenceWindow::securityLog};

// "manual", "keyboard-shortcuts", "security-log".
std::string_view toString(ReferenceWindow window);
// Exactly those three identifiers; nothing for any other text.
std::optional<ReferenceWindow> parse(std::string_view identifier);
// "Korvex Manual", "Keyboard Shortcuts", "Security Log".
std::string_view title(ReferenceWindow window);

}  // namespace reference_window

}  // namespace korvex
