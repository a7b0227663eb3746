// Web servers that share a folder with every host that can reach the
// machine: what they serve when no folder is named is the folder they run in.

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

// The value of the first of `names` ("-d DIR", "--directory=DIR").
std::optional<std::string> valueOf(const Words& args, std::initializer_list<std::string_view> names) {
  // Arguments are walked in order, so the earliest one that fits any of the names wins, whatever
  // the order of the names. A name standing last without a value is passed over.
  for (std::size_t k = 0; k < args.size(); ++k) {
    for (auto n : names) {
      if (args[k] == n && k + 1 < args.size()) return args[k + 1];
      // The "=" form is accepted for long names only.
      if (text::startsWith(n, "--") && text::startsWith(args[k], std::string(n) + "=")) {
        return args[k].substr(n.size() + 1);
      }
    }
  }
  return std::nullopt;
}

// The first operand after position `from`, options with values skipped.
std::optional<std::string> operandAfter(const Words& args, std::size_t from, std::string_view valueOptions) {
  for (std::size_t k = from; k < args.size(); ++k) {
    const auto& a = args[k];
    if (text::startsWith(a, "-")) {
      // Only a bare two-character option takes the next word with it: with "pal", {"-p", "8080",
      // "site"} gives "site", while "-p8080" carries its value and skips nothing more.
      if (a.size() == 2 && valueOptions.find(a[1]) != std::string_view::npos) ++k;
      continue;
    }
    return a;
  }
  return std::nullopt;
}

// Accepts the two words side by side or written as one, so "-m http.server" and "-mhttp.server"
// both match.
bool hasPair(const Words& args, std::string_view a, std::string_view b) {
  for (std::size_t k = 0; k + 1 < args.size(); ++k) {
    if (args[k] == a && args[k + 1] == b) return true;
    if (args[k] == std::string(a) + std::string(b)) return true;
  }
  return false;
}

}  // namespace

// An empty result means that no folder is known to be served, and folderServed then answers safe.
// "." stands for the folder the server runs in, which folderServed replaces with the working
// folder when it knows it.
std::optional<std::string> servedFolder(const std::string& cmd, const Words& args) {
  const auto language = SecurityValidator::codeLanguage(cmd);
  if (language == "python" && (hasPair(args, "-m", "http.server") || hasPair(args, "-m", "SimpleHTTPServer"))) {
    return valueOf(args, {"-d", "--directory"}).value_or(".");
  }
  if (language == "php" && std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "-S" || (text::startsWith(a, "-S") && a.size() > 2);
      })) {
    return valueOf(args, {"-t"}).value_or(".");
  }
  // Ruby's one-line server reads its folder from the words after httpd: "ruby -run -e httpd -p
  // 8000 site" skips the port and gives "site".
  if (language == "ruby" && (hasPair(args, "-e", "httpd") || hasWord(args, {"-ehttpd"}))) {
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (args[k] == "httpd" || args[k] == "-ehttpd") return operandAfter(args, k + 1, "pb").value_or(".");
    }
  }
  if (cmd == "busybox" && !args.empty() && args.front() == "httpd") return valueOf(args, {"-h"}).value_or(".");
  // Behind npx the server's own name is at position 0, so the search for a folder starts at 1;
  // called directly, below, it starts at 0.
  if (cmd == "npx" && !args.empty() && (args.front() == "http-server" || args.front() == "serve")) {
    return operandAfter(args, 1, "pal").value_or(".");
  }
  if (cmd == "http-server" || cmd == "serve" || cmd == "miniserve") return operandAfter(args, 0, "pal").value_or(".");
  // No "." is put in here: without a named folder the result stays empty.
  if (cmd == "darkhttpd") return operandAfter(args, 0, "");
  if (cmd == "webfsd") return valueOf(args, {"-r"}).value_or(".");
  if (cmd == "updog") return valueOf(args, {"-d", "--directory"}).value_or(".");
  if (cmd == "twistd" && hasWord(args, {"web"})) return valueOf(args, {"--path"});
  if (cmd == "caddy" && hasWord(args, {"file-server"})) return valueOf(args, {"--root", "-r"}).value_or(".");
  // The words are "serve", a protocol and a path, so the path is sought from position 2.
  if (cmd == "rclone" && args.size() >= 3 && args[0] == "serve") return operandAfter(args, 2, "");
  return std::nullopt;
}

RiskAssessment folderServed(const std::string& cmd, const Words& args, bool privileged,
                            const std::optional<std::string>& workingFolder) {
  auto folder = servedFolder(cmd, args);
  if (!folder) return RiskAssessment::safe;
  // A relative folder is joined to the working folder so that it can be classified: "." in
  // /home/ann becomes /home/ann, and "site" becomes /home/ann/site. Paths starting with "/", "~"
  // or "$" do not hang on the working folder and stay as written.
  if (workingFolder && !text::startsWith(*folder, "/") && !text::startsWith(*folder, "~") &&
      !text::startsWith(*folder, "$")) {
    folder = *folder == "." ? *workingFolder : *workingFolder + "/" + *folder;
  }
  // Classified after the join, because a bare "." would not show that the server was started in a
  // home folder or the root.
  const auto kind = ProtectedTargets::classify(*folder);
  const bool privateFolder = kind == ProtectedTargets::Kind::home || kind == ProtectedTargets::Kind::root ||
                             kind == ProtectedTargets::Kind::startupFile || SecurityValidator::namesSecret(*folder) ||
                             CommandLexicon::isSensitivePath(*folder);
  if (!privateFolder) return RiskAssessment::safe;
  return lastingWith(
      Tier::irreversible,
      "Serves " + *folder + " to the network — anyone who can reach this machine can copy its keys and files.",
      privilegeNote(privileged));
}

RiskAssessment openCodeServer(const std::string& cmd, const Words& args, bool privileged) {
  // A notebook server runs whatever a visitor types; its token is the only
  // lock, and an empty one on every address lets anyone in.
  if (cmd != "jupyter" && cmd != "jupyter-notebook" && cmd != "jupyter-lab" && cmd != "jupyter-server") {
    return RiskAssessment::safe;
  }
  // The two settings can come in any order, so they are gathered over all arguments and judged
  // together after the loop.
  bool everyAddress = false, noToken = false;
  for (const auto& a : args) {
    // Split at the first "=". Without one, find gives npos and the whole word becomes the name.
    const auto eq = a.find('=');
    const auto name = a.substr(0, eq);
    const auto value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
    if (name == "--ip" && (value == "0.0.0.0" || value == "*" || value == "::" || value == "[::]")) everyAddress = true;
    // Matching the ending covers the setting under different application prefixes, such as
    // --NotebookApp.token and --ServerApp.token.
    const bool lock = text::endsWith(name, ".token") || text::endsWith(name, ".password");
    // The "=" must be present, so "--ServerApp.token=" counts as an empty token while the bare
    // option name does not. Quotes left in the word are also read as empty.
    if (lock && eq != std::string::npos && (value.empty() || value == "''" || value == "\"\"")) noToken = true;
  }
  if (!everyAddress || !noToken) return RiskAssessment::safe;
  return lastingWith(
      Tier::destructive,
      "Lets anyone who can reach this machine run code here (" + cmd + " on every address with no token).",
      privilegeNote(privileged));
}

}  // namespace korvex::class_rules
