#pragma once
// What one click on a terminal link causes, decided from the raw link and its
// verdict alone: a web address waiting for confirmation, a file to show in
// the file manager, a notice under the input line and a security-log entry.
// Pure, so every text can be checked without a window.

#include <optional>
#include <string>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "Security/LinkPolicy.hpp"
#include "Security/NoticeKind.hpp"

namespace korvex::LinkActivationPlan {

struct Notice {
  NoticeKind kind = NoticeKind::info;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

struct LogEntry {
  std::string text;
  SecurityLog::Decision decision = SecurityLog::Decision::ran;
  RiskAssessment::Tier tier = RiskAssessment::Tier::safe;
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

struct Effects {
  std::optional<LinkPolicy::OpenPlan> confirm;
  std::optional<std::string> revealPath;
  std::optional<Notice> notice;
  std::optional<LogEntry> log;
  friend bool operator==(const Effects&, const Effects&) = default;
};

Effects effects(std::string_view raw, const LinkPolicy::Verdict& verdict);
// Replaces the effects of a reveal when nothing is at the path.
Effects missingFile(std::string_view path);
// Recorded when the user confirms opening a web address.
LogEntry log(const LinkPolicy::OpenPlan& plan);

// The two texts of a block: the reason that completes "Blocked a link — ",
// and the short code inside the log text's parentheses.
std::string reason(const LinkPolicy::Block& block);
std::string code(const LinkPolicy::Block& block);

}  // namespace korvex::LinkActivationPlan
