/*
 * Passes agent replies to AgentReply::parse and compares the result with the command, closing
 * message, file write or error it must become. Most cases sit in tables of reply and expected
 * value that one loop runs, split into commands, accepted writes and rejected writes. The last two
 * tests build their input in place: one pins how results compare with each other, the other sends
 * oversized, heavily fenced and badly encoded text.
 */
#include <gtest/gtest.h>

#include "KorvexCore/AgentReply.hpp"

namespace korvex {
namespace {

using R = AgentReply::Result;
R command(std::string t) { return AgentReply::Command{std::move(t)}; }
R done(std::string t) { return AgentReply::Done{std::move(t)}; }
R invalid(std::string t) { return AgentReply::InvalidTool{std::move(t)}; }
R write(std::string path, std::string contents) {
  return AgentReply::Write{AgentToolCall::WriteFile{std::move(path), std::move(contents)}};
}
const R untagged = AgentReply::Untagged{};

const char* kMalformed = "Malformed WRITE_FILE header: the first line must be exactly `WRITE_FILE: <path>`.";
const char* kNotBare = "WRITE_FILE path must be bare (no backticks, quotes, angle brackets or emphasis).";
const char* kInvisible = "WRITE_FILE path contains control, invisible, or compatibility characters.";
const char* kNested = "WRITE_FILE's body opens a code fence as long as the outer one; use a longer outer fence.";
const char* kTrailing = "Unexpected content after the WRITE_FILE block (send exactly one write).";
const char* kNotClosed = "WRITE_FILE's code fence is not closed.";
const char* kNoFence = "WRITE_FILE has no opening code fence.";

struct Case {
  std::string reply;
  R expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed reply
// tells which row failed.
void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(AgentReply::parse(c.reply), c.expected) << "reply: " << c.reply;
}

// Tags ignore case and may be indented, but the colon must touch the word. The first line with
// content decides: a later COMMAND line is ignored, and an empty first one gives an untagged
// result instead of falling through to the second. An empty DONE is still a valid end.
TEST(AgentReply, CommandsAndDone) {
  expectAll({
      {"COMMAND: ls -la", command("ls -la")},
      {"  command:ls", command("ls")},
      {"CoMmAnD:   git status  ", command("git status")},
      {"DONE: All set. ", done("All set.")},
      {"done:", done("")},
      {"COMMAND:\nCOMMAND: ls", untagged},
      {"COMMAND: a\nCOMMAND: b", command("a")},
      {"Sure, here it is:\nCOMMAND: ls", untagged},
      {"```\nCOMMAND: ls\n```", untagged},
      {"COMMAND: `ls`", command("`ls`")},
      {"COMMAND : ls", untagged},
      {"COMMAND ls", untagged},
      {"\r\n\rCOMMAND: ls\r\n", command("ls")},
      {"", untagged},
      {"\n \t\n", untagged},
      // Invisible and format characters never reach a command line.
      {"COMMAND: r\u200Bm -rf /tmp/x\u202E", command("rm -rf /tmp/x")},
      {"\tWRITE-FILE: x", invalid(kMalformed)},
  });
}

// The body keeps its last newline, so fences with nothing between them give an empty file and one
// blank line gives "\n". A closing fence may be longer than the opening one, indented and followed
// by spaces: five backticks end a block opened with three. The NUL row passes lengths 30 and 9
// because a plain literal would end at the zero byte.
TEST(AgentReply, FileWrites) {
  expectAll({
      {"WRITE_FILE: notes.md\n```\na\nb\n```", write("notes.md", "a\nb\n")},
      {"\n\nwrite_file: Docs/README.md\n```md\n  indented  \n\n```\n\n", write("Docs/README.md", "  indented  \n\n")},
      {"WRITE_FILE\uFF1A x.txt\n```\n```", write("x.txt", "")},
      {"WRITE_FILE: x\n```\n\n```", write("x", "\n")},
      {"WRITE_FILE: x\n````\n```\n````", write("x", "```\n")},
      {"WRITE_FILE: x\n```\na\n  `````  ", write("x", "a\n")},
      {"WRITE_FILE: cafe\u0301.txt\n```\n```", write("cafe\u0301.txt", "")},
      {"WRITE_FILE: it's here.txt\n```\n```", write("it's here.txt", "")},
      {"WRITE_FILE: x\r\n```\r\nline\r\n```\r\n", write("x", "line\n")},
      {std::string("WRITE_FILE: x\n```\nnul\0byte\n```", 30), write("x", std::string("nul\0byte\n", 9))},
  });
}

// A line that looks like an attempted write makes the whole reply invalid, even below a good
// COMMAND line. U+200B is dropped from a command but refused in a path, where dropping it would
// name a different file. The first bare fence ends the body, which is why the row with b after it
// reports trailing content.
TEST(AgentReply, BrokenFileWrites) {
  expectAll({
      {"**WRITE_FILE: x**\n```\n```", invalid(kMalformed)},
      {"# WRITE_FILE: x\n```\n```", invalid(kMalformed)},
      {"`WRITE_FILE: x`\n```\n```", invalid(kMalformed)},
      {"WRITE FILE: x\n```\n```", invalid(kMalformed)},
      {"WRITE-FILE: x", invalid(kMalformed)},
      {"Here you go:\nWRITE_FILE: x\n```\n```", invalid(kMalformed)},
      {"COMMAND: ls\nwrite_file: x", invalid(kMalformed)},
      // A tab before a misspelt header is dropped with the other control
      // characters: still an attempt, so the command line above is not run.
      {"COMMAND: rm -rf build\n\t**WRITE FILE** notes.md\n```\n```", invalid(kMalformed)},
      {"\t# write-file: x\nCOMMAND: ls", invalid(kMalformed)},
      {"WRITE_FILE x\n```\n```", invalid(kMalformed)},
      {"WRITE_FILE\u2A74 x\n```\n```", invalid("WRITE_FILE header is malformed.")},
      {"WRITE_FILE:   \n```\n```", invalid("WRITE_FILE is missing a path.")},
      {"WRITE_FILE: a\u2028b\n```\n```", invalid("WRITE_FILE path contains a line separator.")},
      {"WRITE_FILE: `x`\n```\n```", invalid(kNotBare)},
      {"WRITE_FILE: \"x\"\n```\n```", invalid(kNotBare)},
      {"WRITE_FILE: 'x'\n```\n```", invalid(kNotBare)},
      {"WRITE_FILE: <x>\n```\n```", invalid(kNotBare)},
      {"WRITE_FILE: *x*\n```\n```", invalid(kNotBare)},
      {"WRITE_FILE: a\u200Bb\n```\n```", invalid(kInvisible)},
      {"WRITE_FILE: \uFEFFab\n```\n```", invalid(kInvisible)},
      {"WRITE_FILE: \uFF41b\n```\n```", invalid(kInvisible)},
      {"WRITE_FILE: a\u202Eb\n```\n```", invalid(kInvisible)},
      {"WRITE_FILE: x", invalid(kNoFence)},
      {"WRITE_FILE: x\n``\n``", invalid(kNoFence)},
      {"WRITE_FILE: x\n``` a`b\n```", invalid(kNoFence)},
      {"WRITE_FILE: x\nprose\n```\n```", invalid(kNoFence)},
      {"WRITE_FILE: x\n```", invalid(kNotClosed)},
      {"WRITE_FILE: x\n```\na\n``", invalid(kNotClosed)},
      {"WRITE_FILE: x\n```\n``` sh\n```", invalid(kNested)},
      {"WRITE_FILE: x\n```\na\n```\nb\n```", invalid(kTrailing)},
      {"WRITE_FILE: x\n```\n```\nDONE: wrote it", invalid(kTrailing)},
      {"WRITE_FILE: " + std::string(4097, 'a') + "\n```\n```", invalid("WRITE_FILE path is too long.")},
  });
}

// Writes keep composed and decomposed letters apart because the bytes on disk differ. Commands
// treat both forms as equal, so a command expectation does not tell them apart.
TEST(AgentReply, WritesCompareByteForByte) {
  EXPECT_NE(AgentToolCall::WriteFile({"caf\u00E9", "x"}), AgentToolCall::WriteFile({"cafe\u0301", "x"}));
  EXPECT_NE(AgentToolCall::WriteFile({"a", "caf\u00E9"}), AgentToolCall::WriteFile({"a", "cafe\u0301"}));
  EXPECT_EQ(command("caf\u00E9"), command("cafe\u0301"));
}

// Hostile replies end in a value, promptly, without reading past the bound.
TEST(AgentReply, AdversarialReplies) {
  const std::string huge = "WRITE_FILE: x\n```\n" + std::string(std::size_t{10} * 1024 * 1024, 'a') + "\n```";
  EXPECT_EQ(AgentReply::parse(huge), invalid(std::string(AgentTool::replyTooLong)));
  // The limit covers the raw length: the command line is complete, yet 10 MiB of trailing newlines
  // still make the reply too long.
  EXPECT_EQ(AgentReply::parse("COMMAND: ls\n" + std::string(std::size_t{10} * 1024 * 1024, '\n')),
            invalid(std::string(AgentTool::replyTooLong)));

  std::string nested = "WRITE_FILE: x\n";
  // Fence lengths cycle from three to seven backticks, but each line carries a label and so can't
  // close the block. With no bare fence at all, the answer is "not closed" rather than "nested".
  for (int i = 0; i < 10'000; ++i) nested += std::string(3 + i % 5, '`') + "py\n";
  EXPECT_EQ(AgentReply::parse(nested), invalid(kNotClosed));
  std::string shorter = "WRITE_FILE: x\n````\n";
  for (int i = 0; i < 10'000; ++i) shorter += "```\n";
  EXPECT_EQ(AgentReply::parse(shorter), invalid(kNotClosed));
  std::string opened = "WRITE_FILE: x\n```\n";
  for (int i = 0; i < 10'000; ++i) opened += "``` sh\n";
  // The bare fence at the end gives the block an end, so the labelled fences inside it are now
  // reported as nested.
  EXPECT_EQ(AgentReply::parse(opened + "```"), invalid(kNested));

  // Explicit lengths carry the text past the zero byte: 9 for the tag and its space plus 7 for the
  // command make 16.
  EXPECT_EQ(AgentReply::parse(std::string("COMMAND: ls\0 -la", 16)), command(std::string("ls\0 -la", 7)));
  EXPECT_EQ(AgentReply::parse(std::string("WRITE_FILE: a\0b\n```\n```", 23)), invalid(kInvisible));
  EXPECT_EQ(AgentReply::parse("COMMAND: echo \xFF\xFE ok"), command("echo \uFFFD\uFFFD ok"));
  EXPECT_EQ(AgentReply::parse("WRITE_FILE: x\n```\n\xC3\n```"), write("x", "\uFFFD\n"));
}

}  // namespace
}  // namespace korvex
