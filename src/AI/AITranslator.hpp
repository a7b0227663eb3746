#pragma once
// Turns a plain-language request into one shell command, explains a proposed
// command before it runs, and owns the sanitiser that reduces any model
// reply to a single command line. What the sanitiser gives back is put on
// the input line, so it can never carry a line break (it would run on its
// own), a control character or an invisible format character (it would hide
// what the command does).

#include <string>
#include <string_view>

namespace korvex {

class AITranslator {
 public:
  // Reply text to command text; may be empty.
  static std::string sanitize(std::string_view reply);
};

}  // namespace korvex
