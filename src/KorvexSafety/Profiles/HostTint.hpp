#pragma once
// The colour that marks a session on a matched host; the views choose the paint.

#include <array>
#include <optional>
#include <string_view>

namespace korvex {

enum class HostTint { red, orange, amber, purple, blue, gray };

inline constexpr std::array<HostTint, 6> kAllHostTints = {HostTint::red,    HostTint::orange, HostTint::amber,
                                                          HostTint::purple, HostTint::blue,   HostTint::gray};

std::string_view storedName(HostTint tint);
std::optional<HostTint> hostTintFromStoredName(std::string_view name);

}  // namespace korvex
