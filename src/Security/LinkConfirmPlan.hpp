#pragma once
// Everything the link confirmation alert says and offers, as plain values:
// the real host and address, a reminder that the program in the terminal
// chose both the text and the address, the plan's warnings, and two buttons
// of which Cancel is the default, so Return never opens a link.

#include <array>
#include <string>

#include "Security/LinkPolicy.hpp"

namespace korvex::LinkConfirmPlan {

enum class Role { standard, cancel };
enum class Action { cancel, open };

struct ButtonPlan {
  std::string label;
  Role role = Role::standard;
  bool isDefault = false;
  Action action = Action::cancel;
  friend bool operator==(const ButtonPlan&, const ButtonPlan&) = default;
};

inline constexpr const char* title = "Open this link?";
inline const std::array<ButtonPlan, 2> buttons = {
    ButtonPlan{"Cancel", Role::cancel, true, Action::cancel},
    ButtonPlan{"Open in browser", Role::standard, false, Action::open},
};

constexpr std::size_t maxAddressCharacters = 300;

std::string message(const LinkPolicy::OpenPlan& plan);

}  // namespace korvex::LinkConfirmPlan
