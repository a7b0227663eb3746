/*
 * Checks the built-in terminal themes in three ways: which theme a name finds, which colours the
 * themes hold, and when a theme yields a palette to install. The accessors return references to
 * lasting objects, so the lookup test compares addresses, while the colour tests compare values.
 * The last test edits a copy, which leaves the shared themes as they were.
 */
#include "Terminal/TerminalTheme.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using RGB = TerminalTheme::RGB;

TEST(TerminalTheme, LookUpByExactName) {
  struct Case {
    std::string name;
    const TerminalTheme* theme;
  };
  // Lookup neither trims nor folds case: "light", and "Ocean " with its trailing space, both fall
  // back to the dark theme.
  const std::vector<Case> cases = {
      {"Dark", &TerminalTheme::dark()},
      {"Light", &TerminalTheme::light()},
      {"Ocean", &TerminalTheme::ocean()},
      {"Solarized Dark", &TerminalTheme::solarizedDark()},
      {"Solarized Light", &TerminalTheme::solarizedLight()},
      {"", &TerminalTheme::dark()},
      {"light", &TerminalTheme::dark()},
      {"solarized light", &TerminalTheme::dark()},
      {"Ocean ", &TerminalTheme::dark()},
  };
  for (const auto& c : cases) EXPECT_EQ(&TerminalTheme::named(c.name), c.theme) << "\"" << c.name << "\"";
}

TEST(TerminalTheme, BuiltInColours) {
  const auto& solarizedLight = TerminalTheme::named("Solarized Light");
  EXPECT_EQ(solarizedLight.name, "Solarized Light");
  EXPECT_EQ(solarizedLight.foreground, (RGB{101, 123, 131}));
  EXPECT_EQ(solarizedLight.background, (RGB{253, 246, 227}));
  EXPECT_EQ(solarizedLight.selection, (RGB{184, 212, 232}));
  EXPECT_EQ(solarizedLight.ansi[1], (RGB{220, 50, 47}));

  const auto& dark = TerminalTheme::dark();
  EXPECT_EQ(dark.foreground, (RGB{214, 214, 214}));
  EXPECT_EQ(dark.background, (RGB{30, 30, 30}));
  EXPECT_EQ(dark.ansi.front(), (RGB{28, 28, 28}));
  EXPECT_EQ(dark.ansi.back(), (RGB{238, 238, 236}));
  EXPECT_EQ(TerminalTheme::ocean().background, (RGB{15, 27, 42}));

  for (const auto* theme : {&TerminalTheme::dark(), &TerminalTheme::light(), &TerminalTheme::ocean(),
                            &TerminalTheme::solarizedDark(), &TerminalTheme::solarizedLight()}) {
    EXPECT_EQ(theme->ansi.size(), 16u) << theme->name;
  }
  // Two palettes, shared.
  EXPECT_EQ(TerminalTheme::light().ansi, dark.ansi);
  EXPECT_EQ(TerminalTheme::ocean().ansi, dark.ansi);
  EXPECT_EQ(TerminalTheme::solarizedDark().ansi, solarizedLight.ansi);
  // Without this, the equalities above would also hold if all five themes had one palette.
  EXPECT_NE(solarizedLight.ansi, dark.ansi);
  // Solarized's upper half holds its base tones.
  EXPECT_EQ(solarizedLight.ansi[8], TerminalTheme::solarizedDark().background);
  EXPECT_EQ(solarizedLight.ansi[15], solarizedLight.background);
}

TEST(TerminalTheme, OnlyAFullPaletteIsInstalled) {
  TerminalTheme custom = TerminalTheme::dark();
  custom.ansi[3] = {255, 0, 128};
  const auto palette = custom.palette();
  // Stops the test here if there is no palette, before the optional is read.
  ASSERT_TRUE(palette);
  EXPECT_EQ((*palette)[3], (RGB{255, 0, 128}));
  EXPECT_EQ((*palette)[15], (RGB{238, 238, 236}));

  custom.ansi.pop_back();
  EXPECT_EQ(custom.palette(), std::nullopt);
  // One entry too many fails just as 15 did: a list of the wrong length is neither padded nor cut.
  custom.ansi.assign(17, RGB{1, 2, 3});
  EXPECT_EQ(custom.palette(), std::nullopt);
}

}  // namespace
}  // namespace korvex
