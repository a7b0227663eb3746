#pragma once
// The lexicon's texts as compiled into the library (generated from
// programs.lex and builtins.lex at build time).

#include <string_view>

namespace korvex::lexicon::data {

std::string_view programs();
std::string_view builtins();

}  // namespace korvex::lexicon::data
