#pragma once
// The holder of one pane's context envelope, shared by the shell's finish
// hook, the assistant-context provider and the application model.

#include <optional>
#include <string>

#include "KorvexCore/SessionContextEnvelope.hpp"

namespace korvex {

class SessionContextBox final {
 public:
  static constexpr int capacity = 20;

  SessionContextEnvelope envelope{capacity};

  // A finish after which no command had started (the shell's first prompt,
  // an empty Return, Ctrl-C at the prompt) ran nothing: it adds no record,
  // so it can never become the focal command. The directory and the branch
  // are taken either way.
  void commandFinished(bool commandStarted, CommandRecord record, std::optional<std::string> cwd,
                       std::optional<std::string> gitBranch);
};

}  // namespace korvex
