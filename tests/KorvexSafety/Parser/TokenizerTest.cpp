/*
 * Checks how a command line becomes word and operator tokens and how those are split into
 * commands. Tables fix the result for quoting, escapes, redirections and separators, and other
 * tests make sure that an odd quote cannot hide a following command. Where possible the expected
 * words are also compared with what bash, zsh or fish print, so those shells must be available to
 * the tests.
 */
#include "KorvexSafety/Parser/Tokenizer.hpp"

#include <gtest/gtest.h>

#include "KorvexSafety/RealShell.hpp"

namespace korvex {
namespace {

using namespace Tokenizer;

Token W(std::string text) { return Word{std::move(text)}; }
Token O(std::string text) { return Op{std::move(text)}; }

// Marks words with w and operators with o, so a failure message shows the difference between a
// quoted ";" and a real one.
std::string show(const Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) out += (isWord(t) ? "w«" : "o«") + textOf(t) + "» ";
  return out;
}

struct Case {
  std::string line;
  Tokens expected;
};

TEST(TokenizerTest, Table) {
  // Several results differ from what a shell would run. Empty quoted words vanish, "#" starts no
  // comment, and an unquoted "$(" is split at spaces like other text. A carriage return and a line
  // feed each give a ";". Operators are taken greedily, so ">>>" becomes ">>" and ">", but "<<<"
  // stays three single "<". In $'a\0b'c the zero byte ends the quoted part, and the text after the
  // quote still joins the word: "ac".
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"\t;\t", {O(";")}},
      {"ls -la", {W("ls"), W("-la")}},
      {"echo 'a  b'", {W("echo"), W("a  b")}},
      {"echo ''", {W("echo")}},
      {"rm '' x", {W("rm"), W("x")}},
      {"echo 'it''s'", {W("echo"), W("its")}},
      {"a\"b c\"d", {W("ab cd")}},
      // Inside double quotes the backslash escapes the quote.
      {"echo \"a\\\"b\"", {W("echo"), W("a\"b")}},
      {"echo \"a\\qb\"", {W("echo"), W("a\\qb")}},
      {"echo \"\\$x \\\\ \\`\"", {W("echo"), W("$x \\ `")}},
      {"echo $'a b'", {W("echo"), W("a b")}},
      {"echo $HOME", {W("echo"), W("$HOME")}},
      {"echo $", {W("echo"), W("$")}},
      {"echo $\"a b\"", {W("echo"), W("a b")}},
      {"a\\ b", {W("a b")}},
      {"a\\;b", {W("a;b")}},
      {"ls\\", {W("ls")}},
      {"echo 'unterminated", {W("echo"), W("unterminated")}},
      {"a;b", {W("a"), O(";"), W("b")}},
      {"a\nb", {W("a"), O(";"), W("b")}},
      {"a\r\nb", {W("a"), O(";"), O(";"), W("b")}},
      {"a||b|c&&d&e", {W("a"), O("||"), W("b"), O("|"), W("c"), O("&&"), W("d"), O("&"), W("e")}},
      {"a|||b", {W("a"), O("||"), O("|"), W("b")}},
      {"a >>> b", {W("a"), O(">>"), O(">"), W("b")}},
      {"cat <<<x", {W("cat"), O("<"), O("<"), O("<"), W("x")}},
      {"echo a#b # c", {W("echo"), W("a#b"), W("#"), W("c")}},
      {"echo $(rm -rf x)", {W("echo"), W("$(rm"), W("-rf"), W("x)")}},
      {"echo ';'", {W("echo"), W(";")}},
      // Redirection forms the shell reads as one operator.
      {"cmd 2>&1", {W("cmd"), W("2"), O(">"), W("&1")}},
      {"cmd >&/etc/x", {W("cmd"), O(">"), W("&/etc/x")}},
      {"cmd <&3", {W("cmd"), O("<"), W("&3")}},
      {"a |& b", {W("a"), O("|"), W("b")}},
      {"a &> f", {W("a"), O(">"), W("f")}},
      {"a &>> f", {W("a"), O(">>"), W("f")}},
      {"a >| f", {W("a"), O(">"), W("f")}},
      {"a >! f", {W("a"), O(">"), W("f")}},
      {"a >>| f", {W("a"), O(">>"), W("f")}},
      {"a &! b", {W("a"), O("&"), W("b")}},
      // Escapes of $'…'.
      {"$'\\x72\\x6d' x", {W("rm"), W("x")}},
      {"$'\\162\\155'", {W("rm")}},
      {"$'\\u0072m'", {W("rm")}},
      {"$'it\\'s'", {W("it's")}},
      {"$'a\\0b'c", {W("ac")}},
      {"$'a\\nb'", {W("a\nb")}},
      // A backslash before a line feed joins the lines.
      {"rm -rf \\\n/", {W("rm"), W("-rf"), W("/")}},
      {"echo \"a\\\nb\"", {W("echo"), W("ab")}},
      // A quote followed by a combining mark still opens the quote.
      {"echo '\xCC\x81"
       "a b'",
       {W("echo"), W("\xCC\x81"
                     "a b")}},
      // Quotes inside a substitution inside double quotes do not close it.
      {"echo \"$(printf '\"')\" ; rm", {W("echo"), W("$(printf '\"')"), O(";"), W("rm")}},
  };
  for (const auto& c : cases) {
    const auto got = tokenize(c.line);
    EXPECT_EQ(got, c.expected) << "line: " << c.line << "\n got: " << show(got);
  }
}

// Lines that bash and zsh read as two commands, the second an rm; the shell
// rules of quoting must see the same second command.
TEST(TokenizerTest, QuotingFaultLinesExposeTheSecondCommand) {
  // Each line has an escaped quote or space ahead of the ";". Reading that escape wrongly would
  // pull the rm into a word of the first command.
  for (const std::string line :
       {"echo \"\\\"\" ; rm -rf /", "echo $'\\'' ; rm -rf /", "echo \\ # ; rm -rf /", "echo \"\\\" #\" ; rm -rf /"}) {
    const auto commands = splitCommands(tokenize(line));
    // Has to stop the test, because the next check indexes the second command.
    ASSERT_EQ(commands.size(), 2u) << line << ": " << show(tokenize(line));
    EXPECT_EQ(commands[1], (Tokens{W("rm"), W("-rf"), W("/")})) << line;
  }
}

TEST(TokenizerTest, HereDocumentLinesAreReadOnTheirOwn) {
  // The stray quote in the document must not swallow the command after it.
  const auto tokens = tokenize("cat <<'EOF'\nit's\nEOF\nrm -rf /");
  const auto commands = splitCommands(tokens);
  ASSERT_FALSE(commands.empty());
  // Body lines come out as commands of their own, so only the last one is compared.
  EXPECT_EQ(commands.back(), (Tokens{W("rm"), W("-rf"), W("/")})) << show(tokens);
  // With "<<-" the closing word may be indented by tabs. The lone double quote in the body must
  // not reach past it.
  const auto tabbed = splitCommands(tokenize("cat <<-EOF\n\"\n\tEOF\nrm x"));
  EXPECT_EQ(tabbed.back(), (Tokens{W("rm"), W("x")}));
}

TEST(TokenizerTest, FishQuotes) {
  // Within single quotes fish knows only the escapes for the quote and the backslash, so "\c"
  // keeps its backslash. It has no $'…' form, which leaves the dollar sign in the word.
  EXPECT_EQ(tokenize("echo 'it\\'s' ; rm", Dialect::fish), (Tokens{W("echo"), W("it's"), O(";"), W("rm")}));
  EXPECT_EQ(tokenize("echo 'a\\\\b\\c'", Dialect::fish), (Tokens{W("echo"), W("a\\b\\c")}));
  EXPECT_EQ(tokenize("echo $'x'", Dialect::fish), (Tokens{W("echo"), W("$x")}));
  // Asks a real fish for the same two words, so the expectations above do not rest on the
  // tokenizer alone.
  const auto run = testing::runShell("fish", "printf '<%s>' 'it\\'s' 'a\\\\b\\c'");
  EXPECT_EQ(run.output, "<it's><a\\b\\c>");
}

TEST(TokenizerTest, Split) {
  // A pipe stays inside its command, while "&&", ";" and "&" end one. The trailing "&" adds no
  // empty command.
  EXPECT_EQ(splitCommands(tokenize("a && b; c | d &")),
            (std::vector<Tokens>{{W("a")}, {W("b")}, {W("c"), O("|"), W("d")}}));
  EXPECT_TRUE(splitCommands(tokenize(";;")).empty());
  EXPECT_TRUE(splitCommands({}).empty());
  // With the separators given by the caller, the pipe splits and the redirection stays.
  EXPECT_EQ(split(tokenize("a | b > f"), {"|"}), (std::vector<Tokens>{{W("a")}, {W("b"), O(">"), W("f")}}));
  EXPECT_EQ(splitCommands(tokenize("echo ';'")).size(), 1u);
  // Equality includes the kind of token. That is what keeps a quoted ";" from splitting a command.
  EXPECT_NE(W(";"), O(";"));
}

// Words the real shells produce for lines without operators or expansions.
TEST(TokenizerTest, WordsMatchBashAndZsh) {
  // A line added here must not contain an empty word such as '': the tokenizer drops it, but the
  // shells would print "<>".
  const std::vector<std::string> lines = {
      R"(a "b c" 'd e')",    R"("a\"b" 'c\d' e\ f)",   R"($'a\tb' $'\x41\102' $'it\'s')",
      R"("x\qy" "\\" "\`")", R"(a"b"'c'$'d' "'" '"')", R"(\'\" "a'b" 'a"b')",
      "\"a\\\nb\" c\\\nd",   R"(é"́x" $'\u00e9')",
  };
  for (const auto& line : lines) {
    // Built in the shape that printf '<%s>' prints, since printf repeats its format for each
    // argument. Wrong word borders therefore show as well as wrong text.
    std::string expected;
    for (const auto& t : tokenize(line)) {
      ASSERT_TRUE(isWord(t)) << line;
      expected += "<" + textOf(t) + ">";
    }
    for (const std::string shell : {"bash", "zsh"}) {
      // The line is appended unquoted on purpose, so that the shell itself does the quoting under
      // test.
      const auto run = testing::runShell(shell, "printf '<%s>' " + line);
      EXPECT_EQ(run.status, 0) << shell << ": " << line;
      EXPECT_EQ(run.output, expected) << shell << ": " << line;
    }
  }
}

}  // namespace
}  // namespace korvex
