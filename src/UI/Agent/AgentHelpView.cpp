/*
 * Supplies the help text and the dialog that shows it. The text is a list of titled sections whose
 * bodies carry light markup: double asterisks around bold words and newlines for breaks. The
 * dialog's constructor walks that list in order, turns each body into HTML through bodyHTML, and
 * stacks a heading and a wrapped label per section inside a scroll area. Fonts and the heading
 * colour are picked once, while the dialog is being built.
 */
#include "UI/Agent/AgentHelpView.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

const std::vector<AgentHelpSection>& AgentHelpCatalog::sections() {
  // The list is built on the first call and lives until the program ends, so callers may keep the
  // returned reference. Figures quoted in the bodies, such as the 15 steps or the 3 failures, are
  // plain words tied to no constant, so a change in behaviour needs a matching edit here.
  static const std::vector<AgentHelpSection> list{
      {"One input, you're in control",
       "Type a shell command and it runs. Type plain English and Korvex streams back an **editable** command with a "
       "risk badge — whatever sits in the bar when you press **Return** is exactly what runs. **Return** runs, "
       "**Esc** discards. A leading **space** forces a literal command; a leading **?** or **:**, or a trailing "
       "**?**, forces an AI translation."},
      {"Quick AI helpers",
       "**/fix** reads the last command's failure (plus your repo, branch, language) and proposes a correction shown "
       "struck-old vs green-new — it only runs when you press Return. If the AI asks you something, reply with "
       "**/fix <your answer>**. **/explain** gives a read-only, plain-English explanation of the last command and "
       "output — it never runs anything."},
      {"The agent",
       "**/agent <task>** — manual step-through. The AI proposes each command with its risk badge; it runs only when "
       "you press Return. Works on any shell.\n\n**/auto <task>** — Autopilot. It runs on its own, but only "
       "auto-executes provably-safe steps that stay inside your project folder (reading and listing files, read-only "
       "git, and similar inert steps). Anything that could delete data, reach the network, run a build or script, or "
       "act outside the folder pauses for your one-tap approval. **/auto** needs an integrated zsh/bash shell; "
       "without one it points you to /agent."},
      {"The Autopilot panel",
       "On a paused step: **Approve** (Return) · **Edit** · **Skip** · **Stop**. A step counter shows **n / 15**. "
       "The **Trust this session** toggle lets your project's build and dependency commands (npm install, cargo "
       "build, make…) auto-run for the rest of this run — only exact, safe build forms, never an arbitrary command, "
       "and your Safety Profile still applies. A run ends three ways: the AI reports it's done (green summary), it "
       "hits the **15-step ceiling**, or you press **Stop**. After **3 failures in a row** it pauses and offers a "
       "fix."},
      {"Staying in control",
       "**Risk badges** — green safe runs; amber caution runs; red destructive runs on Return; the red "
       "**Irreversible** tier is the only one that always stops for an explicit confirmation first. Click any badge "
       "for the reason, a safer alternative, and a rollback command.\n\n**Safety Profiles** (AI menu) only ever "
       "tighten the gate, never loosen it: **Personal** (default, never hard-blocks) → **Work** (confirm "
       "destructive) → **Production** (confirm caution and destructive, block Irreversible) → **Locked Down** "
       "(confirm anything above safe, block destructive and up). They apply to agent steps too — so on Production an "
       "Irreversible step is blocked, and on Locked Down anything destructive is blocked outright, even in "
       "Autopilot.\n\n**Direct terminal typing** — click inside a pane's terminal to type raw on the shell line; the "
       "AI gate steps aside (an \"AI gate off\" indicator shows). It returns to the AI bar when you click the bar, "
       "get a proposal, or after 15s idle. Doing this during an agent run pauses the agent; returning focus to the "
       "AI bar resumes it.\n\n**Dry Run** (Settings) runs nothing — every command shows \"🔎 Dry run — not "
       "executed\". It's a per-session Settings toggle, not a slash command."},
      {"Good to know",
       "Switching AI providers mid-run pauses the agent (\"Provider changed — run paused. Re-confirm to continue.\") "
       "so the next step doesn't silently hit a different model."},
  };
  return list;
}

// Makes one pass over the escaped text and flips between the opening and closing bold tag at each
// pair of asterisks; a lone asterisk is copied as it stands. The characters looked for are ASCII,
// so the bytes of multi-byte UTF-8 symbols, such as the arrows in the catalog, pass through
// unchanged.
std::string AgentHelpCatalog::bodyHTML(const std::string& body) {
  // Escaping has to come first. Placeholders in angle brackets would otherwise be parsed as tags,
  // and escaping at the end would turn the tags added below into visible text.
  const std::string escaped = QString::fromStdString(body).toHtmlEscaped().toStdString();
  std::string out;
  bool bold = false;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped.compare(i, 2, "**") == 0) {
      out += bold ? "</b>" : "<b>";
      bold = !bold;
      // Steps over the second asterisk: for a pair at 0 and 1, i becomes 1 here and 2 through the
      // loop.
      ++i;
    } else if (escaped[i] == '\n') {
      // Rich text treats a raw newline as a space, so the empty line between two paragraphs has to
      // become two breaks.
      out += "<br>";
    } else {
      out += escaped[i];
    }
  }
  // An odd number of markers leaves bold open; closing it here keeps the HTML balanced.
  if (bold) out += "</b>";
  return out;
}

AgentHelpView::AgentHelpView(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Using the Agent");
  setAccessibleName("Using the Agent");
  setFixedSize(520, 640);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 12, 16, 12);
  auto* title = new QLabel("Using the Agent", this);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  header->addWidget(title);
  header->addStretch(1);
  auto* done = new QPushButton("Done", this);
  done->setAccessibleName("Done");
  // Escape goes through the button, so it closes the dialog with accept, just as a click does.
  done->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  header->addWidget(done);
  stack->addLayout(header);
  stack->addWidget(ViewStyle::separatorLine(this));
  auto* scroll = new QScrollArea(this);
  // Lets the content follow the viewport's width, which makes the bodies wrap instead of running
  // off sideways.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(20);
  for (const auto& section : AgentHelpCatalog::sections()) {
    auto* block = new QVBoxLayout();
    block->setSpacing(6);
    auto* heading = new QLabel(QString::fromStdString(section.title).toUpper(), content);
    heading->setTextFormat(Qt::PlainText);
    QFont caption = ViewStyle::captionFont();
    caption.setBold(true);
    heading->setFont(caption);
    ViewStyle::setTextColour(heading, ViewStyle::secondaryText(palette()));
    // The accessible name keeps the title's own case, since only the visible heading is in
    // capitals.
    heading->setAccessibleName(QString::fromStdString(section.title));
    block->addWidget(heading);
    auto* body = new QLabel(
        ViewStyle::withTableSymbols(QString::fromStdString(AgentHelpCatalog::bodyHTML(section.body))), content);
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    block->addWidget(body);
    column->addLayout(block);
  }
  // Takes up spare height, so the sections stay packed at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  stack->addWidget(scroll, 1);
}

}  // namespace korvex
