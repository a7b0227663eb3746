// Where software comes from: registries, indexes, channels, mirrors,
// repositories, taps and plugin sources added or set, and the checks of
// those servers turned off. Every later install trusts what is set here,
// unseen, so a change is at least destructive; listing, reading and removing
// a source change nothing that runs later.

#include <algorithm>

#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool isOff(std::string_view value) {
  const auto v = text::asciiLowercase(value);
  return v == "false" || v == "0" || v == "no" || v == "off";
}

// A setting that checks a source's server ("strict-ssl", "http.sslVerify"):
// a change only matters when it turns the check off.
bool isServerCheck(std::string_view key) {
  return contains(key, "strict-ssl") || contains(key, "strictssl") || contains(key, "sslverify") ||
         contains(key, "ssl_verify") || contains(key, "verify_ssl") || contains(key, "secure-http");
}

// A setting that names a source: "registry", "@corp:registry",
// "global.index-url", "channels", "mirror.https://rubygems.org",
// "repositories.x", "url.<base>.insteadOf", "https-proxy", "cafile".
bool isSourceKey(std::string_view key) {
  return contains(key, "registry") || contains(key, "index-url") || key == "index" || text::endsWith(key, ".index") ||
         contains(key, "find-links") || contains(key, "trusted-host") || contains(key, "mirror") ||
         contains(key, "channel") || text::startsWith(key, "repo.") || text::startsWith(key, "repositories.") ||
         text::startsWith(key, "pypi.") || contains(key, "proxy") || contains(key, "cafile") || key == "ca" ||
         key == "cert" || text::endsWith(key, ".cert") || contains(key, "disable-tls") ||
         (text::startsWith(key, "url.") &&
          (text::endsWith(key, ".insteadof") || text::endsWith(key, ".pushinsteadof")));
}

// `key` (perhaps "key=value") set to `value`: whether it changes a source.
bool changesSource(std::string key, std::string value) {
  if (const auto eq = key.find('='); eq != std::string::npos) {
    value = key.substr(eq + 1);
    key.resize(eq);
  }
  key = text::asciiLowercase(key);
  if (isServerCheck(key)) return isOff(value);
  return isSourceKey(key);
}

// The words after `from` in `ops`, the key and its value.
bool setsSource(const Words& ops, std::size_t from) {
  if (from >= ops.size()) return false;
  return changesSource(ops[from], from + 1 < ops.size() ? ops[from + 1] : std::string());
}

bool at(const Words& ops, std::size_t i, std::initializer_list<std::string_view> words) {
  return i < ops.size() && std::find(words.begin(), words.end(), ops[i]) != words.end();
}

// The source a command adds or sets, as it is shown in the finding, or
// nothing.
std::optional<std::string> sourceChange(const std::string& cmd, const Words& args) {
  const auto ops = operandsOf(args);
  const auto form = [&](std::size_t words) {
    Words shown{cmd};
    for (std::size_t i = 0; i < words && i < ops.size(); ++i) shown.push_back(ops[i]);
    return text::join(shown, " ");
  };
  if (cmd == "npm" || cmd == "pnpm" || cmd == "yarn" || cmd == "bun") {
    if (at(ops, 0, {"config", "c"}) && at(ops, 1, {"set"}) && setsSource(ops, 2)) return form(3);
    if (cmd == "npm" && at(ops, 0, {"set"}) && setsSource(ops, 1)) return form(2);
    return std::nullopt;
  }
  if (cmd == "pip" || cmd == "pip3" || cmd == "pdm") {
    if (cmd != "pdm" && at(ops, 0, {"config"}) && at(ops, 1, {"set"}) && setsSource(ops, 2)) return form(3);
    if (cmd == "pdm" && at(ops, 0, {"config"}) && ops.size() >= 3 && setsSource(ops, 1)) return form(2);
    return std::nullopt;
  }
  if (cmd == "conda" || cmd == "mamba" || cmd == "micromamba") {
    if (!at(ops, 0, {"config"})) return std::nullopt;
    for (std::size_t k = 0; k + 1 < args.size(); ++k) {
      if ((args[k] == "--add" || args[k] == "--append" || args[k] == "--prepend" || args[k] == "--set") &&
          changesSource(args[k + 1], k + 2 < args.size() ? args[k + 2] : std::string())) {
        return cmd + " config " + args[k] + " " + args[k + 1];
      }
    }
    return std::nullopt;
  }
  if (cmd == "poetry") {
    if (at(ops, 0, {"source"}) && at(ops, 1, {"add"})) return form(2);
    if (at(ops, 0, {"config"}) && ops.size() >= 3 && setsSource(ops, 1)) return form(2);
    return std::nullopt;
  }
  if (cmd == "bundle" || cmd == "composer") {
    if (!at(ops, 0, {"config"})) return std::nullopt;
    const std::size_t key = at(ops, 1, {"set"}) ? 2 : 1;
    if (ops.size() > key + 1 && setsSource(ops, key)) return form(key + 1);
    return std::nullopt;
  }
  if (cmd == "git") {
    // "git config [--global] key value" and "git config set key value".
    if (!at(ops, 0, {"config"})) return std::nullopt;
    if (hasWord(args, {"--get", "--get-all", "--get-regexp", "--list", "-l", "--unset", "--unset-all",
                       "--remove-section", "--rename-section", "-e", "--edit"})) {
      return std::nullopt;
    }
    const std::size_t key = at(ops, 1, {"set"}) ? 2 : 1;
    if (ops.size() > key + 1 && setsSource(ops, key)) return "git config " + ops[key];
    return std::nullopt;
  }
  if (cmd == "helm" && at(ops, 0, {"repo"}) && at(ops, 1, {"add"})) return form(3);
  if (cmd == "gem" && at(ops, 0, {"sources", "source"}) && (hasWord(args, {"--add"}) || hasShortLetter(args, 'a'))) {
    return std::string("gem sources --add");
  }
  if (cmd == "brew" && at(ops, 0, {"tap"}) && ops.size() >= 2 && !text::startsWith(ops[1], "homebrew/")) {
    return form(2);
  }
  if (cmd == "flatpak" &&
      (at(ops, 0, {"remote-add"}) ||
       (at(ops, 0, {"remote-modify"}) && std::any_of(args.begin(), args.end(), [](const std::string& a) {
          return text::startsWith(a, "--url") || a == "--no-gpg-verify";
        })))) {
    return form(1);
  }
  if ((cmd == "dnf" || cmd == "dnf5" || cmd == "yum") && at(ops, 0, {"config-manager"}) &&
      (hasWord(args, {"--add-repo", "--addrepo"}) || at(ops, 1, {"addrepo"}))) {
    return form(1) + " --add-repo";
  }
  if (cmd == "yum-config-manager" && hasWord(args, {"--add-repo"})) return std::string("yum-config-manager --add-repo");
  if ((cmd == "dnf" || cmd == "dnf5" || cmd == "yum") && at(ops, 0, {"copr"}) && at(ops, 1, {"enable"})) return form(2);
  if (cmd == "zypper" && at(ops, 0, {"ar", "addrepo", "as", "addservice"})) return form(1);
  if ((cmd == "rpm" || cmd == "rpmkeys") && hasWord(args, {"--import"})) return cmd + " --import";
  if (cmd == "snap" && at(ops, 0, {"set"}) && at(ops, 1, {"system"}) &&
      std::any_of(ops.begin() + 2, ops.end(), [](const std::string& o) { return changesSource(o, {}); })) {
    return form(2);
  }
  if (cmd == "asdf" && at(ops, 0, {"plugin"}) && at(ops, 1, {"add"}) && ops.size() >= 4) return form(3);
  return std::nullopt;
}

}  // namespace

RiskAssessment sourcesChanged(const std::string& cmd, const Words& args, bool privileged) {
  if (hasWord(args, {"--help", "-h", "--dry-run"})) return RiskAssessment::safe;
  const auto change = sourceChange(cmd, args);
  if (!change) return RiskAssessment::safe;
  return lastingWith(privileged ? Tier::irreversible : Tier::destructive,
                     "Changes where software comes from or how its server is checked (" + *change +
                         ") — every later install trusts it, unseen.",
                     privilegeNote(privileged));
}

}  // namespace korvex::class_rules
