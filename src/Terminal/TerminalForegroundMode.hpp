#pragma once

namespace korvex {

// What is in front of a pane: the shell's prompt (the input line serves the
// pane) or a program that takes the whole terminal (keys go straight to it).
enum class TerminalForegroundMode { prompt, passthrough };

}  // namespace korvex
