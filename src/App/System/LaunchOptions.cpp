/*
 * Turns the argument list into one action, and supplies the texts that go with it. Arguments are
 * read left to right, and the first one that asks for help, asks for the version or is wrong
 * decides the result; toolkit options are skipped, and reaching the end means a normal run. A
 * separate check looks at the environment to tell whether a window can be opened at all. Nothing
 * here prints or exits: the caller gets values and strings.
 */
#include "App/System/LaunchOptions.hpp"

#ifndef KORVEX_VERSION
// Used when the build defines no version, so the version text reads "Korvex 0.0.0".
#define KORVEX_VERSION "0.0.0"
#endif

#include <algorithm>
#include <array>
#include <string_view>

namespace korvex {

namespace {

// The toolkit's own options, which it takes from the same command line;
// the second group takes the next argument as its value.
constexpr std::array<std::string_view, 7> kToolkitFlags{"-reverse",     "-sync",          "-nograb",        "-dograb",
                                                        "-widgetcount", "-qmljsdebugger", "-graphicssystem"};
constexpr std::array<std::string_view, 13> kToolkitOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",       "-display",  "-style", "-stylesheet",
    "-session",  "-qwindowgeometry",    "-qwindowicon",   "-qwindowtitle", "-geometry", "-title"};

// Matches whole names only, so "-styles" is not taken for "-style". The table type is left open
// because the two arrays differ in length.
bool contains(const auto& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

std::string usage(const std::string& problem) {
  return "korvex: " + problem + "\nTry 'korvex --help' for more information.";
}

}  // namespace

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& arguments) {
  LaunchOptions options;
  // Index 0 is the program's own name. Order matters: "--help --bogus" shows the help, while
  // "--bogus --help" is a usage error.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") return {Action::help, {}};
    if (a == "--version" || a == "-V") return {Action::version, {}};
    if (a == "--") {
      // No positional arguments are accepted, so anything after "--" is an error, and a trailing
      // "--" is harmless.
      if (i + 1 < arguments.size())
        return {Action::usageError, usage("unexpected argument '" + arguments[i + 1] + "'")};
      break;
    }
    // The toolkit also reads its options in the double-dash form.
    const std::string_view word = a.starts_with("--") ? std::string_view(a).substr(1) : std::string_view(a);
    // Cuts off an attached value: "--platform=xcb" becomes "-platform=xcb" above and is looked up
    // as "-platform". Without an equals sign, find gives npos and the whole word is the name.
    const std::string_view name = word.substr(0, word.find('='));
    if (contains(kToolkitFlags, name)) continue;
    if (contains(kToolkitOptionsWithValue, name)) {
      // Equal sizes mean there was no "=value", so the next argument is the value. The increment
      // steps onto it and the loop's own increment steps past it, unread: in "-title --help" the
      // second word is a title, not a request for help.
      if (name.size() == word.size() && ++i == arguments.size())
        return {Action::usageError, usage("option '" + a + "' needs a value")};
      continue;
    }
    // A lone "-" is reported as an argument rather than an option, and so is an empty string.
    if (a.starts_with("-") && a != "-") return {Action::usageError, usage("unknown option '" + a + "'")};
    return {Action::usageError, usage("unexpected argument '" + a + "'")};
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

// The environment comes in as a function, so the check can run without touching the real one. A
// variable set to an empty string counts as unset. An explicit QT_QPA_PLATFORM is enough alone,
// since platforms such as offscreen need no display.
std::optional<std::string> LaunchOptions::displayProblem(
    const std::function<std::optional<std::string>(const char*)>& env) {
  auto set = [&](const char* name) {
    const auto value = env(name);
    return value && !value->empty();
  };
  if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY") || set("DISPLAY")) return std::nullopt;
  return "korvex: cannot open a window: no display (neither WAYLAND_DISPLAY nor DISPLAY is set)";
}

}  // namespace korvex
