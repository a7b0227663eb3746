#pragma once
// What the user is shown when the agent proposes a whole-file write: an
// approval card (preview, excerpt and, when the gate asks, a warning) or a
// refusal with its reason. Decided on a snapshot the caller has just read;
// nothing is written here.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "KorvexCore/AgentFileWrite.hpp"
#include "KorvexCore/AgentToolCall.hpp"
#include "KorvexCore/FileSnapshot.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

class SecurityGate;

struct AgentToolPlan {
  struct Offer {
    struct Outcome {
      struct MayOffer {
        std::optional<std::string> warning;  // present when the gate wants an explicit confirmation
        friend bool operator==(const MayOffer&, const MayOffer&) = default;
      };
      struct Refuse {
        std::string reason;
        friend bool operator==(const Refuse&, const Refuse&) = default;
      };
      std::variant<MayOffer, Refuse> value;
      friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    std::string path;  // canonical, as the file-write risk gives it
    AgentFileWrite::Preview preview;
    Outcome outcome;
    bool warnsOutsideRoot = false;
    AgentFileWrite::ContentsExcerpt contents;

    bool canOffer() const { return std::holds_alternative<Outcome::MayOffer>(outcome.value); }
    friend bool operator==(const Offer&, const Offer&) = default;
  };

  static Offer decide(const AgentToolCall::WriteFile& write, const FileSnapshot& current, std::string_view runRoot,
                      const SecurityGate& gate, std::optional<SafetyProfile> floor, std::string_view home);

  AgentToolPlan() = delete;
};

}  // namespace korvex
