#pragma once
// Why an import of a policy pack was refused; each case has one sentence for
// the user. Thrown by PolicyPack::parse.

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace korvex {

class PolicyPackImportError : public std::exception {
 public:
  struct TooLarge {
    std::int64_t bytes = 0;
    std::int64_t limit = 0;
    bool operator==(const TooLarge&) const = default;
  };
  struct UnsupportedSchemaVersion {
    std::int64_t version = 0;
    bool operator==(const UnsupportedSchemaVersion&) const = default;
  };
  struct TooManyRules {
    std::int64_t count = 0;
    std::int64_t limit = 0;
    bool operator==(const TooManyRules&) const = default;
  };
  struct TooManyHostProfiles {
    std::int64_t count = 0;
    std::int64_t limit = 0;
    bool operator==(const TooManyHostProfiles&) const = default;
  };
  struct FieldTooLong {
    std::string field;
    std::int64_t limit = 0;
    bool operator==(const FieldTooLong&) const = default;
  };
  struct MalformedElement {
    std::string field;
    bool operator==(const MalformedElement&) const = default;
  };
  struct NotJSON {
    bool operator==(const NotJSON&) const = default;
  };
  struct EmptyName {
    bool operator==(const EmptyName&) const = default;
  };
  using Reason = std::variant<TooLarge, UnsupportedSchemaVersion, TooManyRules, TooManyHostProfiles, FieldTooLong,
                              MalformedElement, NotJSON, EmptyName>;

  explicit PolicyPackImportError(Reason reason);

  // Maps a structural decoding failure at `codingPath` (keys and array
  // positions from the top, joined with "/") to a malformed element: the first
  // "rules" or "hostProfiles" key names it, anything else is "pack".
  static PolicyPackImportError from(const std::string& codingPath);

  const Reason& reason() const { return reason_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const PolicyPackImportError& other) const { return reason_ == other.reason_; }

 private:
  Reason reason_;
  std::string message_;
};

}  // namespace korvex
