#pragma once

namespace korvex {

// Whether a line may be written to a pane's shell now.
enum class PromptReadiness {
  ready,       // the shell waits at an empty prompt
  busy,        // exited, running a command, still owing an earlier line, or full-screen
  unsentText,  // at the prompt, but the line holds typed text that was not submitted
};

}  // namespace korvex
