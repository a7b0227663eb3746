#pragma once
// A key press as the pane's key-down monitor sees it, free of any toolkit
// type so that the session (a model) can route it. `command` is the Linux
// counterpart of the application-shortcut modifier: Super/Meta, or Ctrl with
// Shift (the application's own shortcuts).

#include <optional>
#include <string>

namespace korvex {

struct KeyPress {
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;
  bool command = false;
  bool control = false;
  bool function = false;  // function and navigation keys
  bool shift = false;
  bool option = false;        // Alt
  bool modifierOnly = false;  // Shift, Ctrl, Alt and the like alone: nothing reaches the terminal
};

}  // namespace korvex
