#pragma once
// The desktop clipboard behind a small interface, so that views that copy
// can be tested without the desktop's and the desktop's is written one way.

#include <string>

namespace korvex {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces whatever the clipboard held with plain text.
  virtual void writeText(const std::string& text) = 0;
  virtual std::string readText() const = 0;

  // The application's clipboard (Qt's); needs a running QGuiApplication.
  static Clipboard& system();
};

}  // namespace korvex
