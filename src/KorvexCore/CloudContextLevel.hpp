#pragma once
// How much of a session's context block may leave the computer for a cloud
// model. Local models always get commands and output.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

enum class CloudContextLevel { off, commandsOnly, commandsAndOutput };

namespace cloud_context_level {

inline constexpr std::array<CloudContextLevel, 3> allCases = {CloudContextLevel::off, CloudContextLevel::commandsOnly,
                                                              CloudContextLevel::commandsAndOutput};
inline constexpr CloudContextLevel defaultCloud = CloudContextLevel::commandsOnly;

inline std::string toString(CloudContextLevel level) {
  switch (level) {
    case CloudContextLevel::off: return "off";
    case CloudContextLevel::commandsOnly: return "commandsOnly";
    case CloudContextLevel::commandsAndOutput: return "commandsAndOutput";
  }
  return "commandsOnly";
}

// Exactly the three raw values; anything else is no level.
inline std::optional<CloudContextLevel> parse(std::string_view raw) {
  if (raw == "off") return CloudContextLevel::off;
  if (raw == "commandsOnly") return CloudContextLevel::commandsOnly;
  if (raw == "commandsAndOutput") return CloudContextLevel::commandsAndOutput;
  return std::nullopt;
}

// The tolerant reading of a stored text: unknown texts give commandsOnly.
// (A stored value that is not text is the caller's decoding failure.)
inline CloudContextLevel decodeTolerant(std::string_view raw) {
  if (raw == "off") return CloudContextLevel::off;
  if (raw == "commandsAndOutput") return CloudContextLevel::commandsAndOutput;
  return CloudContextLevel::commandsOnly;
}

}  // namespace cloud_context_level
}  // namespace korvex
