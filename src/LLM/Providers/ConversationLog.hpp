#pragma once
// A provider's conversation, oldest message first, with the sum of the
// messages' token estimates, under its own lock. It only grows until the
// provider resets it; the lock is held inside each operation and never
// across a request. A request's question and its answer enter together, as
// one exchange, when the answer is in: requests running at once never carry
// each other's unanswered questions, and the roles always alternate.

#include <mutex>
#include <string_view>
#include <vector>

#include "Platform/Text.hpp"

namespace korvex {

// Characters (grapheme clusters) divided by 4, remainder dropped, at least 1.
inline int conversationTokenEstimate(std::string_view text) {
  const std::size_t estimate = text::graphemeCount(text) / 4;
  return estimate < 1 ? 1 : (estimate > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(estimate));
}

template <class Message>
class ConversationLog {
 public:
  // Nothing happens for a message whose text is blank.
  void append(Message message, int tokens) {
    if (text::trimWhitespaceAndNewlines(message.content).empty()) return;
    std::lock_guard lock(lock_);
    messages_.push_back(std::move(message));
    tokenCount_ += tokens;
  }
  // Adds the message (blank or not) and answers the whole list with it.
  std::vector<Message> appending(Message message, int tokens) {
    std::lock_guard lock(lock_);
    messages_.push_back(std::move(message));
    tokenCount_ += tokens;
    return messages_;
  }
  // A question and its answer, added together; nothing when the answer is
  // blank, so that no question is left without its answer.
  void appendExchange(Message question, int questionTokens, Message answer, int answerTokens) {
    if (text::trimWhitespaceAndNewlines(answer.content).empty()) return;
    std::lock_guard lock(lock_);
    messages_.push_back(std::move(question));
    messages_.push_back(std::move(answer));
    tokenCount_ += static_cast<long long>(questionTokens) + answerTokens;
  }
  // The list with the message added; the log is not changed.
  std::vector<Message> snapshot(Message adding) const {
    std::lock_guard lock(lock_);
    std::vector<Message> copy = messages_;
    copy.push_back(std::move(adding));
    return copy;
  }
  void reset(std::vector<Message> messages, long long tokens) {
    std::lock_guard lock(lock_);
    messages_ = std::move(messages);
    tokenCount_ = tokens;
  }
  long long currentTokenCount() const {
    std::lock_guard lock(lock_);
    return tokenCount_;
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(lock_);
    return messages_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Message> messages_;
  long long tokenCount_ = 0;
};

}  // namespace korvex
