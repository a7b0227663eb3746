#pragma once
// The gate's answers: allow, confirm (with a warning) or block (with a reason).
// Allowed and confirmed answers carry the vetted value.

#include <optional>
#include <string>
#include <variant>

#include "KorvexSafety/Gate/VettedCommand.hpp"
#include "KorvexSafety/Gate/VettedFileWrite.hpp"

namespace korvex {

enum class GateEnforcement { respectUserSetting, always };

struct GateDecision {
  struct Allow {
    VettedCommand command;
  };
  struct Confirm {
    VettedCommand command;
    std::string warning;
    std::optional<std::string> suggestion;
  };
  struct Block {
    std::string reason;
    std::optional<std::string> suggestion;
  };
  std::variant<Allow, Confirm, Block> value;
};

struct FileWriteDecision {
  struct Allow {
    VettedFileWrite write;
  };
  struct Confirm {
    VettedFileWrite write;
    std::string warning;
  };
  struct Block {
    std::string reason;
  };
  std::variant<Allow, Confirm, Block> value;
};

}  // namespace korvex
