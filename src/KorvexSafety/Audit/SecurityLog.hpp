#pragma once
// The application-wide list of the latest gate decisions, for the security-log
// window. Every record, and the exit code of every entry still listed, also
// goes to the audit store when one is attached, so the history outlives the
// list. Confined to the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

class AuditLogStore;

class SecurityLog final {
 public:
  enum class Decision { ran, confirmed, blocked, dryRun, declined };
  // "Ran", "Confirmed & ran", "Blocked", "Dry run — not executed", "Declined by user".
  static std::string_view text(Decision decision);
  static std::optional<Decision> decisionFromText(std::string_view text);

  struct Entry {
    Uuid id;
    std::chrono::system_clock::time_point date;
    std::string command;
    RiskAssessment::Tier tier = RiskAssessment::Tier::safe;
    bool aiAuthored = false;
    Decision decision = Decision::ran;
    std::optional<Uuid> sessionID;
    std::optional<std::int32_t> exitCode;

    // Keys in order; sessionID and exitCode only when present; the date as
    // milliseconds since 1970. fromJson throws json::JsonError.
    nlohmann::ordered_json toJson() const;
    static Entry fromJson(const nlohmann::json& value);

    bool operator==(const Entry&) const = default;
  };

  static constexpr std::size_t maxEntries = 250;

  SecurityLog() = default;

  // Oldest first, newest last.
  const std::vector<Entry>& entries() const { return entries_; }

  const std::shared_ptr<AuditLogStore>& store() const { return store_; }
  void setStore(std::shared_ptr<AuditLogStore> store) { store_ = std::move(store); }

  // Called after every change of `entries`.
  void setOnChange(std::function<void()> observer) { onChange_ = std::move(observer); }

  Uuid record(std::string command, RiskAssessment::Tier tier, bool aiAuthored, Decision decision,
              std::optional<Uuid> sessionID);
  // Ignored for an id no longer listed: the entry was pushed out or cleared.
  void recordExit(const Uuid& id, std::int32_t exitCode);
  // Empties the list; the audit file keeps every line.
  void clear();

 private:
  void changed() {
    if (onChange_) onChange_();
  }

  std::vector<Entry> entries_;
  std::shared_ptr<AuditLogStore> store_;
  std::function<void()> onChange_;
};

}  // namespace korvex
