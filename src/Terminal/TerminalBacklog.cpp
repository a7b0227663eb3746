/*
 * Finds semantic-mark payloads in raw terminal bytes, working from the newest chunk back to the
 * oldest. For each chunk, a fresh scanner first runs over the bytes just before it, so a string
 * begun there is still recognised when it ends in the chunk. Matching payloads wait in a pending
 * list that next() empties from the back before it scans an older chunk.
 */
#include "Terminal/TerminalBacklog.hpp"

#include <algorithm>
#include <string_view>

#include "Platform/Text.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/PtyProcess.hpp"

namespace korvex::TerminalBacklog {

namespace {

constexpr std::size_t kContext = 512;
// A string of exactly 1024 bytes is still reported; a longer one is discarded whole, not cut
// short.
constexpr std::size_t kStringLimit = 1024;

// The same small scanner the parser's stream layer would be, cut down to
// what finds OSC strings.
struct Scanner {
  enum class State { ground, escape, string } state = State::ground;
  std::string buffer;
  bool overflow = false;

  template <typename Report>
  void scan(std::string_view bytes, Report&& report) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      switch (state) {
        case State::ground: {
          const auto esc = bytes.find('\x1b', i);
          if (esc == std::string_view::npos) return;
          // The loop's ++i then steps past the ESC, so the escape state sees the byte after it.
          i = esc;
          state = State::escape;
          break;
        }
        case State::escape:
          if (c == 0x1b) break;
          if (c == ']') {
            buffer.clear();
            overflow = false;
            state = State::string;
          } else {
            state = State::ground;
          }
          break;
        case State::string:
          if (c == 0x07 || c == 0x1b) {
            if (!overflow) report(buffer);
            state = c == 0x07 ? State::ground : State::escape;
          } else if (c == 0x18) {
            state = State::ground;
          } else if (c < 0x20) {
            // dropped
          } else if (buffer.size() < kStringLimit) {
            buffer.push_back(static_cast<char>(c));
          } else {
            overflow = true;
          }
          break;
      }
    }
  }
};

std::optional<std::string> markPayload(const std::string& s) {
  const auto semi = s.find(';');
  const std::size_t j = semi == std::string::npos ? s.size() : semi;
  if (j == 0) return std::nullopt;
  long number = 0;
  for (std::size_t k = 0; k < j; ++k) {
    const char ch = s[k];
    // Only leading digits count, so "133x;A" still reads as 133 and yields "A".
    if (ch < '0' || ch > '9') break;
    number = number * 10 + (ch - '0');
    // Stopping here keeps a long digit run from overflowing the number.
    if (number > 9999) return std::nullopt;
  }
  if (number != 133 || semi == std::string::npos) return std::nullopt;
  return text::repairUtf8(std::string_view(s).substr(semi + 1));
}

}  // namespace

std::optional<std::vector<std::string>> unparsedChunks(const ProcessTerminal* terminal) {
  if (!terminal) return std::nullopt;
  return terminal->unparsedChunks();
}

void ReadQueue::async(std::function<void()> work) const {
  // Without a process the work is dropped and never runs.
  if (process) process->onReaderThread(std::move(work));
}

std::optional<ReadQueue> readQueue(PtyProcess* process) {
  if (!process) return std::nullopt;
  return ReadQueue{process};
}

// The size comes from the member chunks_, declared before nextChunk_ and so already filled; the
// parameter has been moved from.
SemanticMarkPayloads::SemanticMarkPayloads(std::string parsedTail, std::vector<std::string> chunks)
    : tail_(std::move(parsedTail)), chunks_(std::move(chunks)), nextChunk_(chunks_.size()) {}

std::optional<std::string> SemanticMarkPayloads::next() {
  while (pending_.empty() && nextChunk_ > 0) {
    const std::size_t i = --nextChunk_;
    // Context: the bytes right before chunk i, at most 512.
    std::string context;
    // With older chunks of 300 and then 400 bytes, this takes all 400 and the last 112 of the 300.
    for (std::size_t k = i; k > 0 && context.size() < kContext; --k) {
      const std::string& prev = chunks_[k - 1];
      const std::size_t take = std::min(prev.size(), kContext - context.size());
      context.insert(0, prev, prev.size() - take, take);
    }
    if (context.size() < kContext) {
      const std::size_t take = std::min(tail_.size(), kContext - context.size());
      context.insert(0, tail_, tail_.size() - take, take);
    }
    Scanner scanner;
    // Strings ending in the context belong to older bytes; reporting them here would return them
    // twice. Only the scanner's state matters.
    scanner.scan(context, [](const std::string&) {});
    scanner.scan(chunks_[i], [this](const std::string& s) {
      if (auto payload = markPayload(s)) pending_.push_back(std::move(*payload));
    });
  }
  if (pending_.empty()) return std::nullopt;
  std::string out = std::move(pending_.back());
  pending_.pop_back();
  return out;
}

// Drains what next() has not yet returned, so a second call gives an empty list.
std::vector<std::string> SemanticMarkPayloads::all() {
  std::vector<std::string> out;
  while (auto p = next()) out.push_back(std::move(*p));
  return out;
}

SemanticMarkPayloads semanticMarkPayloadsNewestFirst(std::string parsedTail, std::vector<std::string> chunks) {
  return SemanticMarkPayloads(std::move(parsedTail), std::move(chunks));
}

}  // namespace korvex::TerminalBacklog
