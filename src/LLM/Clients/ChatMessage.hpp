#pragma once
// One message of a chat request. The providers create only the roles
// "system", "user" and "assistant".

#include <string>

namespace korvex {

struct ChatMessage {
  std::string role;
  std::string content;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

}  // namespace korvex
