#pragma once
// The clipboard layer's one implementation: the application's QClipboard
// (its CLIPBOARD selection, not the primary one). Needs a running
// QGuiApplication; main thread only.

#include "Platform/Clipboard.hpp"

namespace korvex {

class QtClipboard final : public Clipboard {
 public:
  static QtClipboard& shared();
  void setText(std::string_view text) override;
  std::optional<std::string> text() const override;
};

}  // namespace korvex
