#pragma once
// Cuts one shell line into words and operators, reading quotes and escapes the
// way bash and zsh do: single quotes are literal; inside double quotes a
// backslash escapes only " \ $ and the backquote; $'…' processes its escapes;
// a backslash before a line feed joins the lines. Everything the risk rules
// look at on the raw line themselves (comments, substitutions, globs, groups,
// assignments, here-documents) stays inside the words. The line is scanned by
// Unicode scalar, so a quote followed by a combining mark still opens a quote.
// It never fails: an unterminated quote runs to the end of the line.

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex::Tokenizer {

// A word after quote removal and escape processing; never empty.
struct Word {
  std::string text;
  bool operator==(const Word&) const = default;
};

// One of ";", "&&", "&", "||", "|", ">>", ">", "<".
struct Op {
  std::string text;
  bool operator==(const Op&) const = default;
};

using Token = std::variant<Word, Op>;
using Tokens = std::vector<Token>;

inline bool isWord(const Token& t) { return std::holds_alternative<Word>(t); }
inline bool isOp(const Token& t) { return std::holds_alternative<Op>(t); }
inline bool isOp(const Token& t, std::string_view text) {
  const auto* op = std::get_if<Op>(&t);
  return op != nullptr && op->text == text;
}
// The text of either case.
inline const std::string& textOf(const Token& t) {
  return std::visit([](const auto& v) -> const std::string& { return v.text; }, t);
}

// Sessions may run fish, which reads quotes a little differently: inside
// single quotes "\'" and "\\" are escapes, and there is no $'…'.
enum class Dialect { posix, fish };

Tokens tokenize(std::string_view line, Dialect dialect = Dialect::posix);

// Cuts at every operator whose text is in `separators`, dropping the
// separators and any empty group.
std::vector<Tokens> split(const Tokens& tokens, const std::set<std::string, std::less<>>& separators);

// `split` at ";", "&&", "||" and "&".
std::vector<Tokens> splitCommands(const Tokens& tokens);

// `split` at "|": the stages of a pipeline.
std::vector<Tokens> splitPipeline(const Tokens& tokens);

}  // namespace korvex::Tokenizer
