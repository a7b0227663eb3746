/*
 * Condenses the pty's current settings into a few flags; nothing is cached, so an answer holds
 * only for the moment of the call.
 */
#include "Terminal/LineDiscipline.hpp"

#include <termios.h>
#include <unistd.h>

namespace korvex {

std::optional<LineDiscipline> LineDiscipline::ofTerminal(int fd, pid_t shell) {
  if (fd < 0) return std::nullopt;
  termios attributes{};
  if (::tcgetattr(fd, &attributes) != 0) return std::nullopt;
  const tcflag_t lflag = attributes.c_lflag;
  const pid_t group = ::tcgetpgrp(fd);  // -1 on error
  LineDiscipline discipline;
  discipline.collectsLines = (lflag & ICANON) != 0;
  discipline.interruptDiscardsTypeahead = (lflag & ISIG) != 0 && (lflag & NOFLSH) == 0;
  // An unknown group counts as the shell's; with shell 500 and group 812 in front this is false.
  discipline.shellHoldsTerminal = group <= 0 || group == shell;
  return discipline;
}

std::optional<bool> LineDiscipline::readsHiddenLines(int fd) {
  if (fd < 0) return std::nullopt;
  termios attributes{};
  if (::tcgetattr(fd, &attributes) != 0) return std::nullopt;
  // Raw mode without echo gives false, since ICANON is off.
  return (attributes.c_lflag & ECHO) == 0 && (attributes.c_lflag & ICANON) != 0;
}

}  // namespace korvex
