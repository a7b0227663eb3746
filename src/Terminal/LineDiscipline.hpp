#pragma once
// Who will read the next keys typed into a pane: a summary of the pty's
// terminal settings and foreground process group, read from the pty itself.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace korvex {

struct LineDiscipline {
  bool collectsLines = false;               // ICANON: the driver collects a whole line first
  bool interruptDiscardsTypeahead = false;  // ISIG without NOFLSH: ^C also drops queued input
  bool shellHoldsTerminal = false;          // the shell's group is in front, or none can be told

  // The discipline of the pty at `fd` for the shell `shell`; nothing for a
  // negative or unusable descriptor.
  static std::optional<LineDiscipline> ofTerminal(int fd, pid_t shell);
  // Whether the pty at `fd` collects lines without echoing them, as every
  // password prompt reads (a line editor in raw mode echoes by itself).
  // Nothing for an unusable descriptor.
  static std::optional<bool> readsHiddenLines(int fd);

  friend bool operator==(const LineDiscipline&, const LineDiscipline&) = default;
};

}  // namespace korvex

template <>
struct std::hash<korvex::LineDiscipline> {
  std::size_t operator()(const korvex::LineDiscipline& d) const noexcept {
    return (d.collectsLines ? 1u : 0u) | (d.interruptDiscardsTypeahead ? 2u : 0u) | (d.shellHoldsTerminal ? 4u : 0u);
  }
};
