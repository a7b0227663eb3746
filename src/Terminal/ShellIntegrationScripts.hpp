#pragma once
// The fixed texts of the three integration scripts.

#include <string_view>

namespace korvex::shell_scripts {

extern const std::string_view zsh;
extern const std::string_view bash;  // holds the placeholder "@WAITING_KEYS@"
extern const std::string_view fish;  // holds the placeholder "@WAITING_KEYS@"
// The perl program that counts the bytes waiting on the terminal; holds the
// placeholder "@FIONREAD@".
extern const std::string_view waitingKeysPerl;

}  // namespace korvex::shell_scripts
