#pragma once
// The environment and arguments of every outside tool that reaches a model
// or a credential (the two coding-assistant tools, the AWS tool): other
// services' keys are removed, the search path is rebuilt from the folders
// such tools install to, and control characters never reach an argument.

#include <map>
#include <string>
#include <vector>

namespace korvex::CLIEnvironment {

using Environment = std::map<std::string, std::string>;

// With `stripCloudCreds` the AWS_, AZURE_, GOOGLE_, GCP_ and GCLOUD_
// variables go too.
Environment clean(const Environment& env, bool stripCloudCreds, const std::string& fallbackHome);
// U+0000–U+0008, U+000B–U+001F and U+007F removed; tab and line feed stay.
std::string stripControlChars(const std::string& text);

Environment current();
std::vector<std::string> toLines(const Environment& env);

}  // namespace korvex::CLIEnvironment
