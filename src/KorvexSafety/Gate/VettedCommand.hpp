#pragma once
// A command the gate allowed or the user may confirm: the only form in which
// the rest of the application accepts a command to run. Only the gate makes one.

#include <string>

namespace korvex {

class SecurityGate;

class VettedCommand {
 public:
  // Exactly as the caller handed it to the gate, surrounding white space included.
  const std::string& command() const { return command_; }

  // Equal under Unicode canonical equivalence.
  bool operator==(const VettedCommand& other) const;

 private:
  friend class SecurityGate;
  explicit VettedCommand(std::string command) : command_(std::move(command)) {}
  std::string command_;
};

}  // namespace korvex
