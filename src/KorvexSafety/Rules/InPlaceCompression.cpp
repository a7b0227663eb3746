// Compressors that replace each file they are given with its compressed
// copy: over a folder tree or a glob of the user's files, every file there is
// replaced at once.

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

bool hasLong(const Words& args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return a == n; });
  });
}

}  // namespace

RiskAssessment compressionInPlace(const std::string& cmd, const Words& args, bool privileged) {
  // Those that replace their input unless told to keep it, and those that
  // keep it unless told to remove it.
  static const StringSet replacing{"gzip", "bzip2", "xz", "lzma", "compress", "pigz", "pbzip2", "lzip", "plzip"};
  static const StringSet keeping{"zstd", "lz4", "brotli", "pzstd"};
  const bool replaces = replacing.contains(cmd) || (keeping.contains(cmd) && hasLong(args, {"--rm"}));
  if (!replaces) return RiskAssessment::safe;
  // Keeping, printing, testing and listing forms leave the files as they are.
  for (char letter : {'k', 'c', 't', 'l', 'h', 'V'}) {
    if (hasShortLetter(args, letter)) return RiskAssessment::safe;
  }
  if (hasLong(args, {"--keep", "--stdout", "--to-stdout", "--test", "--list", "--help", "--version"})) {
    return RiskAssessment::safe;
  }
  const bool recursive = hasShortLetter(args, 'r') || hasLong(args, {"--recursive"});
  const auto home = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome("~"));
  for (const auto& raw : operandsOf(args)) {
    const auto t = SecurityValidator::cleanTarget(raw);
    if (t.empty() || !(t[0] == '/' || t[0] == '~' || t[0] == '$')) continue;
    const auto path = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome(t));
    const bool many = recursive || SecurityValidator::hasGlob(t);
    const bool users = path == home || text::startsWith(path, home + "/") || text::startsWith(path, "/home/");
    const auto kind = ProtectedTargets::classify(t);
    const bool wide = kind != ProtectedTargets::Kind::ordinary;
    if (many && (users || wide)) {
      return lastingWith(Tier::destructive,
                         "Replaces every file in " + t + " with a compressed copy (" + cmd +
                             ") — programs that use them stop working until each is unpacked.",
                         privilegeNote(privileged));
    }
  }
  return RiskAssessment::safe;
}

}  // namespace korvex::class_rules
