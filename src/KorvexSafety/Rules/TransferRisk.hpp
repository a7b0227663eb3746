#pragma once
// The risk of one scp or rsync command: a secret pushed to a server, a
// destination tree wiped by --delete, sources removed after the copy, files
// overwritten on a remote host, whole trees moved.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"

namespace korvex::TransferRisk {

const StringSet& scpValueFlags();
const StringSet& rsyncShortValueFlags();
const StringSet& rsyncSeparateValueLongFlags();

struct Endpoints {
  std::vector<std::string> sources;
  std::optional<std::string> destination;
  bool operator==(const Endpoints&) const = default;
};

RiskAssessment assess(std::string_view verb, const std::vector<std::string>& args, bool privileged);

Endpoints endpoints(std::string_view verb, const std::vector<std::string>& args);
bool isRemoteEndpoint(std::string_view operand);
std::optional<std::string> hostOf(std::string_view operand);
bool isRecursive(std::string_view verb, const std::vector<std::string>& args);

}  // namespace korvex::TransferRisk
