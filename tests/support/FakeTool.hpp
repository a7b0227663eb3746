#pragma once
// A stand-in for an outside command-line tool: a shell script that records
// what it was given (arguments, standard input, environment, working folder,
// how often it ran) beside itself, then does what the test's body says. The
// model tools read their prompt from standard input and print either plain
// text or one JSON event a line; the helpers below write those lines.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace korvex::testing {

struct FakeTool {
  TempDir dir;
  std::filesystem::path script;

  // `body` runs after the recording, with $here naming the folder.
  FakeTool(const std::string& name, const std::string& body) : script(dir / name) {
    writeFile(script, "#!/bin/sh\n"
                      "here=\"" +
                          dir.path().string() +
                          "\"\n"
                          "echo run >> \"$here/runs\"\n"
                          "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                          "env > \"$here/env\"\n"
                          "pwd > \"$here/cwd\"\n"
                          "cat > \"$here/stdin\"\n" +
                          body);
    ::chmod(script.c_str(), 0755);
  }
  std::string file(const char* name) const { return std::filesystem::exists(dir / name) ? readFile(dir / name) : ""; }
  int runs() const {
    const std::string text = file("runs");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
};

// Shell lines that print each JSON line as it is.
inline std::string printLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "printf '%s\\n' '" + l + "'\n";
  return out;
}

// Claude Code's stream-json events.
inline std::string textBlockStart(int index) {
  return R"({"type":"stream_event","event":{"type":"content_block_start","index":)" + std::to_string(index) +
         R"(,"content_block":{"type":"text","text":""}}})";
}
inline std::string textDelta(int index, const std::string& text, const std::string& type = "text_delta") {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","index":)" + std::to_string(index) +
         R"(,"delta":{"type":")" + type + R"(","text":")" + text + R"("}}})";
}
inline std::string successResult(const std::string& text) {
  return R"({"type":"result","subtype":"success","result":")" + text + R"("})";
}

}  // namespace korvex::testing
