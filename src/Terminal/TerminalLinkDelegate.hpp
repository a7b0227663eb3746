#pragma once
// The link gate in the terminal view's delegate slot: every link the engine
// would open is classified by the link policy and handed to the pane, never
// opened here; every other event goes on unchanged to the view's own
// handling. The view owns the gate, so the target outlives it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Security/LinkPolicy.hpp"
#include "Terminal/TerminalViewDelegate.hpp"

namespace korvex {

class TerminalLinkDelegate final : public TerminalViewDelegate {
 public:
  using LinkHandler = std::function<void(const std::string& link, const LinkPolicy::Verdict& verdict)>;

  TerminalLinkDelegate(TerminalViewDelegate& forwardingTarget, LinkHandler onLink)
      : target_(&forwardingTarget), onLink_(std::move(onLink)) {}

  void sizeChanged(TerminalView& source, int cols, int rows) override { target_->sizeChanged(source, cols, rows); }
  void setTerminalTitle(TerminalView& source, const std::string& title) override {
    target_->setTerminalTitle(source, title);
  }
  void hostCurrentDirectoryUpdate(TerminalView& source, const std::optional<std::string>& directory) override {
    target_->hostCurrentDirectoryUpdate(source, directory);
  }
  void send(TerminalView& source, std::string_view bytes) override { target_->send(source, bytes); }
  void scrolled(TerminalView& source, double position) override { target_->scrolled(source, position); }
  // The parameters (a hyperlink's id) play no part in the verdict.
  void requestOpenLink(TerminalView&, const std::string& link, const std::map<std::string, std::string>&) override {
    const LinkPolicy::Verdict verdict = LinkPolicy::classify(link);
    if (onLink_) onLink_(link, verdict);
  }
  void bell(TerminalView& source) override { target_->bell(source); }
  void clipboardCopy(TerminalView& source, std::string_view bytes) override { target_->clipboardCopy(source, bytes); }
  void inlineContent(TerminalView& source, std::string_view bytes) override { target_->inlineContent(source, bytes); }
  void rangeChanged(TerminalView& source, int startRow, int endRow) override {
    target_->rangeChanged(source, startRow, endRow);
  }

 private:
  TerminalViewDelegate* target_;
  LinkHandler onLink_;
};

}  // namespace korvex
