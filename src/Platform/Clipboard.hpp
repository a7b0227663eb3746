#pragma once
// The desktop clipboard as the models see it: plain text in, plain text out.
// The program hands in the one Qt implementation (App/QtClipboard); tests hand
// in their own or the real one on Qt's offscreen platform.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Clears the clipboard, then holds `text` (UTF-8) as its only content.
  virtual void setText(std::string_view text) = 0;
  virtual std::optional<std::string> text() const = 0;
};

}  // namespace korvex
