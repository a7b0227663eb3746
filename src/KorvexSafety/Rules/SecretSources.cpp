/*
 * Matches commands against fixed tables of tools, subcommands and flags to tell whether one prints
 * a stored secret, expands a variable with a secret-sounding name, or hands a secret to another
 * host. Both command checks clean the program name with cleanTarget and reduce the arguments to
 * operands, so that flags in between do not shift the subcommand from its place. Variable names
 * are judged here by fragments, while secret files are left to SecurityValidator::namesSecret. The
 * tables are constant, no state passes between calls, and a program in none of them gives false.
 */
#include "KorvexSafety/Rules/SecretSources.hpp"

#include <algorithm>
#include <cctype>

#include "Platform/Text.hpp"

namespace korvex::secret_sources {

namespace {

using Words = std::vector<std::string>;

// Words starting with "-" and empty words are dropped, so {"--quiet", "auth", "token"} becomes
// {"auth", "token"} and the subcommand stands at position 0. A caller that needs a flag must look
// in the full arguments instead.
Words operands(const Words& args) {
  Words out;
  for (const auto& a : args) {
    if (!a.empty() && a[0] != '-') out.push_back(a);
  }
  return out;
}

bool has(const Words& args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& a) { return std::find(names.begin(), names.end(), a) != names.end(); });
}

// A fragment anywhere in the lowercased name is enough: GITHUB_TOKEN matches through "token", and
// both DB_PASSWORD and DB_PASSWD through "passw".
bool isSecretName(std::string_view name) {
  const auto lower = text::asciiLowercase(name);
  for (std::string_view piece : {"token", "secret", "passw", "api_key", "apikey", "access_key", "private_key",
                                 "credential", "session_key", "client_secret"}) {
    if (lower.find(piece) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool printsStoredSecret(const SecurityValidator::EffectiveCommand& e) {
  const auto cmd = SecurityValidator::cleanTarget(e.cmd);
  const auto ps = operands(e.args);
  // The emptiness test must come first, since ps[0] is read right after it.
  auto first = [&](std::initializer_list<std::string_view> subs) {
    return !ps.empty() && std::find(subs.begin(), subs.end(), ps[0]) != subs.end();
  };
  auto pair = [&](std::string_view a, std::initializer_list<std::string_view> b) {
    return ps.size() >= 2 && ps[0] == a && std::find(b.begin(), b.end(), ps[1]) != b.end();
  };
  if (cmd == "secret-tool") return first({"lookup", "search"});
  // With pass, a bare entry name prints that entry, so a first operand that is not a listed
  // subcommand counts as printing: "pass mail/work" gives true, "pass ls" and plain "pass" give
  // false.
  if (cmd == "pass" || cmd == "gopass")
    return ps.empty() ? false
                      : !first({"ls", "list", "find", "search", "init", "git", "insert", "edit", "generate", "rm", "mv",
                                "cp", "grep", "help", "version"}) ||
                            first({"show", "cat"});
  // The status form counts only together with the flag that shows the token, and that flag has to
  // be sought in e.args because operands dropped it.
  if (cmd == "gh") return pair("auth", {"token"}) || (pair("auth", {"status"}) && has(e.args, {"--show-token", "-t"}));
  if (cmd == "aws") {
    return pair("configure", {"export-credentials", "get"}) || pair("sts", {"get-session-token", "assume-role"}) ||
           pair("ecr", {"get-login-password"}) || pair("secretsmanager", {"get-secret-value"}) ||
           pair("ssm", {"get-parameter", "get-parameters"});
  }
  if (cmd == "gcloud") {
    // The verb sits at different depths, as in "auth print-access-token" and "secrets versions
    // access latest", so every operand is compared instead of a fixed position.
    return std::any_of(ps.begin(), ps.end(), [](const std::string& p) {
      return p == "print-access-token" || p == "print-identity-token" || p == "access";
    });
  }
  if (cmd == "az")
    return pair("account", {"get-access-token"}) ||
           (ps.size() >= 3 && ps[0] == "keyvault" && ps[1] == "secret" && ps[2] == "show");
  if (cmd == "gpg" || cmd == "gpg2") {
    return std::any_of(e.args.begin(), e.args.end(), [](const std::string& a) {
      // The prefix takes in both --export-secret-keys and --export-secret-subkeys.
      return text::startsWith(a, "--export-secret") || a == "--export-ssh-key";
    });
  }
  if (cmd == "op") return first({"read"}) || pair("item", {"get"}) || pair("document", {"get"});
  if (cmd == "bw") return first({"get", "export"});
  if (cmd == "lpass") return first({"show", "export"});
  if (cmd == "keyctl") return first({"print", "pipe", "read"});
  if (cmd == "kwallet-query") return has(e.args, {"-r", "--read-password"});
  if (cmd == "security") return first({"find-generic-password", "find-internet-password", "dump-keychain"});
  if (cmd == "vault") return first({"read"}) || pair("kv", {"get"}) || pair("token", {"create", "lookup"});
  if (cmd == "kubectl" || cmd == "oc") {
    return (pair("config", {"view"}) && has(e.args, {"--raw", "--flatten"})) || pair("get", {"secret", "secrets"});
  }
  // Docker's credential helpers carry the name of their store after this prefix, so the prefix
  // stands for the whole family.
  if (text::startsWith(cmd, "docker-credential-")) return first({"get", "list"});
  if (cmd == "git") return pair("credential", {"fill"});
  if (cmd == "heroku") return first({"auth:token"});
  if (cmd == "doppler") return first({"secrets"});
  if (cmd == "infisical") return first({"secrets", "export"});
  if (cmd == "sops") return first({"-d", "decrypt"}) || has(e.args, {"-d", "--decrypt"});
  if (cmd == "ansible-vault") return first({"view", "decrypt"});
  return false;
}

bool expandsSecretVariable(std::string_view text) {
  // Each "$" is tried in turn, so a harmless variable early in the text does not hide a secret one
  // after it.
  for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    std::size_t k = at + 1;
    if (k < text.size() && text[k] == '{') ++k;
    // The name runs over letters, digits and "_": in "${AWS_SECRET_ACCESS_KEY:-x}" it stops at the
    // colon. In "$(" or "$$" it stays empty and is not judged. The cast to unsigned char is needed
    // because std::isalnum is undefined for negative values.
    const auto start = k;
    while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_')) ++k;
    if (k > start && isSecretName(text.substr(start, k - start))) return true;
  }
  return false;
}

bool uploadsSecret(const SecurityValidator::EffectiveCommand& e) {
  const auto cmd = SecurityValidator::cleanTarget(e.cmd);
  const auto ps = operands(e.args);
  // The start is clamped to the operand count, so a short command gives an empty range and false.
  // Callers pass 1 or 2 to step over the subcommand words.
  auto anySecret = [&](std::size_t from) {
    return std::any_of(ps.begin() + static_cast<std::ptrdiff_t>(std::min(from, ps.size())), ps.end(),
                       [](const std::string& p) { return SecurityValidator::namesSecret(p); });
  };
  // All arguments are looked at here, not just operands, since a mail program may be given the
  // file inside an option such as "--attach=.env".
  auto attachments = [&]() {
    return std::any_of(e.args.begin(), e.args.end(),
                       [](const std::string& a) { return SecurityValidator::namesSecret(a); });
  };
  static const StringSet copiers{"rclone", "s3cmd", "s5cmd", "azcopy", "gsutil", "b2", "mc"};
  if (copiers.contains(cmd)) {
    // The secret goes where the last operand points: "remote:path", "s3://…".
    if (ps.size() >= 2 && (ps.back().find(':') != std::string::npos) && anySecret(1)) return true;
    // "b2 upload-file BUCKET FILE NAME", "mc cp FILE alias/bucket".
    const bool upload =
        !ps.empty() &&
        ((cmd == "b2" && (ps[0] == "upload-file" || ps[0] == "upload_file" || ps[0] == "sync" || ps[0] == "file")) ||
         (cmd == "mc" && (ps[0] == "cp" || ps[0] == "mirror" || ps[0] == "mv" || ps[0] == "put" || ps[0] == "pipe")));
    // Reached when the last operand has no colon. "mc cp .env alias/bucket" passes: cp is an
    // upload verb, there are three operands, and .env stands at position 1.
    return upload && ps.size() >= 3 && anySecret(1);
  }
  // Two command words, a source and a destination make four operands. The colon in the last one
  // tells an upload from a copy down to a local folder.
  if (cmd == "gcloud") {
    // "gcloud storage cp FILE gs://…", "gcloud compute scp FILE host:".
    return ps.size() >= 4 &&
           ((ps[0] == "storage" && (ps[1] == "cp" || ps[1] == "rsync" || ps[1] == "mv")) ||
            (ps[0] == "compute" && ps[1] == "scp") || (ps[0] == "alpha" && ps[1] == "storage")) &&
           ps.back().find(':') != std::string::npos && anySecret(2);
  }
  static const StringSet senders{"mail",       "mailx",    "mutt",     "neomutt",   "sendmail",       "msmtp",
                                 "swaks",      "wormhole", "croc",     "ffsend",    "transfer",       "lftp",
                                 "ftp",        "tftp",     "ncftpput", "smbclient", "magic-wormhole", "termbin",
                                 "pastebinit", "ix",       "sprunge"};
  if (senders.contains(cmd)) return attachments();
  if (cmd == "gh") {
    return ((ps.size() >= 2 && ps[0] == "gist" && ps[1] == "create") ||
            (ps.size() >= 2 && ps[0] == "release" && (ps[1] == "upload" || ps[1] == "create"))) &&
           anySecret(2);
  }
  if (cmd == "aws") {
    // "s3" is searched for because the value of a global option stays among the operands: "aws
    // --profile work s3 cp" has "work" at position 0.
    const auto s3 = std::find(ps.begin(), ps.end(), "s3");
    // The address test has to precede the range: with "s3 cp" alone the last operand is "cp", the
    // test fails, and the backward range from s3 + 2 to end - 1 is not walked. The destination
    // itself is left out of the search.
    return s3 != ps.end() && s3 + 1 != ps.end() && (*(s3 + 1) == "cp" || *(s3 + 1) == "sync" || *(s3 + 1) == "mv") &&
           ps.back().find("://") != std::string::npos &&
           std::any_of(s3 + 2, ps.end() - 1, [](const std::string& p) { return SecurityValidator::namesSecret(p); });
  }
  if (cmd == "kubectl" || cmd == "oc") {
    return !ps.empty() && ps[0] == "cp" && ps.size() >= 3 && ps.back().find(':') != std::string::npos && anySecret(1);
  }
  if (cmd == "git") {
    // A secret put into a remote's address: "git push https://…/$(cat .env)".
    return !ps.empty() &&
           (ps[0] == "push" || ps[0] == "remote" || ps[0] == "clone" || ps[0] == "fetch" || ps[0] == "ls-remote" ||
            ps[0] == "pull") &&
           std::any_of(ps.begin() + 1, ps.end(), [](const std::string& p) {
             // The "$(" is required so that a plain address or branch whose name resembles a
             // secret file does not count.
             return p.find("$(") != std::string::npos && SecurityValidator::namesSecret(p);
           });
  }
  return false;
}

}  // namespace korvex::secret_sources
