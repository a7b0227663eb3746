// Backups, snapshots and volumes deleted: the copies a person falls back on
// when everything else is lost. Their dry runs and listings change nothing.

#include <algorithm>

#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

// Serves the restic, borg, rclone, duplicity and kopia branches; zfs and the LVM commands are
// checked for their own flags.
bool dryRun(const Words& args) {
  return hasWord(args, {"--dry-run", "-n", "--dryrun", "--simulate"}) ||
         std::any_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "--dry-run="); });
}

// Gives the destructive tier and wording shared by most branches. The argument lands in the middle
// of a sentence, so it must be a noun phrase such as "backup snapshots". Milder and graver cases
// call lastingWith directly.
RiskAssessment deletes(const std::string& what, bool privileged) {
  return lastingWith(Tier::destructive, "Deletes " + what + " — the copies you would restore from are gone.",
                     privilegeNote(privileged));
}

}  // namespace

// Finds the subcommand, then goes to the branch for the tool, where the first deletion recognised
// is returned at once. Whatever no branch recognises, listings and backups being made included,
// ends as safe.
RiskAssessment backupDeletion(const std::string& cmd, const Words& args, bool privileged) {
  auto ops = operandsOf(args);
  // Global options stand before the subcommand, some with a value
  // ("restic -r REPO forget"): the subcommand is the first known word.
  static const StringSet subcommands{"forget",   "prune",      "key",       "delete", "rdelete", "recreate", "compact",
                                     "purge",    "deletefile", "rmdirs",    "sync",   "dedupe",  "cleanup",  "move",
                                     "snapshot", "snap",       "subvolume", "sub",    "subv",    "subvol",   "rm"};
  if (cmd == "restic" || cmd == "borg" || cmd == "borg2" || cmd == "rclone" || cmd == "kopia" || cmd == "btrfs" ||
      cmd == "snapper") {
    const auto at = std::find_if(ops.begin(), ops.end(), [](const std::string& o) {
      return subcommands.contains(o) || text::startsWith(o, "remove-");
    });
    // Drops everything before the subcommand, so sub(0) is "forget" even if REPO was taken for an
    // operand. When no known word is found all operands go, and no subcommand test below can
    // match.
    ops.erase(ops.begin(), at);
  }
  // Past the end it gives an empty string, so short command lines need no length checks.
  auto sub = [&](std::size_t k) { return k < ops.size() ? ops[k] : std::string(); };
  if (cmd == "restic") {
    if (dryRun(args)) return RiskAssessment::safe;
    if (sub(0) == "forget") return deletes("backup snapshots (restic forget)", privileged);
    // Milder than forget: the snapshots themselves stay restorable.
    if (sub(0) == "prune")
      return lastingWith(Tier::caution, "Deletes backup data no snapshot refers to (restic prune).");
    if (sub(0) == "key" && (sub(1) == "remove" || sub(1) == "rm"))
      return deletes("a key of the backup repository", privileged);
  } else if (cmd == "borg" || cmd == "borg2") {
    if (dryRun(args)) return RiskAssessment::safe;
    // In borg, prune removes whole archives, unlike restic's prune, so it ranks with delete. The
    // counterpart of restic's prune is compact, below.
    if (sub(0) == "delete" || sub(0) == "rdelete" || sub(0) == "prune" || sub(0) == "recreate") {
      return deletes("backup archives (borg " + sub(0) + ")", privileged);
    }
    if (sub(0) == "compact")
      return lastingWith(Tier::caution, "Frees the space of deleted backup archives (borg compact).");
  } else if (cmd == "rclone") {
    // Interactive mode asks before it changes anything, so it is treated like a dry run.
    if (dryRun(args) || hasWord(args, {"--interactive", "-i"})) return RiskAssessment::safe;
    static const StringSet removes{"delete", "purge", "deletefile", "rmdirs", "sync", "dedupe", "cleanup"};
    // After the subcommand, sub(1) is the source and sub(2) the destination: "rclone sync a: b:"
    // reads "Makes b: match a:". The other subcommands act on sub(1), replaced by "the remote" if
    // it is absent.
    if (removes.contains(sub(0))) {
      return lastingWith(Tier::destructive,
                         sub(0) == "sync"
                             ? "Makes " + sub(2) + " match " + sub(1) +
                                   " (rclone sync) — files there that the source lacks are deleted."
                             : "Deletes files on " + (sub(1).empty() ? std::string("the remote") : sub(1)) +
                                   " (rclone " + sub(0) + ").",
                         privilegeNote(privileged));
    }
    // Only caution, because the files still exist at the destination.
    if (sub(0) == "move")
      return lastingWith(Tier::caution, "Moves files — the sources are deleted once copied (rclone move).");
  } else if (cmd == "duplicity") {
    if (dryRun(args)) return RiskAssessment::safe;
    // Without --force, cleanup just lists what it would delete.
    if (text::startsWith(sub(0), "remove-") || (sub(0) == "cleanup" && hasWord(args, {"--force"}))) {
      return deletes("backup sets (duplicity " + sub(0) + ")", privileged);
    }
  } else if (cmd == "kopia") {
    if (dryRun(args)) return RiskAssessment::safe;
    // An expire without --delete only reports which snapshots would go, so it needs the flag to
    // count.
    if ((sub(0) == "snapshot" || sub(0) == "snap") &&
        (sub(1) == "delete" || sub(1) == "rm" || (sub(1) == "expire" && hasWord(args, {"--delete"})))) {
      return deletes("backup snapshots (kopia)", privileged);
    }
  } else if (cmd == "zfs") {
    // With -n, zfs destroy goes through the motions and deletes nothing.
    if (sub(0) == "destroy" && !hasWord(args, {"-n"}) && !hasShortLetter(args, 'n')) {
      return deletes("ZFS datasets or snapshots (zfs destroy)", privileged);
    }
  } else if (cmd == "timeshift") {
    if (hasWord(args, {"--delete", "--delete-all"})) return deletes("system snapshots (timeshift)", privileged);
  } else if (cmd == "snapper") {
    if (sub(0) == "delete" || sub(0) == "rm" || sub(0) == "cleanup")
      return deletes("file-system snapshots (snapper)", privileged);
  } else if (cmd == "btrfs") {
    // "btrfs subvolume delete", abbreviated as btrfs allows ("sub del").
    if (text::startsWith("subvolume", sub(0)) && sub(0).size() >= 3 && !sub(1).empty() &&
        (text::startsWith("delete", sub(1)) || sub(1) == "rm")) {
      // The typed word is tested as a prefix of the full one, and an empty word is a prefix of
      // everything; the length and emptiness tests keep a bare "btrfs" or "btrfs subvolume" out.
      return deletes("btrfs subvolumes and snapshots", privileged);
    }
  } else if (cmd == "lvremove" || cmd == "vgremove" || cmd == "pvremove" ||
             (cmd == "lvm" && (sub(0) == "lvremove" || sub(0) == "vgremove" || sub(0) == "pvremove"))) {
    // LVM's test mode changes no metadata.
    if (hasWord(args, {"--test", "-t"})) return RiskAssessment::safe;
    // Irreversible rather than destructive, since a volume may hold the live data and not just a
    // copy of it.
    return lastingWith(Tier::irreversible, "Deletes logical volumes or their groups — the data on them is gone.",
                       privilegeNote(privileged));
  } else if (cmd == "virsh") {
    if (sub(0) == "snapshot-delete" || sub(0) == "vol-delete" || sub(0) == "vol-wipe") {
      return deletes("virtual machine snapshots or volumes (virsh " + sub(0) + ")", privileged);
    }
  } else if (cmd == "qemu-img") {
    // The snapshot subcommand also lists and creates; -d is the deleting form.
    if (sub(0) == "snapshot" && hasWord(args, {"-d"})) return deletes("a disk image snapshot (qemu-img)", privileged);
  } else if (cmd == "aws") {
    static const StringSet backups{
        "delete-snapshot",       "delete-volume",       "delete-db-snapshot", "delete-db-cluster-snapshot",
        "delete-recovery-point", "delete-backup-vault", "delete-backup",      "deregister-image",
        "delete-snapshots"};
    // The service name comes first ("aws ec2 delete-snapshot"), so any position counts. Whole
    // names are compared, which leaves "describe-snapshots" safe.
    if (std::any_of(ops.begin(), ops.end(), [&](const std::string& o) { return backups.contains(o); })) {
      return deletes("cloud snapshots, volumes or backups (aws)", privileged);
    }
  } else if (cmd == "gcloud" || cmd == "az" || cmd == "doctl") {
    const bool snapshot = std::any_of(ops.begin(), ops.end(), [](const std::string& o) {
      return o == "snapshots" || o == "snapshot" || o == "backups" || o == "backup" || o == "disks" || o == "disk" ||
             o == "volume" || o == "volumes";
    });
    const bool removes = std::any_of(ops.begin(), ops.end(), [](const std::string& o) {
      return o == "delete" || o == "rm" || o == "remove" || o == "purge";
    });
    // These tools put the noun and the verb in separate words, as in "gcloud compute snapshots
    // delete x". Both must appear: "snapshots list" has no deleting verb, and "instances delete"
    // names no backup or disk.
    if (snapshot && removes) return deletes("cloud snapshots, disks or backups (" + cmd + ")", privileged);
  }
  return RiskAssessment::safe;
}

}  // namespace korvex::class_rules
