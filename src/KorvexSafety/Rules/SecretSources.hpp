#pragma once
// Where a secret comes from besides a file: the keyrings, password managers
// and cloud tools that print a stored secret, and the variables that hold a
// token. And the programs that send their operands to another host.

#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"

namespace korvex::secret_sources {

// The command prints a stored secret: "pass show x", "secret-tool lookup …",
// "gh auth token", "aws configure export-credentials", "gpg --export-secret-keys".
bool printsStoredSecret(const SecurityValidator::EffectiveCommand& e);

// The text expands a variable that holds a token, a password or a key
// ("$GITHUB_TOKEN", "${AWS_SECRET_ACCESS_KEY}").
bool expandsSecretVariable(std::string_view text);

// A program that copies its operands to another host (rclone, s3cmd, mail,
// wormhole, "gh gist create", "aws s3 cp", "kubectl cp"), given a secret.
bool uploadsSecret(const SecurityValidator::EffectiveCommand& e);

}  // namespace korvex::secret_sources
