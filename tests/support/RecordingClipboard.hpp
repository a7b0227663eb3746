#pragma once
// A clipboard that keeps every text it was given, for models handed one.

#include <string>
#include <vector>

#include "Platform/Clipboard.hpp"

namespace korvex::testing {

class RecordingClipboard final : public Clipboard {
 public:
  void setText(std::string_view text) override { texts.emplace_back(text); }
  std::optional<std::string> text() const override {
    return texts.empty() ? std::nullopt : std::optional(texts.back());
  }
  std::vector<std::string> texts;
};

}  // namespace korvex::testing
