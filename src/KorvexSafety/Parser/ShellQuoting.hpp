#pragma once
// The quoting rules that bash and zsh share, for every walker of a raw line
// (the tokenizer, comment stripping, quoted-span removal, substitution
// discovery), so that none of them reads a quote differently from the shell.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::shellquoting {

// Inside double quotes a backslash escapes only these (and joins lines
// before a line feed); before anything else it is kept.
constexpr bool escapableInDoubleQuotes(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

// Decodes one escape of a $'…' string. `i` points at the character after the
// backslash and is advanced past the escape; the decoded bytes are appended
// to `out`. Answers false when the escape decodes to NUL, which ends the
// string's value (the rest up to the closing quote is dropped, as bash does).
bool decodeAnsiCEscape(std::string_view s, std::size_t& i, std::string& out);

// Byte length of the scalar that starts at `i` (at least 1 before the end).
std::size_t scalarLength(std::string_view s, std::size_t i);

// Index just past the closing quote of a $'…' string whose content starts at
// `i` (s.size() when it never closes). Escaped quotes do not close it.
std::size_t skipAnsiC(std::string_view s, std::size_t i);

// Index just past the closing double quote of a string whose content starts
// at `i` (s.size() when it never closes). Substitutions inside are skipped
// as the shell does, so a quote inside "$(…)" does not close the string.
std::size_t skipDoubleQuoted(std::string_view s, std::size_t i);

// Index just past the ")" that closes a "$(" or "<(" whose content starts at
// `i` (s.size() when it never closes); quotes and nested groups are honoured.
std::size_t skipParenthesised(std::string_view s, std::size_t i);

// Index just past the "}" that closes a "${" inside double quotes.
std::size_t skipBraced(std::string_view s, std::size_t i);

// Index just past the closing backquote of a `…` whose content starts at `i`.
std::size_t skipBackquoted(std::string_view s, std::size_t i);

// `word` as one single-quoted shell word ("'it'\\''s'" for "it's").
std::string singleQuoted(std::string_view word);

}  // namespace korvex::shellquoting
