#pragma once
// The routine package-manager and build forms ("npm install", "cargo test",
// "make build") that the agent may run without asking when the user trusts
// build dependencies. Recognises the form only; the caller decides.

#include <string_view>

#include "KorvexSafety/Lexicon/StringSet.hpp"

#include <map>
#include <string>

namespace korvex::BuildDepsAutoRun {

const std::map<std::string, StringSet, std::less<>>& exactSubcommands();
const StringSet& nodePackageManagers();

bool isSafeAutoRunForm(std::string_view line);

}  // namespace korvex::BuildDepsAutoRun
