#pragma once
// One status line under the input line.

#include <string>

#include "Platform/Uuid.hpp"
#include "Security/NoticeKind.hpp"

namespace korvex {

struct InputNotice {
  enum class Action { none, setUpAI };
  Uuid id;
  NoticeKind kind = NoticeKind::info;
  std::string text;
  Action action = Action::none;
  bool transient = false;
  friend bool operator==(const InputNotice&, const InputNotice&) = default;
};

}  // namespace korvex
