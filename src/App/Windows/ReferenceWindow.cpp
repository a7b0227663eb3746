/*
 * Maps reference windows to identifiers and titles, and identifiers back to windows.
 */
#include "App/Windows/ReferenceWindow.hpp"

namespace korvex::reference_window {

std::string_view toString(ReferenceWindow window) {
  switch (window) {
    case ReferenceWindow::manual: return "manual";
    case ReferenceWindow::keyboardShortcuts: return "keyboard-shortcuts";
    case ReferenceWindow::securityLog: return "security-log";
  }
  // Reached only by a value outside the listed cases.
  return "manual";
}

// Searches through toString(), so both directions share one spelling. The match is exact: "Manual"
// finds nothing.
std::optional<ReferenceWindow> parse(std::string_view identifier) {
  for (ReferenceWindow w : allCases)
    if (toString(w) == identifier) return w;
  return std::nullopt;
}

std::string_view title(ReferenceWindow window) {
  switch (window) {
    case ReferenceWindow::manual: return "Korvex Manual";
    case ReferenceWindow::keyboardShortcuts: return "Keyboard Shortcuts";
    case ReferenceWindow::securityLog: return "Security Log";
  }
  return "Korvex Manual";
}

}  // namespace korvex::reference_window
