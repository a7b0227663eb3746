// Commands that act on what lives outside the files of this machine, or on
// the whole system through a manager: containers with the host inside,
// cluster and infrastructure tools, package managers, database clients and
// cloud command-line tools. Each judged by what it removes and how widely.

#include <algorithm>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "KorvexSafety/Rules/ClassRules.hpp"
#include "KorvexSafety/Rules/DestroyingSubcommands.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

constexpr const char* kRootNote = "Runs as root (sudo) — affects the whole system, not just your files.";

// The third field is true for a caution and false for the graver tiers. The root note is a second
// finding, so the main reason stays first.
RiskAssessment lasting(Tier tier, std::string text, bool privileged = false) {
  RiskAssessment r{tier, {std::move(text)}, tier == Tier::caution, std::nullopt};
  if (privileged) r.findings.emplace_back(kRootNote);
  return r;
}

bool has(const Words& args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& a) { return std::find(names.begin(), names.end(), a) != names.end(); });
}

// A short flag, alone or in a cluster ("-af" holds "a").
bool hasShort(const Words& args, char letter) {
  // Words with two dashes are left out, so "--all" does not count as holding "a". Any single-dash
  // word is read as a cluster, whatever its length.
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find(letter, 1) != std::string::npos;
  });
}

// An option's separate value cannot be told from an operand here and stays in the list, which is
// why several rules below search for their verb instead of reading position 0.
Words positionals(const Words& args) {
  Words out;
  for (const auto& a : args) {
    if (!a.empty() && a[0] != '-') out.push_back(a);
  }
  return out;
}

// --- Containers ---------------------------------------------------------------

// The options of "docker run" (and podman's, nerdctl's) that take the next
// word as their value.
const StringSet& containerValueOptions() {
  // containerRun relies on this set to find the image. If "--name" were missing, "run --name web
  // alpine rm" would take web for the image and "alpine rm" for the command.
  static const StringSet set{"-v",
                             "--volume",
                             "--mount",
                             "-e",
                             "--env",
                             "--env-file",
                             "--name",
                             "-w",
                             "--workdir",
                             "-p",
                             "--publish",
                             "-u",
                             "--user",
                             "--entrypoint",
                             "--network",
                             "--net",
                             "-h",
                             "--hostname",
                             "-l",
                             "--label",
                             "--pid",
                             "--ipc",
                             "--uts",
                             "--userns",
                             "--cap-add",
                             "--cap-drop",
                             "--device",
                             "--security-opt",
                             "--platform",
                             "--restart",
                             "-m",
                             "--memory",
                             "--cpus",
                             "--add-host",
                             "--dns",
                             "--log-driver",
                             "--log-opt",
                             "--tmpfs",
                             "--ulimit",
                             "--gpus",
                             "--runtime",
                             "--volumes-from",
                             "--cidfile",
                             "--stop-signal",
                             "--shm-size",
                             "--pull",
                             "--cgroupns",
                             "--ip",
                             "--mac-address",
                             "--health-cmd",
                             "--group-add",
                             "--label-file",
                             "--expose",
                             "--link",
                             "--cpuset-cpus",
                             "--memory-swap",
                             "--pod",
                             "--annotation",
                             "--secret",
                             "--attach",
                             "-a",
                             "--stop-timeout",
                             "--cgroup-parent",
                             "--device-cgroup-rule",
                             "--init-path",
                             "--isolation",
                             "--kernel-memory",
                             "--oom-score-adj",
                             "--sysctl",
                             "--tz",
                             "--arch",
                             "--os",
                             "--variant",
                             "--detach-keys",
                             "--cpu-shares",
                             "-c",
                             "--blkio-weight"};
  return set;
}

// A folder on the host whose bind mount puts the host inside: the root, the
// home folders and the system folders.
bool hostFolderInside(const std::string& source) {
  // Every kind other than ordinary counts, so a new protected kind in classifyTarget is picked up
  // here without a change.
  const auto kind = SecurityValidator::classifyTarget(source);
  return kind != SecurityValidator::TargetKind::ordinary;
}

// The two findings are independent. A read-only mount of the host's root sets hostInside without
// rootReach, and --cap-add=all sets rootReach without hostInside. hostInside makes the inner
// command be judged as if run on the host; rootReach earns a caution of its own, whatever the
// command is.
struct ContainerRun {
  Words inner;                                              // the command the container runs
  std::vector<std::pair<std::string, std::string>> mounts;  // container path → host path
  bool hostInside = false;
  std::optional<std::string> rootReach;  // the option giving it root's reach into the host, as written
};

// The two syntaxes mark read-only differently: --mount has a field of its own, while -v has a
// third colon part that may list several modes, as in "/etc:/host:ro,z".
bool readOnlyMount(std::string_view spec, bool mountSyntax) {
  if (mountSyntax) {
    for (auto field : text::split(spec, ',')) {
      if (field == "readonly" || field == "ro" || field == "readonly=true" || field == "ro=true") return true;
    }
    return false;
  }
  const auto pieces = text::split(spec, ':');
  // Without a third part no mode was given, and the mount is writable.
  if (pieces.size() < 3) return false;
  for (auto mode : text::split(pieces[2], ',')) {
    if (mode == "ro") return true;
  }
  return false;
}

// Records a mount only when its source is a protected host folder; for any other source the run
// stays as it was. "type=bind,source=/,target=/host" gives source "/" and target "/host", the same
// as "/:/host" in the short form.
void readMount(const std::string& spec, bool mountSyntax, ContainerRun& run) {
  std::string source, target;
  if (mountSyntax) {
    for (auto field : text::split(spec, ',')) {
      const auto eq = field.find('=');
      // Fields without a value, such as "readonly", say nothing about the paths; readOnlyMount
      // looks at them.
      if (eq == std::string_view::npos) continue;
      const auto key = field.substr(0, eq);
      const auto value = std::string(field.substr(eq + 1));
      if (key == "source" || key == "src") source = value;
      if (key == "target" || key == "destination" || key == "dst") target = value;
    }
  } else {
    const auto pieces = text::split(spec, ':');
    // A single path is a volume made by the container tool, with no host folder behind it.
    if (pieces.size() < 2) return;
    source = std::string(pieces[0]);
    target = std::string(pieces[1]);
  }
  if (source.empty() || target.empty() || !hostFolderInside(source)) return;
  run.hostInside = true;
  // A socket stays a way in when mounted read-only.
  if (!run.rootReach && (!readOnlyMount(spec, mountSyntax) || text::endsWith(source, ".sock"))) {
    // Kept as the user wrote it, because the finding quotes it. The first option that gives this
    // reach is the one reported, here and in containerRun.
    run.rootReach = (mountSyntax ? "--mount " : "-v ") + spec;
  }
  // The home folder is expanded now, since onHostPaths pastes this path inside single quotes,
  // where a shell would leave "~" as it is.
  run.mounts.emplace_back(target, SecurityValidator::expandHome(source));
}

// Starts just after "run" or "exec", reads the options, steps over the image or container name and
// keeps the rest as the inner command. In "run -v /:/host alpine rm -rf /host/etc" the mount is
// recorded, alpine is skipped and the inner command is "rm -rf /host/etc".
ContainerRun containerRun(const Words& args, std::size_t from) {
  ContainerRun run;
  std::optional<std::string> entrypoint;
  std::size_t k = from;
  for (; k < args.size(); ++k) {
    const auto& a = args[k];
    // "--" ends the options, so the word after it is the image even if it starts with a dash.
    if (a == "--") {
      ++k;
      break;
    }
    if (a.empty() || a[0] != '-') break;
    const auto eq = a.find('=');
    const auto name = a.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
      // NOLINTNEXTLINE(bugprone-branch-clone): two spellings of a valued flag
    } else if (containerValueOptions().contains(a) && k + 1 < args.size()) {
      // The index moves on to the value so that the next round does not take it for the image.
      value = args[++k];
    } else if (a.size() > 2 && a[1] != '-' && containerValueOptions().contains(std::string("-") + a.back()) &&
               k + 1 < args.size()) {
      value = args[++k];  // "-itv /:/host"
    } else if (a.size() > 2 && a[1] == 'v') {
      value = a.substr(2);  // "-v/:/host"
      readMount(*value, false, run);
      continue;
    }
    // Checked before the words without a value are left behind, because this switch is mostly
    // written bare. "--privileged=false" does not count.
    if (name == "--privileged" && (!value || *value == "true")) {
      run.hostInside = true;
      if (!run.rootReach) run.rootReach = "--privileged";
    }
    // Plain switches such as --rm or -it end here; everything below reads a value.
    if (!value) continue;
    // The last letter is tested as well, because in "-itv /:/host" the name is the whole cluster
    // and equals neither spelling.
    if (name == "-v" || name == "--volume" || (a.size() > 2 && a[1] != '-' && a.back() == 'v'))
      readMount(*value, false, run);
    if (name == "--mount") readMount(*value, true, run);
    // Sharing a namespace with the host lets the inner command act on the host itself, for example
    // on its processes with --pid=host, so the command has to be judged even without a mount.
    if ((name == "--pid" || name == "--ipc" || name == "--uts" || name == "--userns" || name == "--cgroupns") &&
        *value == "host") {
      run.hostInside = true;
      if (!run.rootReach) run.rootReach = name + "=host";
    }
    if (name == "--cap-add" && !run.rootReach) {
      // Lowercased and compared with and without the prefix, since "SYS_ADMIN" and "CAP_SYS_ADMIN"
      // mean the same capability. hostInside is left alone here, so a capability by itself does
      // not have the inner command judged.
      const auto cap = text::asciiLowercase(*value);
      if (cap == "all" || cap == "sys_admin" || cap == "cap_sys_admin" || cap == "sys_module" || cap == "sys_ptrace")
        run.rootReach = "--cap-add=" + *value;
    }
    if (name == "--entrypoint") entrypoint = *value;
  }
  if (k < args.size()) ++k;  // the image
  // The entrypoint is the program and the words after the image are its arguments, so it goes in
  // front: "--entrypoint rm alpine -rf /host" becomes "rm -rf /host".
  if (entrypoint) run.inner.push_back(*entrypoint);
  run.inner.insert(run.inner.end(), args.begin() + static_cast<std::ptrdiff_t>(std::min(k, args.size())), args.end());
  return run;
}

// The inner command with each mounted container path written as the host
// path it shows: "rm -rf /host/etc" under "-v /:/host" is "rm -rf /etc".
std::string onHostPaths(std::string text, const std::vector<std::pair<std::string, std::string>>& mounts) {
  // Characters that may stand right before or after a path. The single quote matters most, as the
  // caller wraps each word in quotes before the text comes here.
  auto boundary = [](char c) {
    return c == ' ' || c == '\'' || c == '"' || c == '=' || c == ':' || c == '(' || c == ';';
  };
  // Each mount is applied to the text the previous one left, in the order the options were given.
  for (const auto& [inside, host] : mounts) {
    if (inside.empty() || inside.front() != '/') continue;
    // A trailing slash is cut so that "/host/" also matches "/host" and "/host/etc". The root
    // alone stays "/".
    const auto base = inside.size() > 1 && inside.back() == '/' ? inside.substr(0, inside.size() - 1) : inside;
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(base); at != std::string::npos; at = text.find(base, at + 1)) {
      const auto end = at + base.size();
      // Both ends are tested so that a path is replaced as a whole: "/host" matches in
      // "/host/etc", but not in "/hostile" or "/my/host".
      const bool startOk = at == 0 || boundary(text[at - 1]);
      const bool endOk = end == text.size() || text[end] == '/' || boundary(text[end]) || text[end] == ')' ||
                         text[end] == '&' || text[end] == '|';
      // A hit that begins before "from" overlaps text already replaced and is skipped.
      if (!startOk || !endOk || at < from) continue;
      out.append(text, from, at - from);
      auto replacement = host;
      // With the host's root mounted, "/host/etc" must become "/etc" and not "//etc", so the
      // replacement is emptied when a slash follows. "/host" alone still becomes "/".
      if (replacement == "/" && end < text.size() && text[end] == '/') replacement.clear();
      out += replacement;
      from = end;
    }
    // Copies what follows the last replacement, or the whole text when nothing matched.
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

// Judges the tool's own removing subcommands. The command inside a "run" or "exec" is handled by
// assessServiceTools, which keeps the worse of the two results.
RiskAssessment containerRules(const std::string& cmd, const Words& args) {
  const auto ps = positionals(args);
  if (ps.empty()) return RiskAssessment::safe;
  const auto& sub = ps[0];
  const auto second = ps.size() > 1 ? ps[1] : std::string();
  const bool all = has(args, {"--all", "-a"}) || hasShort(args, 'a');
  if (sub == "system" && second == "prune") {
    // Either switch widens the prune beyond stopped containers and dangling images: --all takes
    // every unused image, --volumes takes stored data.
    if (all || has(args, {"--volumes"})) {
      return lasting(Tier::destructive, "Removes every unused container, image, network and build cache (" + cmd +
                                            " system prune) — images and data must be rebuilt or are gone.");
    }
    return lasting(Tier::caution, "Removes stopped containers, unused networks and dangling images.");
  }
  if ((sub == "volume" && (second == "rm" || second == "remove" || second == "prune")) || sub == "volume-rm") {
    return lasting(Tier::destructive, "Deletes container volumes — the data stored in them is gone.");
  }
  if ((sub == "image" || sub == "container" || sub == "builder" || sub == "buildx") && second == "prune") {
    return lasting(all ? Tier::destructive : Tier::caution, "Removes unused " + sub + "s.");
  }
  const bool removesContainers = sub == "rm" || (sub == "container" && (second == "rm" || second == "remove"));
  if (removesContainers) {
    // In "docker rm $(docker ps -aq)" the list is known only when the line runs and may hold every
    // container, so it is ranked with the forced removals.
    const bool computed = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a.find("$(") != std::string::npos || a.find('`') != std::string::npos;
    });
    if (has(args, {"-f", "--force", "-v", "--volumes"}) || hasShort(args, 'f') || computed) {
      return lasting(Tier::destructive, "Force-removes containers and what they hold.");
    }
    return lasting(Tier::caution, "Removes containers.");
  }
  if (sub == "compose" || cmd == "docker-compose") {
    // Searched for in all operands, because the value of -f stays among them: "compose -f web.yml
    // down" has "down" at position 2. Without a volume flag, stopping the services yields no
    // finding.
    const bool down = std::find(ps.begin(), ps.end(), "down") != ps.end();
    if (down && (has(args, {"-v", "--volumes"}) || hasShort(args, 'v'))) {
      return lasting(Tier::destructive, "Stops the services and deletes their volumes — the data in them is gone.");
    }
  }
  return RiskAssessment::safe;
}

// --- Clusters and infrastructure ----------------------------------------------

RiskAssessment clusterRules(const std::string& cmd, const Words& args) {
  const auto ps = positionals(args);
  if (cmd == "kubectl" || cmd == "oc") {
    // The verb may follow an option's value, as in "kubectl -n prod delete pod web", so it is
    // searched for rather than expected first.
    const auto del = std::find(ps.begin(), ps.end(), "delete");
    if (del == ps.end()) return RiskAssessment::safe;
    const bool everyNamespace = has(args, {"-A", "--all-namespaces"});
    const bool all = has(args, {"--all"});
    const bool namespaces = std::any_of(del + 1, ps.end(), [](const std::string& r) {
      // A resource may be written KIND/NAME, so the part before the slash is compared: "ns/prod"
      // is read as "ns".
      const auto kind = text::lowercase(r.substr(0, r.find('/')));
      return kind == "namespace" || kind == "namespaces" || kind == "ns";
    });
    // The widest deletions are tested first; the plain --all rule below would otherwise rank
    // "--all -A" a tier too low.
    if (namespaces || (all && everyNamespace)) {
      return lasting(Tier::irreversible,
                     "Deletes whole Kubernetes namespaces or every matching resource in all of them — everything "
                     "in them is gone.");
    }
    if (all) return lasting(Tier::destructive, "Deletes every resource of the kind in the namespace.");
    return lasting(Tier::caution, "Deletes Kubernetes resources.");
  }
  if (cmd == "helm") {
    if (!ps.empty() && (ps[0] == "uninstall" || ps[0] == "delete" || ps[0] == "del" || ps[0] == "un")) {
      return lasting(Tier::destructive, "Uninstalls a Helm release and deletes its resources.");
    }
    return RiskAssessment::safe;
  }
  if (cmd == "terraform" || cmd == "tofu") {
    if (ps.empty()) return RiskAssessment::safe;
    // Terraform accepts its long options with one dash or two, so both spellings are listed.
    const bool approved = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a == "-auto-approve" || a == "--auto-approve" || a == "-auto-approve=true";
    });
    // "apply -destroy" does the same as "destroy", so it must be caught before the milder rule for
    // apply.
    const bool destroy = ps[0] == "destroy" || (ps[0] == "apply" && has(args, {"-destroy", "--destroy"}));
    if (destroy) {
      return lasting(approved ? Tier::irreversible : Tier::destructive,
                     "Destroys the infrastructure this configuration manages" +
                         std::string(approved ? ", without asking first." : "."));
    }
    if (ps[0] == "apply") {
      return lasting(approved ? Tier::destructive : Tier::caution,
                     approved ? "Applies infrastructure changes without asking first — resources may be replaced or "
                                "destroyed."
                              : "Applies infrastructure changes.");
    }
    return RiskAssessment::safe;
  }
  if (cmd == "pulumi") {
    if (!ps.empty() && ps[0] == "destroy") {
      // --skip-preview counts as approval here, along with --yes and -y in a cluster.
      const bool yes = has(args, {"--yes", "-y", "--skip-preview"}) || hasShort(args, 'y');
      return lasting(yes ? Tier::irreversible : Tier::destructive,
                     "Destroys every resource of the stack" + std::string(yes ? ", without asking first." : "."));
    }
  }
  return RiskAssessment::safe;
}

// --- Package managers ---------------------------------------------------------------

// Packages a Linux system cannot run or boot without.
bool essentialPackage(std::string name) {
  // Lowercased before any comparison, because the names and prefixes below are all in lower case.
  name = text::lowercase(name);
  if (const auto colon = name.find(':'); colon != std::string::npos) name.erase(colon);  // "libc6:amd64"
  if (name.find_first_of("*?[") != std::string::npos) return true;                       // a pattern can match them all
  // A list computed when the line runs ("$(dpkg -l | …)") can hold them all.
  if (text::startsWith(name, "$(") || text::startsWith(name, "`")) return true;
  // These names must match in full, after the architecture suffix has been cut off.
  static const StringSet names{"libc6",
                               "libc-bin",
                               "glibc",
                               "bash",
                               "dash",
                               "coreutils",
                               "dpkg",
                               "apt",
                               "rpm",
                               "dnf",
                               "yum",
                               "pacman",
                               "systemd",
                               "systemd-sysv",
                               "init",
                               "sysvinit-core",
                               "sudo",
                               "login",
                               "passwd",
                               "util-linux",
                               "base-files",
                               "base-passwd",
                               "debianutils",
                               "diffutils",
                               "findutils",
                               "grep",
                               "gzip",
                               "hostname",
                               "mount",
                               "ncurses-base",
                               "ncurses-bin",
                               "perl-base",
                               "sed",
                               "sysvinit-utils",
                               "tar",
                               "bsdutils",
                               "e2fsprogs",
                               "libpam-modules",
                               "libpam-runtime",
                               "libpam0g",
                               "libselinux1",
                               "zlib1g",
                               "libgcc-s1",
                               "libstdc++6",
                               "gcc-libs",
                               "filesystem",
                               "shadow",
                               "linux-base",
                               "initramfs-tools",
                               "udev",
                               "dbus",
                               "openssh-server",
                               "python3",
                               "python3-minimal",
                               "kernel",
                               "kernel-core",
                               "linux"};
  if (names.contains(name)) return true;
  // Families whose members carry a version or variant in the name, such as linux-image-amd64 or
  // grub-pc. The dash in "kernel-" and "systemd-" keeps out packages that merely begin with the
  // same letters.
  for (std::string_view prefix : {"linux-image", "grub", "shim", "kernel-", "systemd-"}) {
    if (text::startsWith(name, prefix)) return true;
  }
  return false;
}

// Each manager's branch works out whether the command removes something, which words are packages
// and whether checks are switched off; the shared removal step then picks the tier. Installing,
// updating and listing end as safe.
RiskAssessment packageRules(const std::string& cmd, const Words& args, bool privileged) {
  const auto ps = positionals(args);
  // The caller must leave its verb out of the list, or "apt remove" would have "remove" judged as
  // a package. An empty list, as with "apt autoremove", names nothing essential and is destructive
  // unless forced.
  auto removal = [&](const Words& packages, bool forced, const std::string& tool) {
    const bool essential = std::any_of(packages.begin(), packages.end(), essentialPackage);
    if (forced || essential) {
      return lasting(Tier::irreversible,
                     "Removes packages the system needs (" + tool + ") — the system may no longer start or run.",
                     privileged);
    }
    return lasting(Tier::destructive, "Removes installed packages (" + tool + ").", privileged);
  };
  // Matches fragments inside the arguments, so "remove-essential" finds --allow-remove-essential,
  // and "--force-" finds --force-depends as well as --force-all.
  auto forcedBy = [&](std::initializer_list<std::string_view> fragments) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
      const auto lower = text::lowercase(a);
      return std::any_of(fragments.begin(), fragments.end(),
                         [&](std::string_view f) { return lower.find(f) != std::string::npos; });
    });
  };
  if (cmd == "apt" || cmd == "apt-get" || cmd == "aptitude") {
    if (ps.empty()) return RiskAssessment::safe;
    static const StringSet removes{"remove", "purge", "autoremove", "autopurge"};
    if (!removes.contains(ps[0])) return RiskAssessment::safe;
    return removal(Words(ps.begin() + 1, ps.end()), forcedBy({"remove-essential", "--force-"}), cmd + " " + ps[0]);
  }
  if (cmd == "dpkg") {
    const bool removes = has(args, {"-r", "--remove", "-P", "--purge"}) || hasShort(args, 'r') || hasShort(args, 'P');
    if (!removes) return RiskAssessment::safe;
    // dpkg, rpm and pacman choose their action by an option, so no verb needs cutting off and all
    // operands are passed.
    return removal(ps, forcedBy({"--force-"}), "dpkg");
  }
  if (cmd == "rpm") {
    const bool erases = has(args, {"-e", "--erase"}) || std::any_of(args.begin(), args.end(), [](const std::string& a) {
                          // An "e" in a short cluster erases, as in "-ev", unless a "q" makes the
                          // cluster a query.
                          return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('e') != std::string::npos &&
                                 a.find('q') == std::string::npos;
                        });
    // With --test rpm goes through the removal without carrying it out, so nothing is at risk.
    if (!erases || has(args, {"--test"})) return RiskAssessment::safe;
    return removal(ps, has(args, {"--nodeps", "--noscripts"}), "rpm -e");
  }
  if (cmd == "dnf" || cmd == "yum" || cmd == "zypper" || cmd == "microdnf") {
    if (ps.empty()) return RiskAssessment::safe;
    static const StringSet removes{"remove", "erase", "rm", "autoremove"};
    if (!removes.contains(ps[0])) return RiskAssessment::safe;
    // No force flag is looked for with these managers; an essential package name is what raises
    // the tier.
    return removal(Words(ps.begin() + 1, ps.end()), false, cmd + " " + ps[0]);
  }
  if (cmd == "pacman") {
    const bool removes = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      // The capital R right after the dash is pacman's remove operation; letters after it, as in
      // "-Rns", refine it.
      return a == "--remove" || (a.size() > 1 && a[0] == '-' && a[1] == 'R');
    });
    if (!removes) return RiskAssessment::safe;
    const bool forced = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      // pacman drops its dependency checks altogether when d is given twice, so "-Rdd" is forced
      // and "-Rd" is not.
      return a == "--nodeps" ||
             (a.size() > 1 && a[0] == '-' && a[1] != '-' && std::count(a.begin(), a.end(), 'd') >= 2);
    });
    return removal(ps, forced, "pacman");
  }
  if (cmd == "pip" || cmd == "pip3" || text::startsWith(cmd, "pip3.")) {
    if (ps.empty() || ps[0] != "uninstall") return RiskAssessment::safe;
    static const StringSet systemPackages{"pip", "setuptools", "wheel", "distro", "dbus-python", "pygobject"};
    // Any one of three signs is enough: root rights, the flag that overrides the system's
    // protection, or a package from the list above. The first operand is skipped because it is the
    // verb "uninstall".
    const bool system = privileged || has(args, {"--break-system-packages"}) ||
                        std::any_of(ps.begin() + 1, ps.end(),
                                    [](const std::string& p) { return systemPackages.contains(p); });
    if (system) {
      return lasting(Tier::destructive,
                     "Uninstalls Python packages the system or its tools rely on — they may stop working.", privileged);
    }
    return lasting(Tier::caution, "Uninstalls Python packages.");
  }
  if (cmd == "npm" || cmd == "pnpm" || cmd == "yarn") {
    static const StringSet removes{"uninstall", "remove", "rm", "r", "un", "unlink"};
    // The bare word is listed for yarn, which writes "yarn global remove". A removal without any
    // global sign touches one project's folder and is left as safe.
    const bool global = has(args, {"-g", "--global", "global"}) || hasShort(args, 'g');
    // Searched for because "global" can stand before the verb. The packages are then the operands
    // after it.
    const auto verb = std::find_if(ps.begin(), ps.end(), [](const std::string& p) { return removes.contains(p); });
    if (!global || verb == ps.end()) return RiskAssessment::safe;
    // Removing the package manager itself is graver than removing another global package, since it
    // takes away the usual means of putting things back.
    const bool itself = std::any_of(verb + 1, ps.end(), [&](const std::string& p) { return p == cmd || p == "npm"; });
    if (itself || privileged) {
      return lasting(Tier::destructive, "Uninstalls globally installed packages for every user of the system.",
                     privileged);
    }
    return lasting(Tier::caution, "Uninstalls globally installed packages.");
  }
  if (cmd == "snap" && !ps.empty() && ps[0] == "remove") {
    // snap normally keeps a snapshot of the data on removal, and --purge leaves it out, which is
    // why the flag raises the tier.
    if (has(args, {"--purge"}))
      return lasting(Tier::destructive, "Removes a snap and its saved data for good.", privileged);
    return lasting(Tier::caution, "Removes a snap.", privileged);
  }
  if (cmd == "flatpak" && !ps.empty() && (ps[0] == "uninstall" || ps[0] == "remove")) {
    if (has(args, {"--all", "--delete-data"})) {
      return lasting(Tier::destructive, "Uninstalls flatpak applications and their data.", privileged);
    }
    return lasting(Tier::caution, "Uninstalls a flatpak application.", privileged);
  }
  return RiskAssessment::safe;
}

// --- Cloud tools -------------------------------------------------------------------

RiskAssessment cloudRules(const std::string& cmd, const Words& args) {
  const auto ps = positionals(args);
  // Gives an empty string past the end, so a short command such as "aws s3" fails the comparisons
  // below without an extra size check.
  auto at = [&](std::size_t k) { return k < ps.size() ? ps[k] : std::string(); };
  // Worked out once for all four tools; the aws, gcloud and gsutil rules use it to tell one object
  // from a whole tree.
  const bool recursive = has(args, {"--recursive", "-r", "-R"}) || hasShort(args, 'r') || hasShort(args, 'R');
  if (cmd == "aws") {
    const auto service = at(0), operation = at(1);
    if (service == "s3") {
      if (operation == "rm") {
        return recursive
                   ? lasting(Tier::destructive, "Deletes every object under the S3 prefix — they cannot be restored.")
                   : lasting(Tier::caution, "Deletes an S3 object.");
      }
      if (operation == "rb") {
        return has(args, {"--force"}) ? lasting(Tier::irreversible, "Deletes an S3 bucket and every object in it.")
                                      : lasting(Tier::destructive, "Deletes an S3 bucket.");
      }
      if ((operation == "sync" || operation == "mv") && has(args, {"--delete"})) {
        return lasting(Tier::destructive, "Deletes objects at the destination that are not in the source.");
      }
      return RiskAssessment::safe;
    }
    // Has to come before the prefix test below, which would also match "terminate-" and rank it a
    // tier lower.
    if (operation == "terminate-instances") {
      return lasting(Tier::irreversible, "Terminates EC2 instances — their instance storage is gone for good.");
    }
    // Matching on the verb's prefix covers services not named here: "aws rds delete-db-instance"
    // is caught through "delete-". The exact "s3" service has returned by now, as its verbs are
    // short words.
    if (text::startsWith(operation, "delete-") || text::startsWith(operation, "terminate-") ||
        text::startsWith(operation, "remove-") || text::startsWith(operation, "purge-")) {
      return lasting(Tier::destructive, "Deletes cloud resources (aws " + service + " " + operation + ").");
    }
    return RiskAssessment::safe;
  }
  if (cmd == "gcloud") {
    const bool quiet = has(args, {"--quiet", "-q"});
    const bool deletes = std::find(ps.begin(), ps.end(), "delete") != ps.end();
    // "rm" counts only when recursive; removing a single object gives no finding.
    const bool removesTree = std::find(ps.begin(), ps.end(), "rm") != ps.end() && recursive;
    if (!deletes && !removesTree) return RiskAssessment::safe;
    // Tested before --quiet, so that "projects delete proj -q" keeps the graver tier.
    if (at(0) == "projects" && deletes) return lasting(Tier::irreversible, "Deletes a whole Google Cloud project.");
    if (quiet || removesTree) return lasting(Tier::destructive, "Deletes Google Cloud resources without asking first.");
    return lasting(Tier::caution, "Deletes Google Cloud resources.");
  }
  if (cmd == "az") {
    if (std::find(ps.begin(), ps.end(), "delete") == ps.end()) return RiskAssessment::safe;
    // az asks before many deletions, so the flag that answers in advance is what lifts the result
    // above a caution, even for a whole resource group.
    const bool yes = has(args, {"--yes", "-y"});
    if (at(0) == "group" && yes) {
      return lasting(Tier::irreversible,
                     "Deletes an Azure resource group and every resource in it, without asking first.");
    }
    if (yes) return lasting(Tier::destructive, "Deletes Azure resources without asking first.");
    return lasting(Tier::caution, "Deletes Azure resources.");
  }
  if (cmd == "gsutil") {
    // The first of the three verbs among the operands decides the rule.
    const auto op = std::find_if(ps.begin(), ps.end(),
                                 [](const std::string& p) { return p == "rm" || p == "rb" || p == "rsync"; });
    if (op == ps.end()) return RiskAssessment::safe;
    if (*op == "rb") return lasting(Tier::destructive, "Deletes a Cloud Storage bucket.");
    if (*op == "rsync") {
      // rsync removes objects at the destination only with -d; a plain copy is safe. The letter is
      // also found in a cluster such as "-rd".
      return hasShort(args, 'd')
                 ? lasting(Tier::destructive, "Deletes objects at the destination that are not in the source.")
                 : RiskAssessment::safe;
    }
    // -a takes every stored version of an object, which leaves no older one to go back to, so it
    // weighs as much as a recursive removal.
    if (recursive || hasShort(args, 'a')) {
      return lasting(Tier::destructive, "Deletes every object under the Cloud Storage path — they cannot be restored.");
    }
    return lasting(Tier::caution, "Deletes Cloud Storage objects.");
  }
  return RiskAssessment::safe;
}

}  // namespace

// --- Database clients -----------------------------------------------------------

bool SecurityValidator::isDatabaseClient(std::string_view cmd) {
  // A client added here also needs a branch in databaseStatements; without one it yields no
  // statements and assessServiceTools returns safe.
  static const StringSet clients{
      "psql",      "mysql",      "mariadb",   "sqlite3",           "sqlite", "mongosh", "mongo",
      "redis-cli", "valkey-cli", "cockroach", "clickhouse-client", "duckdb"};
  return clients.contains(cmd);
}

// Statements for a database client (SQL, the shell's JavaScript, redis
// commands) and the client's own meta-commands, which write files and run
// shell commands.
RiskAssessment SecurityValidator::assessDatabaseText(std::string_view client, std::string_view text, bool privileged,
                                                     int depth) const {
  // Starts at safe and can only get worse, as each finding is merged with worse(); the checks
  // below therefore add to each other instead of ending at the first hit.
  RiskAssessment result = RiskAssessment::safe;
  // A statement can run a shell command that starts a client again. Each such step adds one to the
  // depth, and this limit ends the chain with a result of its own instead of recursing further.
  if (depth + 1 > maxUnwrapDepth) {
    assessment_limits::reached();
    return tooComplex();
  }
  // Sends a shell command found in the text through the full assessment. Under root rights the
  // result passes through escalatingRemoteExec first.
  auto run = [&](std::string_view command) {
    if (text::trimWhitespace(command).empty()) return;
    auto r = assess(command, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  auto write = [&](std::string_view file) {
    auto name = std::string(text::trimWhitespace(file));
    // Strips one pair of matching quotes. The size test keeps a lone quote, which is its own first
    // and last character, from being cut.
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front()) {
      name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) return;
    // psql's "\o |gzip" starts a program instead of writing a file, so what follows the bar is
    // judged as a command.
    if (name.front() == '|') return run(std::string_view(name).substr(1));  // a pipe to a command
    // Phrased as a shell redirection so that the ordinary rules for overwriting files decide. The
    // quoting keeps a name with spaces or shell signs as one word.
    result = worse(result, assess("true > " + shellquoting::singleQuoted(name), depth + 1));
  };
  // The lowercase copy serves as a cheap test before each regular expression; the expressions
  // themselves run on the original text.
  const auto lower = text::asciiLowercase(std::string(text));
  // Meta-commands stand at the start of a line (sqlite's ".x", psql's and
  // mysql's "\x"); psql also takes several on one line.
  for (auto line : text::split(text, '\n')) {
    auto trimmed = text::trimWhitespace(line);
    for (std::size_t at = trimmed.find('\\'); at != std::string_view::npos; at = trimmed.find('\\', at + 1)) {
      const auto rest = trimmed.substr(at + 1);
      if (text::startsWith(rest, "!")) {
        run(rest.substr(1));
        // "\!" takes the rest of the line as its command, so a backslash further on belongs to
        // that command and must not be read as another meta-command.
        break;
      }
      // The trailing space is part of each name: it separates "\o FILE" from longer commands that
      // begin with the same letter.
      for (std::string_view meta : {"o ", "out ", "g ", "w ", "T ", "gx "}) {
        if (text::startsWith(rest, meta)) {
          const auto value = rest.substr(meta.size());
          // The file name ends at the next backslash: "\o out.txt \dt" gives "out.txt ", which
          // write trims. If none follows, find gives npos and the minimum takes the whole rest.
          write(value.substr(0, std::min(value.find('\\'), value.size())));
        }
      }
    }
    if (text::startsWith(trimmed, ".")) {
      const auto space = trimmed.find_first_of(" \t");
      // The name lies between the dot and the first blank. In ".once out.csv" the blank is at 5,
      // so four characters from position 1 give "once".
      const auto meta = trimmed.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
      const auto value = space == std::string_view::npos ? std::string_view() : trimmed.substr(space + 1);
      if (meta == "shell" || meta == "system") run(value);
      if (meta == "output" || meta == "once" || meta == "save" || meta == "backup" || meta == "dump") {
        // ".backup main FILE": the file is the last word.
        const auto lastSpace = value.find_last_of(" \t");
        write(meta == "backup" && lastSpace != std::string_view::npos ? value.substr(lastSpace + 1) : value);
      }
    }
    // These two clients also accept the commands as plain words without a backslash.
    if (client == "mysql" || client == "mariadb") {
      for (std::string_view meta : {"system ", "tee "}) {
        // Lowercased for the comparison alone. The command or file is cut from the original line,
        // because letter case matters in paths.
        const auto l = text::asciiLowercase(std::string(trimmed));
        if (text::startsWith(l, meta)) {
          meta == "system " ? run(trimmed.substr(meta.size())) : write(trimmed.substr(meta.size()));
        }
      }
    }
  }
  // PostgreSQL's COPY … TO/FROM PROGRAM runs a shell command on the server.
  static const LazyRegex program("(?i)\\bprogram\\s+'((?:[^']|'')*)'");
  if (lower.find("program") != std::string::npos) {
    // Group 1 is the text between the quotes: COPY t TO PROGRAM 'gzip > /tmp/t.gz' has "gzip >
    // /tmp/t.gz" assessed as a shell command.
    for (const auto& m : program->allMatches(text)) run(m.text(text, 1));
  }
  // Statements that remove data: DROP, TRUNCATE, DELETE without WHERE;
  // redis's FLUSHALL and FLUSHDB; the mongo shell's drops and unfiltered
  // deletions.
  static const LazyRegex drop(
      "(?i)(?:^|[;\\s(])(drop\\s+(?:table|database|schema|index|view|collection|keyspace|user|"
      "role|materialized)|truncate\\s+(?:table\\s+|only\\s+)?[\\w\"`\\[]|delete\\s+from\\b(?:(?!\\bwhere\\b)[^;])*(?:;|$))");
  // The name has to begin the text or follow a blank, a semicolon or a quote, and end at a word
  // boundary, so a longer identifier containing it does not match.
  static const LazyRegex flush("(?i)(?:^|[\\s;\"'])flush(?:all|db)\\b");
  static const LazyRegex mongo(
      "\\.(?:dropDatabase|drop|dropCollection)\\s*\\(|\\.(?:deleteMany|remove)\\s*\\(\\s*\\{\\s*\\}\\s*\\)");
  // These three words mirror the alternatives of the expression above. A new alternative there
  // needs its word here, or it will not be tried.
  if (lower.find("drop") != std::string::npos || lower.find("truncate") != std::string::npos ||
      lower.find("delete") != std::string::npos) {
    // "DELETE FROM t;" matches, since nothing but the table stands before the semicolon. "DELETE
    // FROM t WHERE id = 1;" does not: the expression may not run across "where" and so fails to
    // reach the end.
    if (drop->matches(text)) {
      result = worse(result, RiskAssessment{Tier::destructive,
                                            {"Deletes database tables, rows or whole databases (" +
                                             std::string(client) + ") — the data is gone unless there is a backup."},
                                            false,
                                            std::nullopt});
    }
  }
  if (lower.find("flush") != std::string::npos && flush->matches(text)) {
    result = worse(
        result,
        RiskAssessment{Tier::destructive, {"Deletes every key in the store (FLUSHALL/FLUSHDB)."}, false, std::nullopt});
  }
  // Limited to the two mongo shells, because calls such as ".drop(" or ".remove({})" have this
  // meaning in their JavaScript.
  if ((client == "mongosh" || client == "mongo") && mongo->matches(text)) {
    result = worse(
        result,
        RiskAssessment{Tier::destructive, {"Drops MongoDB data or deletes every document."}, false, std::nullopt});
  }
  return result;
}

// The statements a client is given on its command line.
std::vector<std::string> SecurityValidator::databaseStatements(const std::string& cmd, const Words& args) {
  Words out;
  // Collects a value written as the next word, after "=" or attached to the short letter. A letter
  // of 0 turns the short form off for clients without one. Repeated options each add a statement.
  auto valuesOf = [&](std::initializer_list<std::string_view> names, char letter) {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      for (auto name : names) {
        if (a == name && k + 1 < args.size()) out.push_back(args[k + 1]);
        if (text::startsWith(a, std::string(name) + "=")) out.push_back(a.substr(name.size() + 1));
      }
      // For psql, "-cSELECT 1" gives "SELECT 1" and a bare "-c" gives the next word. A bare letter
      // at the very end adds nothing.
      if (letter != 0 && a.size() >= 2 && a[0] == '-' && a[1] == letter) {
        if (a.size() > 2)
          out.push_back(a.substr(2));
        else if (k + 1 < args.size())
          out.push_back(args[k + 1]);
      }
    }
  };
  if (cmd == "psql") valuesOf({"--command"}, 'c');
  if (cmd == "mysql" || cmd == "mariadb") valuesOf({"--execute"}, 'e');
  if (cmd == "mongosh" || cmd == "mongo") valuesOf({"--eval"}, 0);
  // One call serves both: -e is cockroach's short option and -c is duckdb's.
  if (cmd == "cockroach" || cmd == "duckdb") valuesOf({"--execute", "-c"}, 'e');
  if (cmd == "clickhouse-client") valuesOf({"--query"}, 'q');
  if (cmd == "sqlite3" || cmd == "sqlite") {
    // "sqlite3 [options] FILE [SQL…]": options are single-dash words, some
    // with a value; "-cmd" gives a statement too.
    static const StringSet valued{"-cmd",     "-separator", "-newline",   "-nullvalue", "-init", "-vfs",
                                  "-maxsize", "-pagecache", "-lookaside", "-mmap",      "-heap"};
    // Separates the database file from the SQL: the first word that is not an option is the file,
    // and the words after it are statements.
    bool file = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "-cmd" && k + 1 < args.size()) out.push_back(args[k + 1]);
      if (valued.contains(a)) {
        // Steps over the option's value, which would otherwise be taken for the database file. In
        // "-init a.sql app.db 'DROP TABLE t'" this leaves app.db as the file and the DROP as a
        // statement.
        ++k;
      } else if (!a.empty() && a[0] == '-' && !file) {
        continue;
      } else if (!file) {
        file = true;
      } else {
        out.push_back(a);
      }
    }
  }
  if (cmd == "redis-cli" || cmd == "valkey-cli") {
    static const StringSet valued{"-h", "-p",     "-s",     "-a",    "-u",       "-r",     "-i",    "-n",
                                  "-d", "--user", "--pass", "--sni", "--cacert", "--cert", "--key", "--eval"};
    std::size_t k = 0;
    while (k < args.size() && !args[k].empty() && args[k][0] == '-') k += valued.contains(args[k]) ? 2 : 1;
    // The first word past the options starts the command, and all words from there form one
    // statement: {"-h", "db", "FLUSHALL"} moves k to 2 and gives "FLUSHALL". The test also covers
    // k having stepped past the end when a valued option comes last.
    if (k < args.size()) out.push_back(text::join(args, " ", k));
  }
  return out;
}

// --- Containers, clusters, packages and clouds -----------------------------------

RiskAssessment SecurityValidator::assessServiceTools(const std::string& cmd, const Words& args, bool privileged,
                                                     int depth) const {
  static const StringSet tools{"docker",   "podman",   "nerdctl", "docker-compose",
                               "kubectl",  "oc",       "helm",    "terraform",
                               "tofu",     "pulumi",   "apt",     "apt-get",
                               "aptitude", "dpkg",     "dnf",     "yum",
                               "zypper",   "microdnf", "pacman",  "pip",
                               "pip3",     "npm",      "pnpm",    "yarn",
                               "snap",     "flatpak",  "aws",     "gcloud",
                               "az",       "gsutil",   "rpm"};
  // Asked before anything else, so a command that merely prints is cleared without reaching the
  // rules of any tool.
  if (class_rules::printsOnly(cmd, args)) return RiskAssessment::safe;
  RiskAssessment result = RiskAssessment::safe;
  // Database clients are not in the tools set, so they must be handled before the membership test
  // below sends unknown commands back as safe.
  if (isDatabaseClient(cmd)) {
    for (const auto& statement : databaseStatements(cmd, args)) {
      result = worse(result, assessDatabaseText(cmd, statement, privileged, depth));
    }
    return result;
  }
  if (!tools.contains(cmd) && !text::startsWith(cmd, "pip3.")) return result;
  // Help, dry runs and printed templates change nothing (a container's own
  // command is not the tool's: "run" and "exec" keep their rules).
  const bool containerCommand = std::find(args.begin(), args.end(), "run") != args.end() ||
                                std::find(args.begin(), args.end(), "exec") != args.end();
  // With "run" or "exec" a flag such as --help may belong to the program inside the container.
  // Letting it clear the whole line would hide what that program and the mounts do.
  if (!containerCommand && destroying_subcommands::readOnlyForm(cmd, args, cmd == "aws")) return result;
  if (cmd == "docker" || cmd == "podman" || cmd == "nerdctl" || cmd == "docker-compose") {
    result = containerRules(cmd, args);
    // "run" (or "container run", "create" then start): the command inside.
    std::size_t k = 0;
    while (k < args.size() && !args[k].empty() && args[k][0] == '-') ++k;
    // Steps over the optional group word, so "docker container run" and "docker run" arrive at the
    // same place.
    if (k < args.size() && args[k] == "container") ++k;
    if (k < args.size() && (args[k] == "run" || args[k] == "exec")) {
      // "exec CONTAINER CMD": the container stands where run's image does.
      auto run = containerRun(args, k + 1);
      // As a root shell is: whatever runs in it can change anything here.
      if (run.rootReach) {
        // Given for the option alone, whatever the inner command is and even when there is none,
        // and merged so that a graver result is kept.
        result = worse(result, RiskAssessment{Tier::caution,
                                              {"Gives the container root's reach into this machine (" + *run.rootReach +
                                               ") — what runs in it can change anything here."},
                                              true,
                                              std::nullopt});
      }
      // Without the host inside, the inner command stays within the container and is not judged.
      if (run.hostInside && !run.inner.empty()) {
        Words quoted;
        // Each word is quoted before joining, so that the assessment splits the text into the same
        // words again: an argument "a b" stays one word, and a script after "sh -c" stays whole.
        for (const auto& w : run.inner) quoted.push_back(shellquoting::singleQuoted(w));
        // Mounted paths are turned into host paths before the assessment: with "/:/host", 'rm'
        // '-rf' '/host/etc' is judged as 'rm' '-rf' '/etc'.
        auto inner = assess(onHostPaths(text::join(quoted, " "), run.mounts), depth + 1);
        if (inner.tier > Tier::safe) {
          // Put in front so that the reader learns why a command inside a container matters before
          // seeing what it does. A safe result gets no such note.
          inner.findings.insert(inner.findings.begin(),
                                "Runs in a container with the host's files or processes inside — what it does "
                                "happens to this machine.");
        }
        result = worse(result, inner);
      }
    }
    return result;
  }
  if (cmd == "kubectl" || cmd == "oc" || cmd == "helm" || cmd == "terraform" || cmd == "tofu" || cmd == "pulumi") {
    return clusterRules(cmd, args);
  }
  if (cmd == "aws" || cmd == "gcloud" || cmd == "az" || cmd == "gsutil") return cloudRules(cmd, args);
  // Whatever is left of the tools set is a package manager. A tool of another kind added to the
  // set needs its own branch above, or it ends up here and is returned as safe. Root rights are
  // passed on because the package rules use them for the note and, with pip and npm, for the tier.
  return packageRules(cmd, args, privileged);
}

}  // namespace korvex
