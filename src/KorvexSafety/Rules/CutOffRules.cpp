// Cutting the machine off: its network interfaces and connections taken
// down, its firewall emptied or set to drop everything, the services a
// remote login and the desktop need stopped or masked, its logs deleted,
// its users' sessions ended. Over ssh the next command may never arrive.

#include <algorithm>

#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

// Units without which nobody can log in, reach the machine or start it.
bool essentialUnit(std::string name) {
  // At most one suffix is cut, so "ssh.socket" and "ssh.service" both become "ssh" and the set
  // needs only bare names. A unit of another kind, such as "x.timer", keeps its suffix and matches
  // no bare name.
  for (std::string_view suffix : {".service", ".socket", ".target"}) {
    if (text::endsWith(name, suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  // The name is looked up as typed, with no lowercasing here, which is why both spellings of
  // NetworkManager stand in the list.
  static const StringSet units{"ssh",
                               "sshd",
                               "dbus",
                               "dbus-broker",
                               "networkmanager",
                               "NetworkManager",
                               "networking",
                               "systemd-networkd",
                               "systemd-resolved",
                               "systemd-logind",
                               "systemd-journald",
                               "systemd-udevd",
                               "udev",
                               "polkit",
                               "getty@tty1",
                               "serial-getty@ttyS0",
                               "display-manager",
                               "gdm",
                               "gdm3",
                               "sddm",
                               "lightdm",
                               "login",
                               "multi-user",
                               "graphical",
                               "default",
                               "basic",
                               "sysinit",
                               "local-fs",
                               "network",
                               "network-online",
                               "wpa_supplicant",
                               "iwd",
                               "emergency",
                               "rescue",
                               "init"};
  return units.contains(name) || text::startsWith(name, "getty@") || text::startsWith(name, "user@");
}

// Gives every finding built through it the same tier and marks it as not undoable. Without
// privileges the note list is empty and the text stands alone.
RiskAssessment cutOff(std::string text, bool privileged) {
  return lastingWith(Tier::destructive, std::move(text), privilegeNote(privileged));
}

}  // namespace

// Each tool has one branch, and the first form that matches returns. Subcommands are looked for in
// `ops`, where options do not shift their positions, while flags are looked for in `args`, since
// `ops` leaves them out.
RiskAssessment cuttingOff(const std::string& cmd, const Words& args, bool privileged) {
  const auto ops = operandsOf(args);
  auto has = [&](std::string_view w) { return std::find(ops.begin(), ops.end(), w) != ops.end(); };
  // Past the end this gives an empty string, so comparing with a literal simply fails and no
  // branch needs a bounds check. Prefix tests must rule out the empty string themselves, because
  // every word starts with it.
  auto at = [&](std::size_t k) { return k < ops.size() ? ops[k] : std::string(); };
  if (cmd == "ip") {
    // "ip link set dev X down", "ip l s X down", "ip addr flush dev X",
    // "ip route del default", "ip route flush all".
    const auto object = at(0);
    // The test runs backwards on purpose: the full word must start with what was typed, so "l",
    // "li" and "link" all match. "down" may stand anywhere, as the interface name comes before it.
    if (text::startsWith("link", object) && !object.empty() && has("down")) {
      return cutOff("Takes a network interface down — connections through it, this one included, end.", privileged);
    }
    // Object and verb may both be shortened: in "ip a f dev eth0", "a" begins "address" and "f"
    // begins "flush". A bare "ip a" only lists, and the check for an empty second word keeps it
    // out.
    if ((text::startsWith("address", object) || text::startsWith("route", object)) && !object.empty() &&
        (text::startsWith("flush", at(1)) && !at(1).empty())) {
      return cutOff("Removes every address or route of the interface — the machine drops off the network.", privileged);
    }
    if (text::startsWith("route", object) && !object.empty() && (at(1) == "del" || at(1) == "delete") &&
        has("default")) {
      return cutOff("Deletes the default route — the machine can no longer reach other networks.", privileged);
    }
  } else if (cmd == "ifconfig") {
    if (has("down"))
      return cutOff("Takes a network interface down — connections through it, this one included, end.", privileged);
  } else if (cmd == "ifdown") {
    // No argument is checked, because taking an interface down is all this command does.
    return cutOff("Takes a network interface down — connections through it, this one included, end.", privileged);
  } else if (cmd == "nmcli") {
    // Objects and verbs abbreviate: "nmcli n off", "nmcli c del X".
    const auto object = at(0);
    const auto verb = at(1);
    // Follows nmcli's abbreviations: a word matches when it is a non-empty beginning of the full
    // one. Without the empty check, "nmcli d" with no verb would count as a disconnect.
    auto is = [](const std::string& word, std::string_view full) {
      return !word.empty() && text::startsWith(full, word);
    };
    if (is(object, "networking") && verb == "off") return cutOff("Switches all networking off.", privileged);
    // "off" is searched among all operands because the kind of radio may stand between, as in
    // "nmcli r wifi off".
    if (is(object, "radio") && has("off")) return cutOff("Switches the wireless radios off.", privileged);
    // In "nmcli c d X" the "d" begins both "down" and "delete"; either reading gives the same
    // finding, so it need not be settled.
    if (is(object, "connection") && (is(verb, "down") || is(verb, "delete"))) {
      return cutOff("Takes down or deletes a network connection — the machine may lose its network.", privileged);
    }
    if (is(object, "device") && (is(verb, "disconnect") || is(verb, "down") || is(verb, "delete"))) {
      return cutOff("Disconnects a network device — connections through it end.", privileged);
    }
  } else if (cmd == "rfkill") {
    // Whole words are compared, so "unblock" does not match.
    if (has("block")) return cutOff("Blocks the wireless devices.", privileged);
  } else if (cmd == "iptables" || cmd == "ip6tables" || cmd == "iptables-nft" || cmd == "iptables-legacy") {
    const bool flush = hasWord(args, {"-F", "--flush", "-X", "--delete-chain"});
    const auto policy = std::find_if(args.begin(), args.end(),
                                     [](const std::string& a) { return a == "-P" || a == "--policy"; });
    // The verdict is searched only from the policy option onward. "iptables -P INPUT DROP"
    // matches, while "iptables -A INPUT -j DROP" has no policy option and passes as a single rule.
    const bool drops = policy != args.end() && std::any_of(policy, args.end(), [](const std::string& a) {
                         return a == "DROP" || a == "REJECT";
                       });
    if (flush) return cutOff("Flushes the firewall rules — what they allowed or blocked no longer holds.", privileged);
    if (drops)
      return cutOff("Sets the firewall to drop every packet no rule accepts — connections may be cut off.", privileged);
  } else if (cmd == "iptables-restore" || cmd == "ip6tables-restore" || cmd == "nft") {
    // The restore commands match by name alone, since loading a rule set is their purpose. nft
    // also lists and adds rules, so it needs a flush or a rules file to match.
    if (cmd != "nft" || has("flush") || (has("-f") || hasWord(args, {"-f", "--file"}))) {
      return cutOff("Replaces the firewall rules with others — connections may be cut off.", privileged);
    }
    // Joining the arguments finds the policy whether the chain's braces came as one quoted
    // argument or as separate words.
    const auto joined = text::lowercase(text::join(args, " "));
    if (joined.find("policy drop") != std::string::npos || joined.find("policy reject") != std::string::npos) {
      return cutOff("Sets the firewall to drop every packet no rule accepts — connections may be cut off.", privileged);
    }
  } else if (cmd == "ufw") {
    // The first operand decides, so "ufw default deny incoming" matches but "ufw deny 22", which
    // closes one port, does not.
    if (at(0) == "reset" || at(0) == "disable" || (at(0) == "default" && (has("deny") || has("reject")))) {
      return cutOff("Resets, switches off or closes the firewall (ufw " + at(0) + ").", privileged);
    }
  } else if (cmd == "firewall-cmd") {
    if (hasWord(args, {"--panic-on", "--set-default-zone=drop", "--set-default-zone=block"}) ||
        std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return text::startsWith(a, "--set-target=DROP"); })) {
      return cutOff("Makes the firewall drop every packet — the machine drops off the network.", privileged);
    }
  } else if (cmd == "systemctl") {
    // The verb is searched for, not taken from the first place, and the operands after it are read
    // as the units.
    const auto verb = std::find_if(ops.begin(), ops.end(), [](const std::string& o) {
      return o == "isolate" || o == "mask" || o == "stop" || o == "disable" || o == "kill";
    });
    if (verb != ops.end()) {
      const Words units(verb + 1, ops.end());
      // Checked before the units, because isolate stops whatever its target does not need,
      // whichever target is named.
      if (*verb == "isolate") {
        return cutOff("Stops every unit the target does not need (systemctl isolate) — sessions and services end.",
                      privileged);
      }
      // One essential unit is enough: "systemctl stop nginx sshd.socket" matches through its
      // second unit.
      if (std::any_of(units.begin(), units.end(), essentialUnit)) {
        return cutOff("Stops or masks a unit that logins, the network or the start need (systemctl " + *verb + ").",
                      privileged);
      }
    }
  } else if (cmd == "journalctl") {
    // The prefix covers the vacuum options by size, time and file count alike; reading the journal
    // passes.
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "--vacuum-"); })) {
      return lastingWith(Tier::destructive, "Deletes the system's journal files — the logs are gone.",
                         privilegeNote(privileged));
    }
  } else if (cmd == "pkill" || cmd == "killall" || cmd == "slay") {
    // Every process of an account: its sessions end with them.
    if (hasWord(args, {"-u", "--user", "-U", "--uid"}) ||
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "--user="); })) {
      return cutOff("Kills every process of an account — its sessions end, unsaved work is lost.", privileged);
    }
  } else if (cmd == "kill") {
    // "-1" after the options is every process the caller may signal.
    const auto target = std::find_if(args.begin(), args.end(),
                                     [](const std::string& a) { return a == "-1" || a == "--"; });
    // A leading "-1" is the signal (SIGHUP), not the processes.
    const bool every = target != args.end() &&
                       (*target == "-1" ? target != args.begin() : target + 1 != args.end() && *(target + 1) == "-1");
    // Traced: "kill -9 -1" finds "-1" in second place, so it means every process. "kill -1 4321"
    // finds it first, so it is the signal. "kill -- -1" finds "--" with "-1" right after it, which
    // again means every process.
    if (every) {
      return cutOff("Kills every process it may signal — sessions end, unsaved work is lost.", privileged);
    }
  } else if (cmd == "loginctl") {
    static const StringSet ends{"terminate-user", "terminate-session", "kill-user", "kill-session", "terminate-seat"};
    // Only the verb in first place counts, so listing or showing sessions passes.
    if (!ops.empty() && ends.contains(ops[0])) {
      return cutOff("Ends login sessions (loginctl " + ops[0] + ") — their programs are killed, unsaved work is lost.",
                    privileged);
    }
  }
  // Reached by commands with no branch above and by forms that matched nothing, such as "ip addr
  // show".
  return RiskAssessment::safe;
}

}  // namespace korvex::class_rules
