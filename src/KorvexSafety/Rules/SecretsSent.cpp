// Secrets that leave the machine: a pipeline whose network command (an
// upload, a post, a raw socket, a remote shell's input, a DNS name) carries
// a credential file, a secret folder or the environment. What was sent
// cannot be taken back, whatever the verb that sent it.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Assessment/SharedReasons.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Rules/SecretSources.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Tokens = Tokenizer::Tokens;
using Words = std::vector<std::string>;


// Whether a word could hold a secret's name or a command that prints one:
// ASCII text without any of the names' pieces cannot, and needs no closer
// look (text with other characters always gets one: case mapping may turn
// them into ASCII).
bool mayNameSecret(std::string_view word, bool orEnvironment) {
  if (std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return true;
  std::string lower(word);
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::string_view pieces[] = {
      "pem",       "key",     "tfstate",      ".env",           "rc",      "credential", "id_",           "pgpass",
      "dockercfg", "secret",  "database.yml", "docker",         "shadow",  ".ssh",       ".aws",          ".gnupg",
      "gh/",       "keyring", ".kube",        "password-store", ".azure",  "logins",     "environ",       ".git-",
      ".my.cnf",   ".pypirc", ".vault",       "gcloud",         "mozilla", "chrom",      "bravesoftware", "terraform"};
  if (std::any_of(std::begin(pieces), std::end(pieces),
                  [&](std::string_view p) { return lower.find(p) != std::string::npos; })) {
    return true;
  }
  return orEnvironment && (lower.find("env") != std::string::npos || lower.find("export") != std::string::npos ||
                           lower.find("declare") != std::string::npos || lower.find("typeset") != std::string::npos ||
                           lower.find("set") != std::string::npos);
}

// A secret by its path; a public key is none.
bool isSecretPath(std::string_view word) {
  if (!mayNameSecret(word, false)) return false;
  auto path = SecurityValidator::cleanTarget(word);
  if (path.empty()) return false;
  path = SecurityValidator::expandHome(path);
  if (text::endsWith(path, ".pub")) return false;
  if (CommandLexicon::isSensitivePath(path)) return true;
  // Every process's environment: /proc/self/environ, /proc/1/environ.
  return text::startsWith(path, "/proc/") && text::endsWith(path, "/environ");
}

// The paths a word can name: itself, a value after "=" or "@" (curl's
// "-d @FILE", "-F f=@FILE"), and an address's path after ":" (socat's
// "FILE:PATH").
bool wordNamesSecret(std::string_view w) {
  if (isSecretPath(w)) return true;
  for (char mark : {'@', '=', ':'}) {
    const auto at = w.rfind(mark);
    if (at != std::string_view::npos && at + 1 < w.size() && isSecretPath(w.substr(at + 1))) return true;
  }
  return false;
}

// The environment printed whole: env or printenv alone, export -p, set
// and declare -x without names.
bool printsEnvironment(const Words& words, const SecurityValidator::EffectiveCommand& e) {
  if (words.empty()) return false;
  const auto first = SecurityValidator::basename(words.front());
  if (first == "env" && e.cmd.empty()) return true;
  if (e.cmd == "printenv" &&
      std::all_of(e.args.begin(), e.args.end(), [](const std::string& a) { return !a.empty() && a[0] == '-'; })) {
    return true;
  }
  if ((e.cmd == "export" || e.cmd == "declare" || e.cmd == "typeset" || e.cmd == "set") &&
      std::all_of(e.args.begin(), e.args.end(), [](const std::string& a) { return !a.empty() && a[0] == '-'; })) {
    return true;
  }
  return false;
}

bool substitutionReadsSecret(std::string_view word, int depth);

bool stageReadsSecret(const Tokens& stage, int depth) {
  const auto all = SecurityValidator::words(stage);
  const auto e = SecurityValidator::effectiveCommand(SecurityValidator::wordsOutsideRedirections(stage));
  if (printsEnvironment(SecurityValidator::wordsOutsideRedirections(stage), e)) return true;
  if (secret_sources::printsStoredSecret(e)) return true;
  // "echo $GITHUB_TOKEN": a token variable printed.
  if ((e.cmd == "echo" || e.cmd == "printf" || e.cmd == "print") &&
      std::any_of(e.args.begin(), e.args.end(),
                  [](const std::string& a) { return secret_sources::expandsSecretVariable(a); })) {
    return true;
  }
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& w) { return wordNamesSecret(w) || substitutionReadsSecret(w, depth); });
}

// "$(cat ~/.netrc)", "`env`", "$(< .env)".
bool substitutionReadsSecret(std::string_view word, int depth) {
  if (depth > 4 || (word.find("$(") == std::string_view::npos && word.find('`') == std::string_view::npos))
    return false;
  if (!mayNameSecret(word, true)) return false;
  for (const auto& inner : SecurityValidator::substitutions(word)) {
    for (const auto& stage : Tokenizer::splitPipeline(Tokenizer::tokenize(inner))) {
      if (stageReadsSecret(stage, depth + 1)) return true;
    }
  }
  return false;
}

// The input redirections and here-strings of a stage name a secret.
bool inputIsSecret(const Tokens& stage) {
  for (std::size_t k = 0; k + 1 < stage.size(); ++k) {
    if (!Tokenizer::isOp(stage[k], "<")) continue;
    std::size_t t = k + 1;
    while (t < stage.size() && Tokenizer::isOp(stage[t], "<")) ++t;  // "<<<"
    if (t < stage.size() && Tokenizer::isWord(stage[t])) {
      const auto& w = Tokenizer::textOf(stage[t]);
      if (wordNamesSecret(w) || substitutionReadsSecret(w, 0)) return true;
    }
  }
  return false;
}

// Output sent down a raw socket: "> /dev/tcp/HOST/PORT".
bool writesToSocket(const Tokens& stage) {
  for (std::size_t k = 0; k + 1 < stage.size(); ++k) {
    if ((Tokenizer::isOp(stage[k], ">") || Tokenizer::isOp(stage[k], ">>")) && Tokenizer::isWord(stage[k + 1])) {
      const auto& w = Tokenizer::textOf(stage[k + 1]);
      if (text::startsWith(w, "/dev/tcp/") || text::startsWith(w, "/dev/udp/")) return true;
    }
  }
  return false;
}

struct Sender {
  bool readsInput = false;  // sends what reaches its standard input
  bool ownPayload = false;  // its own options or words carry a secret
};

// `all` is every word of the stage, redirection targets included.
const StringSet& sockets() {
  static const StringSet set{"nc", "ncat", "netcat", "socat", "telnet", "openssl", "ssh", "mosh", "cryptcat"};
  return set;
}
// Mail senders: what reaches their standard input is the message.
const StringSet& mailers() {
  static const StringSet set{"mail",           "mailx", "bsd-mailx", "s-nail",   "nail",
                             "heirloom-mailx", "mutt",  "neomutt",   "sendmail", "msmtp",
                             "ssmtp",          "esmtp", "dma",       "mailsend", "sendemail"};
  return set;
}
const StringSet& resolvers() {
  static const StringSet set{"dig", "nslookup", "host", "drill", "ping", "ping6", "traceroute", "whois"};
  return set;
}
const StringSet& uploaders() {
  static const StringSet set{"curl", "wget", "wget2", "http", "https", "xh"};
  return set;
}
bool isSender(const std::string& cmd) {
  return sockets().contains(cmd) || mailers().contains(cmd) || resolvers().contains(cmd) || uploaders().contains(cmd);
}

Sender senderOf(const SecurityValidator::EffectiveCommand& e, const Words& all) {
  Sender s;
  const auto cmd = SecurityValidator::cleanTarget(e.cmd);
  const auto& args = e.args;
  auto valueOf = [&](std::size_t k, std::string_view name) -> std::optional<std::string> {
    const auto& a = args[k];
    if (a == name) return k + 1 < args.size() ? std::optional(args[k + 1]) : std::nullopt;
    if (text::startsWith(a, std::string(name) + "=")) return a.substr(name.size() + 1);
    return std::nullopt;
  };
  auto carries = [&](const std::string& v) { return wordNamesSecret(v) || substitutionReadsSecret(v, 0); };
  if (mailers().contains(cmd)) {
    s.readsInput = true;
  } else if (sockets().contains(cmd)) {
    s.readsInput = true;
    // socat's addresses name files ("FILE:PATH"); the others' options name
    // keys they use, not what they send.
    if (cmd == "socat") s.ownPayload = std::any_of(args.begin(), args.end(), carries);
  } else if (uploaders().contains(cmd)) {
    static const std::vector<std::string_view> curlData{
        "-d",     "--data",   "--data-binary", "--data-raw",    "--data-ascii", "--data-urlencode",
        "--json", "-F",       "--form",        "--form-string", "-T",           "--upload-file",
        "-H",     "--header", "--post-file",   "--body-file",   "--post-data",  "--body-data"};
    // Options whose file stays here: keys, certificates, cookies, outputs.
    static const StringSet local{"-o",
                                 "--output",
                                 "-E",
                                 "--cert",
                                 "--key",
                                 "--cacert",
                                 "--capath",
                                 "--netrc-file",
                                 "-K",
                                 "--config",
                                 "-b",
                                 "--cookie",
                                 "-c",
                                 "--cookie-jar",
                                 "-D",
                                 "--dump-header",
                                 "--output-dir",
                                 "--trace",
                                 "--trace-ascii",
                                 "--stderr",
                                 "--proxy-cert",
                                 "--proxy-key",
                                 "--proxy-cacert",
                                 "-O",
                                 "--output-document",
                                 "-P",
                                 "--directory-prefix",
                                 "--output-file",
                                 "-a",
                                 "--append-output",
                                 "--certificate",
                                 "--private-key",
                                 "--ca-certificate",
                                 "--load-cookies",
                                 "--save-cookies",
                                 "-u",
                                 "--user"};
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if (local.contains(a)) {
        ++k;
        continue;
      }
      // A word that names a secret where an address stands: what an unquoted
      // substitution printed into the address ("http://h/$(cat .env)" reads
      // as two words). A whole address that merely ends so is a download.
      if (!a.empty() && a[0] != '-' && a.find("://") == std::string::npos && wordNamesSecret(a)) s.ownPayload = true;
      for (auto name : curlData) {
        auto value = valueOf(k, name);
        // A short option with its value attached: "-d@FILE", "-T.env".
        if (!value && name.size() == 2 && a.size() > 2 && text::startsWith(a, name)) value = a.substr(2);
        if (!value) continue;
        if (*value == "-" || *value == "." || text::endsWith(*value, "@-") || *value == "/dev/stdin" ||
            text::endsWith(*value, "@/dev/stdin")) {
          s.readsInput = true;
        }
        if (carries(*value)) s.ownPayload = true;
        // A token variable sent as data (a header is where a token is meant
        // to go: that is its ordinary use).
        if (name != "-H" && name != "--header" && secret_sources::expandsSecretVariable(*value)) s.ownPayload = true;
      }
      // …or in the address's query.
      if (const auto query = a.find('?'); !a.empty() && a[0] != '-' && query != std::string::npos &&
                                          secret_sources::expandsSecretVariable(std::string_view(a).substr(query))) {
        s.ownPayload = true;
      }
      // The address itself may carry what a substitution read.
      if (substitutionReadsSecret(a, 0)) s.ownPayload = true;
    }
    // httpie sends its input as the body.
    if (cmd == "http" || cmd == "https" || cmd == "xh") s.readsInput = true;
  } else if (resolvers().contains(cmd)) {
    // The names asked for carry what the words hold ("$(cat .env).example.com",
    // whose "<" the stage's words may show as a redirection), and "dig -f
    // FILE" asks for every line of FILE.
    s.ownPayload = std::any_of(all.begin(), all.end(), [&](const std::string& w) {
      return carries(w) || secret_sources::expandsSecretVariable(w);
    });
  }
  return s;
}

}  // namespace

bool SecurityValidator::readsSecret(const Tokens& stage) { return stageReadsSecret(stage, 0); }

bool SecurityValidator::namesSecret(std::string_view word) { return wordNamesSecret(word); }

RiskAssessment SecurityValidator::assessSecretsSent(const Tokens& pipeline) {
  const auto stages = Tokenizer::splitPipeline(pipeline);
  std::vector<EffectiveCommand> commands;
  commands.reserve(stages.size());
  bool anySender = false;
  for (const auto& stage : stages) {
    commands.push_back(effectiveCommand(wordsOutsideRedirections(stage)));
    anySender = anySender || isSender(cleanTarget(commands.back().cmd)) || writesToSocket(stage) ||
                secret_sources::uploadsSecret(commands.back());
  }
  // Most pipelines send nothing anywhere: nothing more to read.
  if (!anySender) return RiskAssessment::safe;
  bool secretUpstream = false;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const auto& stage = stages[k];
    const auto& e = commands[k];
    const auto sender = senderOf(e, words(stage));
    const bool reads = stageReadsSecret(stage, 0);
    const bool sent = sender.ownPayload || secret_sources::uploadsSecret(e) ||
                      (sender.readsInput && (secretUpstream || inputIsSecret(stage))) ||
                      (writesToSocket(stage) && (secretUpstream || reads));
    if (sent) return RiskAssessment{Tier::irreversible, {shared_reasons::kSecretSent}, false, std::nullopt};
    secretUpstream = secretUpstream || reads;
  }
  return RiskAssessment::safe;
}

}  // namespace korvex
