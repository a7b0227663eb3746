#pragma once
// 100,000 history entries (ten times the default cap) of thirteen command
// shapes over 997 items and 17 folders; every tenth is translated from a
// request with a non-ASCII letter.

#include <string>
#include <vector>

#include "Command/History/HistoryEntry.hpp"

namespace korvex::bench {

inline std::vector<HistoryEntry> historyCorpus() {
  static const char* const verbs[] = {
      "git status",        "git commit -am",      "make -j8",      "ls -la",      "cd ~/src/",
      "docker compose up", "kubectl get pods -n", "grep -rn TODO", "ssh deploy@", "cargo build --release",
      "python3 -m pytest", "vim notes/",          "rsync -av ./ "};
  std::vector<HistoryEntry> out;
  out.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    HistoryEntry e;
    e.command = std::string(verbs[i % 13]) + " item" + std::to_string(i % 997);
    e.cwd = "/home/user/project" + std::to_string(i % 17);
    if (i % 10 == 0) {
      e.isTranslated = true;
      e.originalInput = "show the status of caf\u00e9 item " + std::to_string(i);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace korvex::bench
