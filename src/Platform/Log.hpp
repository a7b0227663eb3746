#pragma once
// The program's log: subsystem "com.holbrin.korvex", one category per
// component, one line per message on standard error (which the journal keeps
// when the desktop session runs us). Never log secrets: callers redact.

#include <string>
#include <string_view>

namespace korvex {

class Log {
 public:
  enum class Level { debug, info, warning, error };
  static constexpr const char* kSubsystem = "com.holbrin.korvex";

  explicit Log(std::string category) : category_(std::move(category)) {}

  void debug(std::string_view message) const { write(Level::debug, message); }
  void info(std::string_view message) const { write(Level::info, message); }
  void warning(std::string_view message) const { write(Level::warning, message); }
  void error(std::string_view message) const { write(Level::error, message); }
  void write(Level level, std::string_view message) const;

  const std::string& category() const { return category_; }
  // Messages below this level are dropped; debug only when KORVEX_DEBUG is set.
  static Level threshold();

  // The line as written, without the trailing newline.
  static std::string format(Level level, std::string_view category, std::string_view message);

 private:
  std::string category_;
};

}  // namespace korvex
