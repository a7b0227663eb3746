#include "Terminal/ProcessTerminal.hpp"

namespace korvex {

ProcessTerminal::ProcessTerminal(MainQueue& main, int rows, int cols) : terminal_(rows, cols), process_(main) {
  terminal_.onOutput = [this](std::string_view bytes) { process_.write(bytes); };
  process_.onData = [this] { drain(); };
  process_.onExit = [this](std::optional<int> status) {
    if (onExit) onExit(status);
  };
}

bool ProcessTerminal::start(PtyProcess::Options options) {
  options.rows = terminal_.rows();
  options.cols = terminal_.cols();
  return process_.start(options);
}

void ProcessTerminal::drain() {
  const auto chunks = process_.takeChunks();
  if (chunks.empty()) return;
  for (const auto& chunk : chunks) {
    if (dataReceived)
      dataReceived(chunk);
    else
      terminal_.feed(chunk);
  }
  if (onParsed) onParsed();
}

void ProcessTerminal::feed(std::string_view text) {
  terminal_.feed(text);
  if (onParsed) onParsed();
}

void ProcessTerminal::resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  terminal_.resize(rows, cols);
  process_.resize(terminal_.rows(), terminal_.cols(), pixelWidth, pixelHeight);
}

}  // namespace korvex
