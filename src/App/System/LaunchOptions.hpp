#pragma once
// The command line, read before any window or display is touched: --help
// and --version answer on standard output; an unknown long option is an
// error; Qt's own single-dash options pass through to Qt.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct LaunchOptions {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::string message;  // the error line for usageError

  static LaunchOptions parse(const std::vector<std::string>& arguments);
  static std::string helpText();
  static std::string versionText();
  // The one-line reason Korvex cannot open a window, or nothing: no
  // platform chosen and neither a Wayland nor an X11 display.
  static std::optional<std::string> displayProblem(const std::function<std::optional<std::string>(const char*)>& env);
};

}  // namespace korvex
