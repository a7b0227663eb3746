#pragma once

namespace korvex {

// What the user must do at the terminal to clear text left unsent on the
// prompt line: interrupt alone, or (fish) interrupt then Return.
enum class UnsentTextRemedy { interrupt, interruptThenReturn };

}  // namespace korvex
