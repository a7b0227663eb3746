/*
 * Checks the menu helpers as plain functions, with no window or event loop. Font size stepping and
 * tab labels run through tables of inputs and expected results. The view menu is built once with
 * recording callbacks, and its items are then run by title, so the test sees both what a choice
 * reads and what it sets.
 */
#include "App/Menus/ApplicationMenus.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace application_menus;

TEST(ApplicationMenusTest, FontSizeStepsStayWithinEightToTwentyFour) {
  struct Case {
    int saved, delta, expected;
  };
  // The step is applied before the limits: 30 - 1 is 29 and becomes 24, whereas limiting first
  // would give 23. The largest int must also come back as 24, so the addition may not overflow.
  for (const auto& c : std::vector<Case>{{12, +1, 13},
                                         {12, -1, 11},
                                         {24, +1, 24},
                                         {8, -1, 8},
                                         {30, +1, 24},
                                         {30, -1, 24},
                                         {5, +1, 8},
                                         {5, -1, 8},
                                         {2147483647, +1, 24}}) {
    EXPECT_EQ(steppedFontSize(c.saved, c.delta), c.expected) << c.saved << " " << c.delta;
  }
}

TEST(ApplicationMenusTest, FontItemsReadTheSavedSizeWhenChosen) {
  int saved = 24;
  std::vector<int> set;
  MenuActions actions;
  actions.savedFontSize = [&] { return saved; };
  actions.setFontSize = [&](int size) { set.push_back(size); };
  const Menu view = viewMenu(MenuState{}, actions);
  auto run = [&](const std::string& title) {
    for (const auto& item : view.items)
      if (item.title == title) item.action();
  };
  // The setter only records and never writes back to saved. The three results are therefore 24 + 1
  // held at 24, 5 - 1 raised to 8, and the default 12.
  run("Increase Font Size");
  saved = 5;  // read when chosen, not when the menu was built
  run("Decrease Font Size");
  run("Reset Font Size");
  EXPECT_EQ(set, (std::vector<int>{24, 8, 12}));
}

TEST(ApplicationMenusTest, TabLabelsNameTheFocusedPanesDirectory) {
  struct Case {
    std::optional<std::string> directory;
    std::string expected;
  };
  // An absent and an empty directory both fall back to the shell name. The home directory matches
  // with or without its trailing slash, but /home/adam must not match merely because it begins
  // with /home/ada.
  for (const auto& c : std::vector<Case>{{std::nullopt, "3  zsh"},
                                         {"", "3  zsh"},
                                         {"/home/ada", "3  ~"},
                                         {"/home/ada/", "3  ~"},
                                         {"/", "3  /"},
                                         {"/home/ada/src/korvex", "3  korvex"},
                                         {"/home/adam", "3  adam"}}) {
    EXPECT_EQ(tabLabel(3, MenuTab{c.directory, false}, "/home/ada"), c.expected);
  }
}

}  // namespace
}  // namespace korvex
