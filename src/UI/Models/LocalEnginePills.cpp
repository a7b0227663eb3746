/*
 * Builds the status strip's three engine pills and redraws them from a presentation value. The
 * constructor wires clicks to the public hooks and runs a first sync() with default values, which
 * hides all three. Later sync() calls set visibility, text, colour and enabled state from the
 * value passed in; the one thing remembered between calls is the last logged summary.
 */
#include "UI/Models/LocalEnginePills.hpp"

#include <QToolButton>

#include "Platform/Log.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Window/StatusStrip.hpp"

namespace korvex {

LocalEnginePills::LocalEnginePills(QWidget* parent) : QObject(parent) {
  const QColor orange = ViewStyle::warning(parent->palette());
  bootstrap_ = StatusStrip::makePill(parent, orange, "exclamationmark.triangle.fill", {}, {});
  setup_ = StatusStrip::makePill(parent, orange, "desktopcomputer", {}, {});
  update_ = StatusStrip::makePill(parent, orange, "arrow.triangle.2.circlepath", "Ollama update",
                                  "Your Ollama is older than Korvex needs. Click for update options.");
  // `hook` is a pointer to a member, so the function is looked up at the time of the click. A hook
  // assigned after construction therefore works, and an empty one makes the click do nothing.
  auto route = [this](QToolButton* button, std::function<void()> LocalEnginePills::*hook) {
    connect(button, &QToolButton::clicked, this, [this, hook] {
      if (this->*hook) (this->*hook)();
    });
  };
  route(bootstrap_, &LocalEnginePills::onBootstrap);
  route(setup_, &LocalEnginePills::onSetupNudge);
  route(update_, &LocalEnginePills::onUpdateNudge);
  sync({});
}

void LocalEnginePills::sync(const LocalEnginePresentation& p) {
  const QPalette& palette = bootstrap_->palette();
  const BootstrapPillState state = p.bootstrapPillState();
  bootstrap_->setVisible(!state.hidden());
  // A hidden state has no label, so the invisible pill simply keeps its last style.
  if (const auto label = state.label()) {
    const bool failed = std::holds_alternative<BootstrapPillState::Failed>(state.value);
    StatusStrip::stylePill(bootstrap_, failed ? ViewStyle::warning(palette) : palette.color(QPalette::Highlight),
                           failed ? "exclamationmark.triangle.fill" : "arrow.down.circle",
                           QString::fromStdString(*label),
                           failed ? "Setting up local AI didn't finish. Click to see the cause and retry."
                                  : "Local AI is downloading in the background. Click for details.");
  }
  // Logged as it changes, so a person (and the end-to-end test) can follow it.
  const std::string shown = (state.label() ? "bootstrap pill \u201c" + *state.label() + "\u201d, " : std::string()) +
                            (p.setupNudgeShown() ? "set-up nudge \u201c" +
                                                       SetupNudgePresentation::label(p.aiSetupIncomplete) + "\u201d, "
                                                 : std::string()) +
                            (p.updateNudgeShown() ? "update nudge, " : std::string());
  // shownLog_ starts as "none" while an empty summary is "", so the constructor's first sync()
  // already differs and logs "engine pills: none". After that, repeated calls with the same pills
  // log nothing.
  if (shown != shownLog_) {
    shownLog_ = shown;
    // Each part of the summary ends in a comma and a space; dropping two characters removes the
    // last pair.
    Log("LocalEnginePills")
        .info("engine pills: " + (shown.empty() ? std::string("none") : shown.substr(0, shown.size() - 2)));
  }
  // Enabled is separate from visible: a pill can show its message while its click has nowhere to
  // lead. The update nudge has no such flag.
  bootstrap_->setEnabled(p.onboardingPresented);
  setup_->setEnabled(p.aiSetupPresented);
  setup_->setVisible(p.setupNudgeShown());
  StatusStrip::stylePill(setup_, ViewStyle::warning(palette), "desktopcomputer",
                         QString::fromStdString(SetupNudgePresentation::label(p.aiSetupIncomplete)),
                         QString::fromStdString(SetupNudgePresentation::help(p.aiSetupIncomplete,
                                                                             p.localEngineMissing(), p.aiSetupRoute)));
  update_->setVisible(p.updateNudgeShown());
}

}  // namespace korvex
