#pragma once
// The cloud-use consent alert's plan: where it was raised and its two
// buttons. Return always keeps requests on this computer: a hurried key press
// never sends the user's terminal to a cloud.

#include <array>
#include <string>

namespace korvex {

namespace CloudConsentAlertPlan {

enum class Origin { switchConnection, sheetSave, readinessReview, onboardingDoor };
enum class Action { useLocal, useCloud };

struct ButtonPlan {
  std::string label;
  bool cancelRole = false;
  bool isDefault = false;
  Action action = Action::useLocal;
  bool operator==(const ButtonPlan&) const = default;
};

inline constexpr const char* title = "Using a cloud model";

inline std::array<ButtonPlan, 2> buttons(Origin origin) {
  return {ButtonPlan{origin == Origin::onboardingDoor ? "Not now" : "Use local instead", true, true, Action::useLocal},
          ButtonPlan{"Use the cloud model", false, false, Action::useCloud}};
}

}  // namespace CloudConsentAlertPlan

}  // namespace korvex
