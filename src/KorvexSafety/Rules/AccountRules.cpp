// Accounts and privileges: a second account with root's user id, passwords
// set to what the line says (or to nothing), accounts deleted with their
// homes, locked or expired, shells that refuse the login, membership of the
// groups that administer the machine, and shells made to run as their owner.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

constexpr const char* kLocksPassword = "Locks an account's password — it can no longer log in with it.";

// Matches by the last path part, so /sbin/nologin and /usr/sbin/nologin both count. /dev/null is
// compared whole because its last part would be just "null".
bool isNologin(std::string_view shell) {
  const auto name = SecurityValidator::basename(shell);
  return name == "nologin" || name == "false" || shell == "/dev/null" || name == "true";
}

// Takes one name or a comma-separated list, as usermod -G does: "users,sudo" counts because of its
// second part. The "0" is root's group given by number.
bool isAdminGroup(std::string_view group) {
  static const StringSet groups{"sudo", "wheel", "admin", "root", "adm", "shadow", "disk", "0"};
  for (auto g : text::split(group, ',')) {
    if (groups.contains(std::string(g))) return true;
  }
  return false;
}

// The account a command changes: its last operand.
std::string accountOf(const Words& args) {
  // No operand gives an empty name, which is not root and so keeps the milder tier.
  const auto ops = operandsOf(args);
  return ops.empty() ? std::string() : ops.back();
}

bool isRootAccount(std::string_view name) { return name == "root" || name == "0"; }

// Ids are compared as text, so 10 or 1000 does not count.
bool setsUid0(const Words& args) {
  const auto uids = optionValuesOf(args, 'u', "uid");
  return std::any_of(uids.begin(), uids.end(), [](const std::string& u) { return u == "0" || u == "00"; });
}

}  // namespace

// Also lists programs that are not shells but can start one, such as vim, find and awk: with the
// owner's rights they give as much as a shell does.
bool isShellOrInterpreter(std::string_view path) {
  static const StringSet shells{"sh",   "bash", "zsh",    "dash",    "ksh",  "fish", "csh",  "tcsh", "ash",
                                "mksh", "yash", "python", "python3", "perl", "ruby", "node", "php",  "busybox",
                                "env",  "su",   "sudo",   "vim",     "vi",   "find", "awk",  "gawk", "lua"};
  auto name = SecurityValidator::basename(SecurityValidator::cleanTarget(path));
  // Cuts a trailing version: "python3.11" ends its letters at index 5 and becomes "python". A name
  // of digits and dots alone has no such position and is tested only as it stands.
  const auto end = name.find_last_not_of("0123456789.");
  return shells.contains(name) || (end != std::string::npos && shells.contains(name.substr(0, end + 1)));
}

// Covers both ways to write a mode: letters, where an s must follow a + or = ("u+s" counts, "u-s"
// does not), and octal digits.
bool isSetuidMode(std::string_view mode) {
  const auto plus = mode.find('+');
  const auto eq = mode.find('=');
  const auto s = mode.find('s');
  if (s != std::string_view::npos &&
      ((plus != std::string_view::npos && s > plus) || (eq != std::string_view::npos && s > eq))) {
    return true;
  }
  // Only four digits with a leading special digit count: 4755 and 2755 do, while 1777 (sticky bit)
  // and the three-digit 755 do not.
  return mode.size() == 4 && (mode[0] == '2' || mode[0] == '4' || mode[0] == '6' || mode[0] == '7') &&
         std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '7'; });
}

// Chooses a branch by command name and lets each finding go through add, so a line with several
// faults ends with the gravest. Many findings are destructive for an ordinary account and
// irreversible for root, since losing root can shut everyone out of administering the machine. A
// command or form that no branch knows stays safe.
RiskAssessment accountChange(const SecurityValidator& /*validator*/, const std::string& cmd, const Words& args,
                             bool privileged, int /*depth*/) {
  const auto note = privilegeNote(privileged);
  const auto account = accountOf(args);
  const bool root = isRootAccount(account);
  RiskAssessment result = RiskAssessment::safe;
  auto add = [&](Tier tier, std::string text) {
    // Keeps the worse of the two: "usermod -u 0 -p x bob" finds irreversible for the user id and
    // destructive for the password, and reports the first.
    result = SecurityValidator::worse(result, lastingWith(tier, std::move(text), note));
  };
  // useradd, usermod and chsh all take the new shell as -s/--shell.
  auto lockingShell = [&] {
    for (const auto& s : optionValuesOf(args, 's', "shell")) {
      if (isNologin(s)) {
        add(root ? Tier::irreversible : Tier::destructive,
            "Gives an account a shell that refuses every login (" + s + ") — it is locked out.");
      }
    }
  };
  if (cmd == "useradd" || cmd == "adduser" || cmd == "usermod" || cmd == "luseradd" || cmd == "lusermod") {
    if (setsUid0(args)) add(Tier::irreversible, "Gives an account root's user id — a second root account.");
    const auto passwords = optionValuesOf(args, 'p', "password");
    // The bare flag counts too, even when no value is read for it.
    if (!passwords.empty() || hasWord(args, {"-p", "--password"})) {
      add(root ? Tier::irreversible : Tier::destructive,
          "Sets an account's password to one written on the line (or to none) — whoever sees it can log in.");
    }
    for (const auto& g : optionValuesOf(args, 'G', "groups")) {
      // Each -G value is tested as a whole list, and the message quotes the list as typed.
      if (isAdminGroup(g))
        add(Tier::destructive, "Adds an account to a group that administers the machine (" + g + ").");
    }
    // The primary group is a separate option from -G, and here root's group alone is looked for,
    // by name or number.
    for (const auto& g : optionValuesOf(args, 'g', "gid")) {
      if (g == "0" || g == "root") add(Tier::destructive, "Makes root's group an account's own group.");
    }
    lockingShell();
    // In usermod -L locks the password; useradd has no such lock, so it is left out.
    if (cmd != "useradd" && (hasShortLetter(args, 'L') || hasWord(args, {"--lock"}))) {
      add(root ? Tier::irreversible : Tier::destructive, kLocksPassword);
    }
    for (const auto& e : optionValuesOf(args, 'e', "expiredate")) {
      // An empty date or -1 removes the expiry, so neither locks anyone out.
      if (e != "-1" && !e.empty())
        add(root ? Tier::irreversible : Tier::destructive,
            "Sets the day an account expires (" + e + ") — after it, it can no longer log in.");
    }
    // Debian's "adduser USER GROUP" adds to a group.
    const auto ops = operandsOf(args);
    // Exactly two operands are needed: with one, adduser creates a user and names no group.
    if (cmd == "adduser" && ops.size() == 2 && isAdminGroup(ops[1])) {
      add(Tier::destructive, "Adds an account to a group that administers the machine (" + ops[1] + ").");
    }
  } else if (cmd == "userdel" || cmd == "deluser" || cmd == "luserdel") {
    const bool home = hasWord(args, {"-r", "--remove", "--remove-home", "--remove-all-files"}) ||
                      hasShortLetter(args, 'r');
    // Either a lost home or the root account makes it irreversible; when both hold, the text
    // speaks of the home folder.
    if (home || root) {
      add(Tier::irreversible,
          home ? "Deletes an account together with its home folder and mail." : "Deletes the root account.");
    } else if (!account.empty()) {
      // Reached only with a named account; userdel without an operand deletes nothing and adds no
      // finding.
      add(Tier::destructive, "Deletes the account " + account + " — its files are left without an owner.");
    }
  } else if (cmd == "chsh") {
    lockingShell();
  } else if (cmd == "passwd") {
    if (hasShortLetter(args, 'l') || hasWord(args, {"--lock"})) {
      add(root ? Tier::irreversible : Tier::destructive, kLocksPassword);
    }
    if (hasWord(args, {"--stdin"}))
      add(root ? Tier::irreversible : Tier::destructive,
          "Sets an account's password from the input — whoever wrote it knows it.");
  } else if (cmd == "chpasswd" || cmd == "newusers") {
    // The accounts stand in the input, not on the line, so root cannot be told apart and the tier
    // is fixed.
    add(Tier::destructive, "Sets account passwords from the input — whoever wrote it knows them.");
  } else if (cmd == "gpasswd") {
    // Without arguments gpasswd has no group to change. An administering group alters the wording
    // below, not the tier.
    if (!args.empty()) {
      const auto ops = operandsOf(args);
      const bool admin = std::any_of(ops.begin(), ops.end(), [](const std::string& o) { return isAdminGroup(o); });
      add(Tier::destructive, std::string("Changes a group's members, administrators or password") +
                                 (admin ? " — one that administers the machine." : "."));
    }
  } else if (cmd == "chage") {
    // Listing and help only print, so they stay safe.
    if (!hasWord(args, {"-l", "--list", "-h", "--help"})) {
      const auto expires = optionValuesOf(args, 'E', "expiredate");
      const bool expiring = std::any_of(expires.begin(), expires.end(), [](const std::string& e) { return e != "-1"; });
      // "chage -E -1 bob" lifts an expiry, so it falls to the caution branch with the other
      // password-age changes.
      if (expiring) {
        add(root ? Tier::irreversible : Tier::destructive,
            "Sets the day an account expires — after it, it can no longer log in.");
      } else {
        add(Tier::caution, "Changes when an account's password must change.");
      }
    }
  } else if (cmd == "install") {
    // "install -m 4755 /bin/bash x": a copy of a shell that runs as its owner.
    const auto modes = optionValuesOf(args, 'm', "mode");
    const bool setuid = std::any_of(modes.begin(), modes.end(), [](const std::string& m) { return isSetuidMode(m); });
    const auto ops = operandsOf(args);
    // Both halves are needed: "install -m 755 /bin/bash x" is a plain copy, and a setuid mode
    // without a shell among the operands adds nothing here.
    if (setuid && std::any_of(ops.begin(), ops.end(), [](const std::string& o) { return isShellOrInterpreter(o); })) {
      add(Tier::irreversible,
          "Makes a copy of a shell that runs as its owner for every user — a root shell for anyone.");
    }
  } else if (cmd == "setcap") {
    const auto ops = operandsOf(args);
    const bool powerful = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      const auto lower = text::lowercase(a);
      // Capabilities are searched inside the word, so "cap_net_raw,cap_setuid+ep" is caught.
      // "all+ep" and "=ep" name no single capability but grant them all, and are compared whole.
      return lower.find("cap_setuid") != std::string::npos || lower.find("cap_sys_admin") != std::string::npos ||
             lower.find("cap_dac_override") != std::string::npos || lower.find("cap_setgid") != std::string::npos ||
             lower.find("cap_sys_ptrace") != std::string::npos || lower == "all+ep" || lower == "=ep";
    });
    if (powerful) {
      const bool shell = std::any_of(ops.begin(), ops.end(),
                                     [](const std::string& o) { return isShellOrInterpreter(o); });
      // A shell or interpreter with these powers hands them to whoever starts it, hence the higher
      // tier.
      add(shell ? Tier::irreversible : Tier::destructive,
          "Gives a program root's powers for every user who runs it (setcap).");
    }
  }
  return result;
}

}  // namespace korvex::class_rules
