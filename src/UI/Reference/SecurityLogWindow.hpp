#pragma once
// The security log window: one log view over the application model's
// security log, with the model's reveal and signed export.

#include "UI/Reference/SecurityLogView.hpp"

namespace korvex {

class AppState;

class SecurityLogWindow : public SecurityLogView {
 public:
  explicit SecurityLogWindow(AppState& app, QWidget* parent = nullptr);
};

}  // namespace korvex
