#pragma once
// What session context went, or would have gone, to the model with the last
// assistant request, and every text the input bar's context chip and its
// popover derive from it. For a lane that leaves the computer the block is
// kept redacted, exactly as it was sent, so the user sees what left.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct ContextPreview {
  std::string block;
  bool isCloud = false;
  std::optional<std::string> laneName;
  std::optional<std::string> notSentReason;

  // None for a block that is empty once trimmed.
  static std::optional<ContextPreview> make(std::string_view block, bool isLocal,
                                            std::optional<std::string> laneName = std::nullopt,
                                            std::optional<std::string> aiOffReason = std::nullopt);
  // "2 commands · output · cwd": what a block holds, in one line.
  static std::string summarize(std::string_view block);

  std::string leadIn() const;
  std::string detail() const;
  std::string chipHelp() const;
  std::string copyHelp() const;
  // A system symbol name; views map it to an icon-theme name.
  std::string bannerSymbol() const;
  std::string bannerTitle() const;
  std::optional<std::string> viaSuffix() const;
  std::string summary() const { return summarize(block); }

  friend bool operator==(const ContextPreview&, const ContextPreview&) = default;
};

}  // namespace korvex
