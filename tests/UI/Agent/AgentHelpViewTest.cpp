/*
 * Checks the help text first as catalog data and its conversion to HTML, then as labels in a shown
 * view.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/Agent/AgentHelpView.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

TEST(AgentHelpViewTest, SixSectionsWithTheirBoldSpansAndNoMarkupOfTheirOwn) {
  const auto& sections = AgentHelpCatalog::sections();
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[0].title, "One input, you're in control");
  EXPECT_EQ(sections[5].title, "Good to know");
  // Brackets and the ampersand become entities while the asterisks become real bold tags, so
  // placeholders stay readable as text.
  EXPECT_EQ(AgentHelpCatalog::bodyHTML("**/fix <your answer>** & more"), "<b>/fix &lt;your answer&gt;</b> &amp; more");
  EXPECT_EQ(AgentHelpCatalog::bodyHTML("a\n\nb"), "a<br><br>b");

  testing::widgetApp();
  AgentHelpView view;
  view.show();
  int headings = 0;
  // The match is exact, so the labels must hold upper-case text.
  for (QLabel* l : view.findChildren<QLabel*>())
    if (l->text() == "THE AUTOPILOT PANEL" || l->text() == "STAYING IN CONTROL") ++headings;
  EXPECT_EQ(headings, 2);
  EXPECT_TRUE(testing::savePicture(view, "agent-help"));
}

}  // namespace
}  // namespace korvex
