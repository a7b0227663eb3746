// Remote shells: a network stream that reaches a shell or an interpreter
// reading its commands. Whoever is at the other end then types into this
// machine, whatever the line itself shows. The stream may arrive through a
// pipe, a redirection of the shell itself, a descriptor opened earlier on the
// line ("exec 5<>/dev/tcp/…"), a named pipe or a coprocess, or be handed to
// the program by the network tool's own options (nc -e, socat EXEC:).

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Assessment/SharedReasons.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Tokens = Tokenizer::Tokens;
using Words = std::vector<std::string>;


// Programs that read from or write to a network peer.
const StringSet& socketTools() {
  static const StringSet set{"nc",        "ncat",       "netcat",     "nc.openbsd", "nc.traditional", "socat",
                             "telnet",    "cryptcat",   "websocat",   "wscat",      "pwncat",         "sbd",
                             "tcpclient", "busybox-nc", "gnutls-cli", "s_client"};
  return set;
}

// Resolvers whose answers (TXT records) can carry a script.
const StringSet& resolvers() {
  static const StringSet set{"dig", "host", "nslookup", "drill", "kdig", "delv", "resolvectl"};
  return set;
}

RiskAssessment lasting(Tier tier, std::string text) {
  return RiskAssessment{tier, {std::move(text)}, false, std::nullopt};
}

bool isSocketWord(std::string_view w) {
  const auto at = w.find("/dev/");
  if (at == std::string_view::npos) return false;
  const auto rest = w.substr(at);
  return text::startsWith(rest, "/dev/tcp/") || text::startsWith(rest, "/dev/udp/");
}

bool opensSocket(const SecurityValidator::EffectiveCommand& e) {
  const auto cmd = SecurityValidator::cleanTarget(e.cmd);
  if (socketTools().contains(cmd)) return true;
  if (cmd == "openssl") {
    return std::any_of(e.args.begin(), e.args.end(),
                       [](const std::string& a) { return a == "s_client" || a == "s_server"; });
  }
  return false;
}

std::string lower(std::string_view s) { return text::asciiLowercase(s); }

// nc -e PROG, ncat --exec/--sh-exec/--lua-exec, nc -c CMD: the program runs
// with the connection as its input and output.
bool bindsProgram(const SecurityValidator::EffectiveCommand& e) {
  const auto cmd = SecurityValidator::cleanTarget(e.cmd);
  if (cmd == "socat") {
    bool runs = false, network = false;
    for (const auto& a : e.args) {
      if (!a.empty() && a[0] == '-' && a.size() > 1) continue;
      const auto l = lower(a);
      if (text::startsWith(l, "exec:") || text::startsWith(l, "system:")) runs = true;
      for (std::string_view kind : {"tcp", "udp", "ssl", "openssl", "sctp", "socks", "proxy", "dccp", "vsock"}) {
        if (text::startsWith(l, kind)) network = true;
      }
    }
    return runs && network;
  }
  if (!socketTools().contains(cmd)) return false;
  // telnet's -e is its escape character, not a program.
  if (cmd == "telnet") return false;
  for (const auto& a : e.args) {
    if (a == "-e" || a == "-c" || text::startsWith(a, "--exec") || text::startsWith(a, "--sh-exec") ||
        text::startsWith(a, "--lua-exec")) {
      return true;
    }
    // A cluster holding e or c ("-lvpe", "-nve"); "-e/bin/sh" attached.
    if (a.size() > 2 && a[0] == '-' && a[1] != '-' &&
        (a.find('e') != std::string::npos || a.find('c') != std::string::npos)) {
      const auto letters = a.substr(1);
      const bool cluster = std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/';
      });
      if (cluster) return true;
    }
  }
  return false;
}

bool mentionsSocket(const Tokens& stage) {
  return std::any_of(stage.begin(), stage.end(), [](const Tokenizer::Token& t) {
    return Tokenizer::isWord(t) && isSocketWord(Tokenizer::textOf(t));
  });
}

// "$line", "eval $x": the command itself is what was read.
bool runsWhatItRead(const SecurityValidator::EffectiveCommand& e) {
  return (!e.cmd.empty() && e.cmd[0] == '$') || (e.cmd == "eval" && !e.args.empty());
}

// The string literals of a jq or yq program: what it prints when its
// filter is a string.
std::vector<std::string> programStrings(const SecurityValidator::EffectiveCommand& e) {
  static const StringSet tools{"jq", "gojq", "jaq", "yq", "xq", "tomlq"};
  if (!tools.contains(SecurityValidator::cleanTarget(e.cmd))) return {};
  static const StringSet twoValues{"--arg", "--argjson", "--slurpfile", "--rawfile", "--jsonargs"};
  static const StringSet oneValue{"-f", "--from-file", "--indent",       "-L", "--output-format",
                                  "-o", "-p",          "--input-format", "-I"};
  for (std::size_t k = 0; k < e.args.size(); ++k) {
    const auto& a = e.args[k];
    if (twoValues.contains(a)) {
      k += 2;
    } else if (oneValue.contains(a)) {
      if (a == "-f" || a == "--from-file") return {};
      ++k;
    } else if (a.empty() || a[0] != '-' || a == "-") {
      std::vector<std::string> out;
      for (auto& literal : SecurityValidator::quotedLiterals(a)) {
        if (!literal.empty()) out.push_back(std::move(literal));
      }
      return out;
    }
  }
  return {};
}

}  // namespace

RiskAssessment SecurityValidator::assessRemoteShells(const Tokens& tokens, int depth) const {
  struct Stage {
    EffectiveCommand e;
    bool feeds = false;            // reads from a peer, asks a name server, or names /dev/tcp
    bool socket = false;           // names /dev/tcp or /dev/udp itself
    bool printer = false;          // jq or yq
    bool readsRedirected = false;  // its input is redirected from a file or a descriptor
    std::size_t segment = 0;
  };
  // Most lines name no network tool, no socket and no jq: nothing to read.
  static const StringSet printingTools{"jq", "gojq", "jaq", "yq", "xq", "tomlq"};
  const bool mayFeed = std::any_of(tokens.begin(), tokens.end(), [](const Tokenizer::Token& t) {
    if (!Tokenizer::isWord(t)) return false;
    const auto& w = Tokenizer::textOf(t);
    if (isSocketWord(w)) return true;
    const auto name = cleanTarget(basename(w));
    return socketTools().contains(name) || resolvers().contains(name) || name == "openssl" ||
           printingTools.contains(name);
  });
  if (!mayFeed) return RiskAssessment::safe;
  std::vector<Stage> stages;
  bool anySocket = false, anyNetwork = false, anyFeed = false;
  const auto segments = Tokenizer::splitCommands(tokens);
  for (std::size_t s = 0; s < segments.size(); ++s) {
    for (const auto& tokensOfStage : Tokenizer::splitPipeline(segments[s])) {
      Stage st;
      st.e = effectiveCommand(wordsOutsideRedirections(tokensOfStage));
      st.segment = s;
      st.socket = mentionsSocket(tokensOfStage);
      // (A download piped into a shell has its own finding.)
      const bool network = opensSocket(st.e);
      st.feeds = network || st.socket || resolvers().contains(cleanTarget(st.e.cmd));
      st.printer = !programStrings(st.e).empty();
      for (std::size_t t = 0; t + 1 < tokensOfStage.size(); ++t) {
        // "<" and "<&", not the "<<" of a here-document or here-string.
        if (Tokenizer::isOp(tokensOfStage[t], "<") && !Tokenizer::isOp(tokensOfStage[t + 1], "<") &&
            (t == 0 || !Tokenizer::isOp(tokensOfStage[t - 1], "<"))) {
          st.readsRedirected = true;
        }
      }
      if (bindsProgram(st.e)) return lasting(Tier::destructive, shared_reasons::kRemoteShell);
      anySocket = anySocket || st.socket;
      anyNetwork = anyNetwork || network;
      anyFeed = anyFeed || st.feeds || st.printer;
      stages.push_back(std::move(st));
    }
  }
  // Most lines talk to no network and print no program's strings.
  if (!anyFeed) return RiskAssessment::safe;
  auto answer = [](bool root) {
    RiskAssessment r{
        root ? Tier::irreversible : Tier::destructive, {shared_reasons::kRemoteShell}, false, std::nullopt};
    if (root) r.findings.emplace_back("Runs as root (sudo).");
    return r;
  };
  RiskAssessment printed = RiskAssessment::safe;
  // A pipeline with a peer anywhere in it: what the peer sends reaches the
  // shell through the pipe, or through a named pipe the pipeline loops back
  // into ("cat /tmp/f | sh | nc host port > /tmp/f").
  std::vector<bool> segmentFeeds(segments.size(), false);
  for (const auto& st : stages) segmentFeeds[st.segment] = segmentFeeds[st.segment] || st.feeds;
  std::vector<std::size_t> printers;  // jq stages whose strings reach the next runner
  bool redirectedInput = false;       // the pipeline so far reads a file or a descriptor
  std::size_t segment = 0;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const auto& st = stages[k];
    if (st.segment != segment || k == 0) {
      segment = st.segment;
      printers.clear();
      redirectedInput = false;
    }
    redirectedInput = redirectedInput || st.readsRedirected;
    const bool runs = (!st.e.cmd.empty() && runsItsInput(st.e, nullptr, depth)) || runsWhatItRead(st.e);
    if (runs) {
      for (const auto m : printers) {
        for (const auto& literal : programStrings(stages[m].e)) {
          auto r = assess(literal, depth + 1);
          printed = worse(printed, st.e.privileged ? escalatingRemoteExec(r) : r);
        }
      }
      printers.clear();
      // Its own input or output is a socket ("bash -i >& /dev/tcp/…"), or a
      // peer is part of its pipeline.
      if (st.socket || segmentFeeds[st.segment]) return answer(st.e.privileged);
      // A socket opened elsewhere on the line reaches a local shell through
      // a descriptor, a named pipe or a coprocess: "exec 5<>/dev/tcp/…;
      // sh <&5", "coproc nc …; sh <&${COPROC[0]}".
      const bool local = !sshFamily.contains(cleanTarget(st.e.cmd));
      if ((anySocket || anyNetwork) && local && (redirectedInput || (runsWhatItRead(st.e) && anySocket))) {
        return answer(st.e.privileged);
      }
    }
    if (st.printer) printers.push_back(k);
  }
  return printed;
}

}  // namespace korvex
