#pragma once
// The menu bar's view of the application model: its state, and the model's
// operations behind the items. Items whose views are not built yet (the
// model manager, history, runbooks, the agent's sheets,
// updates, problem reports) get no action, so they show disabled.

#include "App/AppState.hpp"
#include "App/Menus/ApplicationMenus.hpp"

namespace korvex::app_state_menus {

MenuState state(AppState& app);
MenuActions actions(AppState& app);

}  // namespace korvex::app_state_menus
