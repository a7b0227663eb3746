#pragma once
// A short built-in guide to the input line, the quick AI helpers, the agent,
// the Autopilot panel and the safety controls: a fixed catalog compiled in,
// shown as a sheet from Help ▸ Using the Agent….

#include <QDialog>

#include <string>
#include <vector>

class QLabel;

namespace korvex {

struct AgentHelpSection {
  std::string title;  // also its identity
  std::string body;   // inline Markdown: **bold**, paragraphs split by an empty line
  friend bool operator==(const AgentHelpSection&, const AgentHelpSection&) = default;
};

namespace AgentHelpCatalog {
const std::vector<AgentHelpSection>& sections();
// The body as rich text: escaped, with its bold spans marked.
std::string bodyHTML(const std::string& body);
}  // namespace AgentHelpCatalog

class AgentHelpView : public QDialog {
 public:
  explicit AgentHelpView(QWidget* parent = nullptr);
};

}  // namespace korvex
