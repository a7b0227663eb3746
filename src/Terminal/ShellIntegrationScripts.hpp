#pragma once
// The fixed texts of the three integration scripts.

#include <string_view>

namespace korvex::shell_scripts {

extern const std::string_view zsh;
extern const std::string_view bash;  // holds the placeholder "@FIONREAD@"
extern const std::string_view fish;  // holds the placeholder "@FIONREAD@"

}  // namespace korvex::shell_scripts
