#pragma once
// The last stretch of an agent's whole-file write, after the user approved
// its card: which file the path really names, whether it is still what the
// preview showed, the gate once more, and then an exclusive create or an
// atomic replacement through the file-write I/O. Nothing is kept between
// calls: each one re-reads, re-resolves and re-asks the gate. Every refusal
// is a value with a sentence for the user.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "KorvexCore/AgentFileWriteIO.hpp"
#include "KorvexCore/AgentToolCall.hpp"
#include "KorvexCore/FileSnapshot.hpp"
#include "KorvexSafety/Gate/VettedFileWrite.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

class SecurityGate;

struct AgentFileWriteCommit {
  static constexpr std::string_view redactionPlaceholder = "\u2039redacted\u203A";
  static constexpr std::string_view changedSincePreview =
      "The file changed since you previewed it \u2014 re-review before writing.";

  struct Identity {
    std::string path;  // the real path of the parent, a slash, the leaf
    bool isOverwrite = false;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct Refused {
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  using IdentityResult = std::variant<Identity, Refused>;

  struct Outcome {
    struct Applied {
      std::string path;
      std::size_t byteCount = 0;
      friend bool operator==(const Applied&, const Applied&) = default;
    };
    struct DryRun {
      std::string path;
      friend bool operator==(const DryRun&, const DryRun&) = default;
    };
    struct NeedsPreview {
      std::string reason;
      friend bool operator==(const NeedsPreview&, const NeedsPreview&) = default;
    };
    struct Confirm {
      std::string warning;
      friend bool operator==(const Confirm&, const Confirm&) = default;
    };
    std::variant<Applied, DryRun, Refused, NeedsPreview, Confirm> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  static Outcome prepareAndApply(const AgentToolCall::WriteFile& write, const FileSnapshot& before,
                                 const std::string& liveCwd, std::string_view runRoot, const std::string& home,
                                 bool approved, const std::optional<std::string>& confirmedWarning, bool dryRun,
                                 const SecurityGate& gate, std::optional<SafetyProfile> floor,
                                 const AgentFileWriteIO& io);
  static IdentityResult resolveIdentity(const std::string& path, const std::string& liveCwd, const std::string& home,
                                        const AgentFileWriteIO& io);
  static std::string literalAbsolutePath(const std::string& path, const std::string& liveCwd, const std::string& home);
  static std::optional<std::pair<std::string, std::string>> splitLeaf(std::string_view path);

  AgentFileWriteCommit() = delete;

 private:
  static Outcome apply(const Identity& identity, const std::string& contents, const FileSnapshot& before,
                       std::string_view runRoot, const std::string& home,
                       const std::optional<std::string>& confirmedWarning, bool dryRun, const SecurityGate& gate,
                       std::optional<SafetyProfile> floor, const AgentFileWriteIO& io);
};

// The commit's re-vetting on two snapshots the caller supplies, without I/O.
struct AgentFileWriteApply {
  struct Outcome {
    struct Write {
      VettedFileWrite write;
      friend bool operator==(const Write&, const Write&) = default;
    };
    using Confirm = AgentFileWriteCommit::Outcome::Confirm;
    using NeedsPreview = AgentFileWriteCommit::Outcome::NeedsPreview;
    struct Refuse {
      std::string reason;
      friend bool operator==(const Refuse&, const Refuse&) = default;
    };
    std::variant<Write, Confirm, NeedsPreview, Refuse> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  static Outcome resolve(const AgentToolCall::WriteFile& write, const FileSnapshot& before, const FileSnapshot& current,
                         std::string_view runRoot, bool approved, const SecurityGate& gate,
                         std::optional<SafetyProfile> floor, std::string_view home);
  static Outcome resolveConfirmed(const AgentToolCall::WriteFile& write, const FileSnapshot& before,
                                  const FileSnapshot& current, std::string_view runRoot,
                                  const std::string& confirmedWarning, const SecurityGate& gate,
                                  std::optional<SafetyProfile> floor, std::string_view home);

  AgentFileWriteApply() = delete;

 private:
  static Outcome vet(const AgentToolCall::WriteFile& write, const FileSnapshot& before, const FileSnapshot& current,
                     std::string_view runRoot, const std::optional<std::string>& confirmedWarning,
                     const SecurityGate& gate, std::optional<SafetyProfile> floor, std::string_view home);
};

}  // namespace korvex
