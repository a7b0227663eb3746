#pragma once
// A window onto what the pty reader has read and the parser has not taken
// yet: a copy of those chunks, the reader's queue (to wait until it has
// caught up), and the OSC 133 payloads in raw bytes, newest first, so that a
// finish mark the shell already printed is seen before it is parsed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class ProcessTerminal;
class PtyProcess;

namespace TerminalBacklog {

// A copy of what was read and not parsed yet, oldest first; none without a
// terminal.
std::optional<std::vector<std::string>> unparsedChunks(const ProcessTerminal* terminal);

// The reader's queue: work put on it runs after every read queued before.
struct ReadQueue {
  PtyProcess* process = nullptr;
  void async(std::function<void()> work) const;
};
std::optional<ReadQueue> readQueue(PtyProcess* process);

// Every OSC 133 payload (after "133;") whose string ends inside `chunks`,
// newest first. Lazy: a chunk is scanned only when the caller asks past the
// payloads of the newer ones; each scan reads at most 512 bytes of context
// before its chunk (the older chunks, then `parsedTail`).
class SemanticMarkPayloads {
 public:
  SemanticMarkPayloads(std::string parsedTail, std::vector<std::string> chunks);
  std::optional<std::string> next();
  std::vector<std::string> all();

 private:
  std::string tail_;
  std::vector<std::string> chunks_;
  std::size_t nextChunk_;             // one past the next chunk to scan
  std::vector<std::string> pending_;  // payloads of the scanned chunk, newest last
};

SemanticMarkPayloads semanticMarkPayloadsNewestFirst(std::string parsedTail, std::vector<std::string> chunks);

}  // namespace TerminalBacklog
}  // namespace korvex
