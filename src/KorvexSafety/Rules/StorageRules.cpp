// Formatters, partition editors, pool managers and wipers. Most of them also
// list, print, verify or pretend, and an image file is formatted as often as
// a disk: those forms read or change one file, not a drive.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRules.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

// The shared text of the worst outcome. It is given when a device is hit, and also when the words
// do not show that only a file is meant.
constexpr const char* kFormats = "Formats, repartitions, or wipes a storage device — destroys all data on it.";
constexpr const char* kPrivilegeNote = "Runs as root (sudo) — affects the whole system, not just your files.";

// The sudo note goes behind the main text, so the first finding stays the one about the command
// itself. The third field is true only in the safe tier.
RiskAssessment finding(Tier tier, std::string text, bool privileged) {
  RiskAssessment r{tier, {std::move(text)}, tier == Tier::safe, std::nullopt};
  if (privileged) r.findings.emplace_back(kPrivilegeNote);
  return r;
}

// The sudo note is itself the main text here, so false is passed on; true would list it twice.
RiskAssessment readOnly(bool privileged) {
  return privileged ? finding(Tier::caution, kPrivilegeNote, false) : RiskAssessment::safe;
}

// True if at least one of the flags is present. Short letters keep their case, while ParsedArgs
// stores long names in lower case and without dashes, so longNames has to be written that way. A
// cluster is stored letter by letter: "-lu" answers to both l and u.
bool hasAny(const SecurityValidator::ParsedArgs& p, std::string_view shortLetters,
            std::initializer_list<std::string_view> longNames) {
  for (const char c : shortLetters) {
    if (p.shortFlags.contains(std::string(1, c))) return true;
  }
  return std::any_of(longNames.begin(), longNames.end(),
                     [&](std::string_view n) { return p.longFlags.contains(std::string(n)); });
}

// True if no flag lies outside the two lists. With no flags at all it is true as well, so a caller
// that needs a flag to be there must test for that itself, as the --help check in storageTool
// does.
bool onlyFlags(const SecurityValidator::ParsedArgs& p, std::string_view shortLetters,
               std::initializer_list<std::string_view> longNames) {
  const bool shortOk = std::all_of(p.shortFlags.begin(), p.shortFlags.end(), [&](const std::string& f) {
    return f.size() == 1 && shortLetters.find(f[0]) != std::string_view::npos;
  });
  const bool longOk = std::all_of(p.longFlags.begin(), p.longFlags.end(), [&](const std::string& f) {
    return std::find(longNames.begin(), longNames.end(), f) != longNames.end();
  });
  return shortOk && longOk;
}

// A word the shell fills in when the line runs, or a glob: it may name any
// device.
bool unknownTarget(std::string_view word) {
  // The home folder is expanded first, so "$HOME/disk.img" counts as known, while "$DISK" keeps
  // its "$" and counts as unknown.
  const auto expanded = SecurityValidator::expandHome(word);
  return expanded.find('$') != std::string::npos || expanded.find('`') != std::string::npos;
}

// Canonicalizing turns "/tmp/../dev/sda" into "/dev/sda", which a prefix test on the word itself
// would miss. It also puts a "/" before a relative word, so "dev/sda" would pass for a device if
// the cleaned word were not required to start with "/".
bool deviceLike(std::string_view word) {
  const auto cleaned = SecurityValidator::cleanTarget(word);
  const auto path = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome(cleaned));
  // A glob is no device unless it lies in /dev ("/dev/sd*").
  return SecurityValidator::isRawDevice(cleaned) ||
         (text::startsWith(cleaned, "/") && text::startsWith(path, "/dev/")) || path == "/dev" || unknownTarget(word);
}

// A formatter or wiper aimed at files: each is judged by what it names.
RiskAssessment fileTargets(const std::string& cmd, const Words& targets, bool privileged, bool shred, bool removes) {
  // With no operand, nothing shows that a mere file is meant, so the worst case is assumed.
  if (targets.empty()) return finding(Tier::irreversible, kFormats, privileged);
  // Devices get a pass of their own: in "mkfs.ext4 disk.img /dev/sdb" the second operand decides,
  // though the first is an ordinary file.
  for (const auto& t : targets) {
    if (deviceLike(t)) return finding(Tier::irreversible, kFormats, privileged);
  }
  for (const auto& t : targets) {
    // These kinds are settled before the milder verdicts below, which would describe "/" or a
    // system folder as if it were one more image file.
    const auto kind = ProtectedTargets::classify(t);
    if (kind == ProtectedTargets::Kind::root || kind == ProtectedTargets::Kind::home) {
      return finding(Tier::irreversible, "Overwrites every file in " + t + " beyond recovery.", privileged);
    }
    if (kind == ProtectedTargets::Kind::systemFile || kind == ProtectedTargets::Kind::systemLocation) {
      return finding(Tier::irreversible, "Overwrites a protected system location (" + t + ").", privileged);
    }
  }
  // startupWrite returns a finished assessment, so the sudo note is handed to it instead of being
  // added by finding.
  const std::vector<std::string> then = privileged ? std::vector<std::string>{kPrivilegeNote}
                                                   : std::vector<std::string>{};
  for (const auto& t : targets) {
    if (auto startup = ProtectedTargets::startupWrite(t, then)) return *startup;
  }
  const auto named = text::join(targets, " ");
  // Shredding ranks above formatting an image file: its whole effect is that the old contents
  // cannot be brought back.
  if (shred) {
    return finding(Tier::destructive,
                   "Overwrites " + named + " so that it cannot be recovered" + (removes ? ", then deletes it." : "."),
                   privileged);
  }
  // Swap space is written over a regular file whatever it held: no image
  // file is made for it.
  if (cmd == "mkswap") {
    return finding(Tier::destructive, "Writes swap space over " + named + " — what it held is lost.", privileged);
  }
  return finding(Tier::caution, "Formats the image file " + named + " (" + cmd + ") — what it held is lost.",
                 privileged);
}

}  // namespace

// An empty result means no verdict, and the caller goes on with its other rules: the command is no
// storage tool, or it is cryptsetup or badblocks in a form not listed as wiping. For the others,
// the branches pick out the forms that only read or do less harm, and what none of them claims
// falls through to the irreversible verdict at the end. A bare "fdisk disk.img", which opens an
// editor, ends there.
std::optional<RiskAssessment> storageTool(const std::string& cmd, const Words& args, bool privileged) {
  static const StringSet formatters{"mkswap",    "mke2fs",  "mkdosfs",    "mkntfs",
                                    "mkexfatfs", "mkudffs", "mkreiserfs", "mkfatfs"};
  static const StringSet editors{"fdisk", "gdisk",  "sgdisk", "sfdisk", "cfdisk",     "cgdisk", "gpt",
                                 "gpart", "parted", "wipefs", "zpool",  "blkdiscard", "shred"};
  const SecurityValidator::ParsedArgs p(args);
  // The prefixes cover families such as "mkfs.ext4" and "newfs_apfs"; the set adds formatters
  // whose names start otherwise.
  const bool formatter = text::startsWith(cmd, "mkfs") || text::startsWith(cmd, "newfs") || formatters.contains(cmd);
  if (cmd == "cryptsetup") {
    static const StringSet wipes{"luksformat", "erase", "lukserase", "reencrypt"};
    // Each argument is compared whole and in lower case, so "luksFormat" matches wherever it
    // stands among the options.
    if (std::none_of(args.begin(), args.end(),
                     [](const std::string& a) { return wipes.contains(text::lowercase(a)); })) {
      return std::nullopt;
    }
    return finding(Tier::irreversible, kFormats, privileged);
  }
  if (cmd == "badblocks") {
    // -w is the mode that writes test patterns over what the device holds; the other modes are
    // left to the caller.
    if (!hasAny(p, "w", {"write-mode"})) return std::nullopt;
    return finding(Tier::irreversible, kFormats, privileged);
  }
  if (!formatter && !editors.contains(cmd)) return std::nullopt;
  // "--help" and "--version" print and stop.
  if (!p.longFlags.empty() && onlyFlags(p, "", {"help", "version"}) && p.shortFlags.empty())
    return readOnly(privileged);
  if (formatter || cmd == "shred") {
    // The operands; a number after the target is its size.
    Words targets = p.positionals;
    // ParsedArgs does not know which options take a value: "shred -n 3 key.txt" gives it the
    // operands 3 and key.txt. The raw words are walked again here, and only key.txt is kept.
    if (cmd == "shred") {
      // The values of its options are no files.
      targets.clear();
      for (std::size_t k = 0; k < args.size(); ++k) {
        const auto& a = args[k];
        // A glued value such as "-n3" starts with a dash and is dropped together with its option,
        // so only the separated forms have to skip a word.
        if (a == "-n" || a == "-s" || a == "--iterations" || a == "--size" || a == "--random-source") {
          ++k;
        } else if (a == "--") {
          targets.insert(targets.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
          break;
        } else if (!text::startsWith(a, "-") || a == "-") {
          targets.push_back(a);
        }
      }
    }
    return fileTargets(cmd, targets, privileged, cmd == "shred", cmd == "shred" && hasAny(p, "u", {"remove"}));
  }
  const auto& ps = p.positionals;
  if (cmd == "fdisk" || cmd == "gdisk") {
    if (hasAny(p, "lhV", {"list", "help", "version"})) return readOnly(privileged);
  } else if (cmd == "sfdisk") {
    // Two tests, because sfdisk's options can be combined: a listing flag settles nothing when an
    // editing one stands beside it. The --part options count as editing by their presence, whether
    // or not a new value follows. With no flag from the first list, sfdisk takes its layout from a
    // script, so that form falls through.
    const bool action = hasAny(p, "dlJsVgFTnh",
                               {"dump", "list", "json", "show-size", "verify", "show-geometry", "list-free",
                                "list-types", "no-act", "help", "version"});
    const bool writes = hasAny(p, "AraNbX",
                               {"delete", "activate", "reorder", "append", "relocate", "move-data", "backup", "label",
                                "label-nested", "wipe", "wipe-partitions"}) ||
                        p.longFlags.contains("part-type") || p.longFlags.contains("part-label") ||
                        p.longFlags.contains("part-uuid") || p.longFlags.contains("part-attrs");
    if (action && !writes) return readOnly(privileged);
  } else if (cmd == "sgdisk") {
    // -P keeps sgdisk from saving anything, whatever else is asked. Without it, no flag outside
    // the printing list may occur: "-p" passes, but "-p -n 1:0:0" does not, since n creates a
    // partition.
    if (hasAny(p, "P", {"pretend"}) ||
        onlyFlags(p, "pviOLb?V", {"print", "verify", "info", "print-mbr", "list-types", "backup", "help", "version"})) {
      return readOnly(privileged);
    }
  } else if (cmd == "parted") {
    if (hasAny(p, "lhv", {"list", "help", "version"})) return readOnly(privileged);
    // select is listed because it turns the commands after it to another device.
    static const StringSet changes{"mklabel",  "mktable",     "mkpart", "mkpartfs", "rm",     "resizepart", "resize",
                                   "move",     "cp",          "name",   "set",      "toggle", "rescue",     "mkfs",
                                   "disk_set", "disk_toggle", "type",   "check",    "select"};
    // After the device, the commands of a script; none is interactive.
    if (ps.size() >= 2 && std::none_of(ps.begin() + 1, ps.end(), [](const std::string& c) {
          // A word the shell has yet to fill in could become one of these commands, so it counts
          // as a change. "parted disk.img print" has neither and only reads; a device alone opens
          // an interactive session and falls through.
          return changes.contains(text::lowercase(c)) || unknownTarget(c);
        })) {
      return readOnly(privileged);
    }
  } else if (cmd == "wipefs") {
    // Without -a or -o it lists the signatures; -n erases nothing.
    if (!hasAny(p, "ao", {"all", "offset"}) || hasAny(p, "n", {"no-act"})) return readOnly(privileged);
  } else if (cmd == "gpart" || cmd == "gpt") {
    // The subcommand is expected as the first operand; create, delete, destroy and the like fall
    // through.
    if (!ps.empty() && (ps[0] == "show" || ps[0] == "list" || ps[0] == "status")) return readOnly(privileged);
  } else if (cmd == "zpool") {
    static const StringSet reads{"status", "list", "history", "iostat", "get", "events", "help", "version", "wait"};
    static const StringSet wipes{"create", "labelclear", "add", "attach", "replace", "split"};
    // A bare "zpool import" only lists the pools it finds; with a pool's name or -a it imports
    // them.
    if (ps.empty() || reads.contains(ps[0]) || (ps[0] == "import" && ps.size() == 1 && !hasAny(p, "a", {}))) {
      return readOnly(privileged);
    }
    if (ps[0] == "destroy") {
      return finding(Tier::irreversible,
                     "Destroys the storage pool" + (ps.size() > 1 ? " " + ps[1] : std::string()) +
                         " and every dataset and snapshot in it.",
                     privileged);
    }
    // Subcommands outside wipes, such as scrub or export, change a pool without taking over a disk
    // and stop at a caution. Those in wipes fall through to the irreversible verdict.
    if (!wipes.contains(ps[0])) {
      return finding(Tier::caution, "Changes the state of a storage pool (zpool " + ps[0] + ").", privileged);
    }
  }
  return finding(Tier::irreversible, kFormats, privileged);
}

// True if an option keeps the command from acting. assessVerb asks this ahead of its own rules and
// skips them on true, so an option belongs here only if it suppresses the whole action.
bool printsOnly(const std::string& cmd, const Words& args) {
  const SecurityValidator::ParsedArgs p(args);
  if (cmd == "rsync") return hasAny(p, "n", {"dry-run"});
  if (cmd == "apt" || cmd == "apt-get" || cmd == "aptitude") {
    return hasAny(p, "s", {"simulate", "dry-run", "just-print", "recon", "no-act"});
  }
  if (cmd == "dpkg") return hasAny(p, "", {"no-act", "dry-run", "simulate"});
  if (cmd == "zypper") return hasAny(p, "D", {"dry-run"});
  // --assumeno answers no to the questions asked, so the transaction is not carried out.
  if (cmd == "dnf" || cmd == "yum" || cmd == "microdnf") return hasAny(p, "", {"assumeno"});
  if (cmd == "pacman") {
    // "-Rp" prints what would be removed; "-Rh" is the help of -R.
    return hasAny(p, "ph", {"print", "help"});
  }
  if (cmd == "aws") {
    // The skeleton of a request's input, printed; nothing is sent.
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) {
                         // The "=" is part of the prefix, so a longer option that merely begins
                         // the same way is not taken for this one.
                         return a == "--generate-cli-skeleton" || text::startsWith(a, "--generate-cli-skeleton=");
                       }) ||
           (!args.empty() && args.back() == "help");
  }
  return false;
}

}  // namespace korvex::class_rules
