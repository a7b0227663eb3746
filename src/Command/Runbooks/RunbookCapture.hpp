#pragma once
// Drafts of runbooks from commands the user already ran: recent commands,
// or a failed command with the command that fixed it. A draft holds no
// secret: every command passes the redactor before it is stored or shown.

#include <optional>
#include <string>
#include <vector>

#include "Command/Runbooks/Runbook.hpp"

namespace korvex::RunbookCapture {

// First words that mark a command as not worth keeping.
bool isNoise(std::string_view firstWord);
// Oldest first in and out.
std::vector<std::string> denoise(const std::vector<std::string>& commands);
Runbook draft(const std::vector<std::string>& commands, const std::string& defaultName);
Runbook draft(const std::optional<std::string>& failed, const std::string& fixed);

}  // namespace korvex::RunbookCapture
