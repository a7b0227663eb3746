/*
 * Reads the command line into the action to take at launch, and checks the environment for a
 * display before a window is tried. The first argument that decides the outcome ends the parse, so
 * "--help --bogus" shows help while "--bogus --help" is a usage error.
 */
#include "App/LaunchOptions.hpp"

#ifndef KORVEX_VERSION
#define KORVEX_VERSION "0.0.0"
#endif

namespace korvex {

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& arguments) {
  LaunchOptions options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") return {Action::help, {}};
    if (a == "--version" || a == "-V") return {Action::version, {}};
    // Tested before the unknown-option check, because "--" itself begins with two dashes and would
    // be refused there.
    if (a == "--") break;
    if (a.rfind("--", 0) == 0)
      return {Action::usageError, "korvex: unknown option '" + a + "'\nTry 'korvex --help' for more information."};
  }
  return options;
}

std::string LaunchOptions::helpText() {
  return "Usage: korvex [OPTION]\n"
         "A terminal with an assistant built in.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "When Korvex is already running, a new launch opens a new tab in its window.\n";
}

std::string LaunchOptions::versionText() { return std::string("Korvex ") + KORVEX_VERSION + "\n"; }

std::optional<std::string> LaunchOptions::displayProblem(
    const std::function<std::optional<std::string>(const char*)>& env) {
  auto set = [&](const char* name) {
    const auto value = env(name);
    return value && !value->empty();
  };
  // One non-empty variable is enough; a variable set to an empty string counts as unset.
  if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY") || set("DISPLAY")) return std::nullopt;
  return "korvex: cannot open a window: no display (neither WAYLAND_DISPLAY nor DISPLAY is set)";
}

}  // namespace korvex
