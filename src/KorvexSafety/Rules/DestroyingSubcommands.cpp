// Infrastructure and data destroyed by a named subcommand: "kind delete
// cluster", "zfs destroy", "openstack server delete", "rails db:drop",
// "ykman piv reset". The rule is the verb's, not the tool's: a destroying
// verb in a tool's subcommand chain removes what that tool manages. Tools
// that manage clusters, machines, storage, databases or keys are known here
// and answer destructive; a tool the gate knows nothing of answers caution.
// Package managers, version control and the tools with rules of their own
// keep those rules: removing a package or a file from the index is everyday.
// Help, listing and dry-run forms change nothing.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Rules/DestroyingSubcommands.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

constexpr const char* kRootNote = "Runs as root (sudo) — affects the whole system, not just your files.";

// How many words of a subcommand chain are read ("aws --profile p --region r
// ec2 terminate-instances": the option values count as words).
constexpr std::size_t kChainWords = 5;

const StringSet& destroyingVerbs() {
  static const StringSet set{"delete", "destroy", "drop",      "purge",     "prune",         "reset", "wipe",
                             "remove", "rm",      "uninstall", "terminate", "del",           "erase", "nuke",
                             "rb",     "rmi",     "teardown",  "undefine",  "factory-reset", "zap",   "clear-all"};
  return set;
}

bool isDestroyingVerb(std::string_view word) {
  const auto w = text::asciiLowercase(word);
  if (destroyingVerbs().contains(w)) return true;
  // "delete-db-instance", "terminate-instances", "volume-rm", "hard-reset".
  for (std::string_view verb : {"delete", "destroy", "drop", "purge", "terminate", "remove", "wipe"}) {
    if (text::startsWith(w, std::string(verb) + "-")) return true;
  }
  for (std::string_view verb : {"-delete", "-destroy", "-rm", "-remove", "-purge", "-reset", "-drop", "-wipe"}) {
    if (text::endsWith(w, verb)) return true;
  }
  // "db:drop", "apps:destroy", "projects:delete", "db:migrate:reset".
  if (w.find(':') != std::string::npos && w.find("://") == std::string::npos) {
    for (auto piece : text::split(w, ':')) {
      if (destroyingVerbs().contains(piece)) return true;
    }
  }
  return false;
}

// Tools that manage clusters, machines, storage, databases, keys or hosted
// data.
const StringSet& dataManagers() {
  static const StringSet set{
      // clusters
      "kind", "k3d", "k3s", "k0s", "minikube", "microk8s", "eksctl", "kops", "kubeadm", "talosctl", "rke", "rke2",
      "velero", "argocd", "flux", "nomad", "consul", "etcdctl", "istioctl", "linkerd", "cilium", "skaffold", "tilt",
      "crictl", "ctr", "colima", "limactl", "lima", "kn", "tkn", "rancher", "k9s", "clusterctl", "vcluster", "ocm",
      // machines and hypervisors
      "vboxmanage", "qm", "pct", "pvesh", "pvesm", "virsh", "vagrant", "multipass", "lxc", "lxd", "incus", "machinectl",
      "docker-machine", "govc", "xe", "prlctl", "vmrun", "podman-machine", "qemu-img",
      // clouds and hosts
      "aws", "openstack", "nova", "cinder", "glance", "neutron", "swift", "linode-cli", "doctl", "hcloud", "vultr-cli",
      "flyctl", "fly", "heroku", "scw", "exo", "civo", "oci", "ibmcloud", "aliyun", "upctl", "ionosctl", "vercel",
      "netlify", "wrangler", "firebase", "supabase", "railway", "render", "serverless", "sls", "cdk", "sam", "copilot",
      "eb", "amplify", "gh", "glab", "tea", "hub", "s3cmd", "s5cmd", "mc", "rclone", "azcopy", "b2", "gsutil",
      "doppler", "infisical", "vault", "chamber", "stripe", "auth0", "okta", "planetscale", "pscale", "neonctl",
      "turso", "fauna", "atlas", "mongocli", "heroku-cli",
      // storage
      "zfs", "ceph", "rbd", "rados", "radosgw-admin", "gluster", "btrfs", "lvm", "snapper", "timeshift", "tmutil",
      "kopia", "duplicity", "restic", "borg", "bup", "tarsnap", "mdadm", "dmsetup", "stratis", "sgdisk-backup",
      // databases and migration tools
      "dotnet", "sqlx", "rails", "rake", "prisma", "diesel", "sequelize", "sequelize-cli", "knex", "typeorm", "alembic",
      "flyway", "liquibase", "dbmate", "migrate", "goose", "atlasgo", "mix", "artisan", "influx", "cqlsh", "arangosh",
      "neo4j-admin", "cypher-shell", "mongodump", "dropdb", "createdb", "mysqladmin", "pg_ctl", "redis",
      "memcached-tool", "meilisearch", "elasticsearch", "opensearch", "solr", "typesense",
      // keys and hardware tokens
      "ykman", "gpg-card", "yubico-piv-tool", "fido2-token", "tpm2_clear", "tpm2", "pkcs11-tool", "nitropy", "solo",
      "keyctl", "pass", "gopass", "op", "bw", "lpass", "secret-tool",
      // scheduled jobs and stores
      "crontab", "nix-collect-garbage", "nix-env", "nix-store", "nix", "dconf", "systemd-tmpfiles", "atrm",
      "trash-empty", "gio"};
  return set;
}

// Commands that remove data by their name alone.
const StringSet& destroyingCommands() {
  static const StringSet set{"dropdb", "dropuser", "lvremove",    "vgremove",  "pvremove",
                             "wipe",   "atrm",     "trash-empty", "tpm2_clear"};
  return set;
}

// Tools whose removals are everyday or that have rules of their own, and
// tools whose first operand is text, a pattern or a name to look up.
const StringSet& otherTools() {
  static const StringSet set{
      // package and toolchain managers
      "apt", "apt-get", "aptitude", "dpkg", "dnf", "yum", "zypper", "microdnf", "pacman", "yay", "paru", "apk", "pkg",
      "port", "brew", "snap", "flatpak", "pip", "pip3", "pipx", "npm", "pnpm", "yarn", "bun", "npx", "bunx", "cargo",
      "gem", "go", "rustup", "conda", "mamba", "micromamba", "poetry", "uv", "pdm", "pipenv", "composer", "opam",
      "cabal", "stack", "luarocks", "cpan", "cpanm", "asdf", "mise", "sdk", "nvm", "pyenv", "rbenv", "volta", "fnm",
      "guix", "emerge", "xbps-remove", "eopkg", "swupd", "pkgin", "code", "codium", "gnome-extensions", "helm", "mas",
      "winget", "choco", "scoop", "R", "Rscript", "julia", "deno", "krew",
      // version control and build tools
      "git", "hg", "svn", "fossil", "bzr", "darcs", "make", "gmake", "just", "task", "ninja", "cmake", "meson", "bazel",
      "gradle", "mvn", "ant", "sbt", "lein", "tox", "nox", "invoke", "fab", "nx", "turbo", "lerna",
      // rules of their own
      "docker", "podman", "nerdctl", "docker-compose", "kubectl", "oc", "terraform", "tofu", "pulumi", "gcloud", "az",
      "systemctl", "loginctl", "nmcli", "ip", "iptables", "ip6tables", "nft", "ufw", "firewall-cmd", "gsettings",
      "defaults", "launchctl", "update-alternatives", "psql", "mysql", "mariadb", "sqlite3", "sqlite", "mongosh",
      "mongo", "redis-cli", "valkey-cli", "cockroach", "clickhouse-client", "duckdb", "zpool",
      // text, lookups and the shell's own words
      "echo", "printf", "print", "grep", "egrep", "fgrep", "rg", "ag", "ack", "man", "info", "help", "tldr", "apropos",
      "whatis", "which", "type", "whereis", "locate", "command", "hash", "alias", "unalias", "unset", "complete",
      "compgen", "compdef", "bind", "bindkey", "zle", "history", "fc", "set", "setopt", "unsetopt", "shopt", "export",
      "declare", "typeset", "local", "readonly", "let", "test", "[", "[[", "read", "trap", "cat", "less", "more",
      "head", "tail", "sort", "uniq", "wc", "cut", "tr", "sed", "awk", "gawk", "jq", "yq", "xargs", "find", "fd", "ls",
      "cd", "touch", "mkdir", "rmdir", "cp", "mv", "ln", "rm", "tee", "say", "notify-send", "logger", "sleep", "date",
      "diff", "patch", "vim", "vi", "nvim", "nano", "emacs", "ssh", "scp", "sftp", "rsync", "curl", "wget", "http",
      "xh", "tar", "zip", "unzip", "python", "python3", "node", "perl", "ruby", "php", "sh", "bash", "zsh", "fish",
      "dash", "ksh", "eval", "exec", "source", ".", "kill", "pkill", "killall", "tmux", "screen", "journalctl", "ps",
      "top", "htop", "watch", "time", "strace", "gdb", "openssl", "ssh-keygen", "ssh-add", "gpg", "base64", "xxd", "od",
      "file", "stat", "du", "df", "lsblk", "mount", "umount", "chmod", "chown", "chgrp", "sudo", "doas", "env", "nohup",
      "nice", "timeout", "true", "false", ":", "exit", "return", "wait", "jobs", "fg", "bg", "disown", "pushd", "popd",
      "dirs", "printenv", "xdg-open", "open", "xdotool", "sqlmap", "nmap", "dig", "host", "nslookup", "ping",
      "traceroute", "nc", "ncat", "socat"};
  return set;
}

// The words of the subcommand chain: the first words that are not options.
Words chain(const Words& args) {
  Words out;
  for (const auto& a : args) {
    if (out.size() >= kChainWords) break;
    if (a == "--") break;
    if (a.empty() || a[0] == '-') continue;
    out.push_back(a);
  }
  return out;
}

// aws's own options stand before the service; those that take a value.
Words withoutAwsGlobalOptions(const Words& args) {
  static const StringSet valued{
      "--profile", "--region",    "--output",           "--endpoint-url",        "--query",
      "--color",   "--ca-bundle", "--cli-read-timeout", "--cli-connect-timeout", "--cli-binary-format"};
  std::size_t k = 0;
  while (k < args.size() && text::startsWith(args[k], "-")) {
    k += (valued.contains(args[k]) && k + 1 < args.size()) ? 2 : 1;
  }
  return Words(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
}

RiskAssessment finding(Tier tier, std::string text, bool privileged) {
  RiskAssessment r{tier, {std::move(text)}, tier == Tier::caution, std::nullopt};
  if (privileged) r.findings.emplace_back(kRootNote);
  return r;
}

}  // namespace

bool destroying_subcommands::readOnlyForm(std::string_view tool, const Words& args, bool helpWord) {
  for (const auto& a : args) {
    if (a == "--") break;
    const auto l = text::asciiLowercase(a);
    if (l == "--help" || (helpWord && l == "help") || l == "--dry-run" ||
        (text::startsWith(l, "--dry-run=") && l != "--dry-run=none" && l != "--dry-run=false") || l == "--dryrun" ||
        l == "--generate-cli-skeleton" || text::startsWith(l, "--generate-cli-skeleton=") || l == "--what-if" ||
        l == "--whatif" || l == "--noop" || l == "--simulate" || l == "--list") {
      return true;
    }
  }
  // zfs destroy -n and -nv only say what they would destroy.
  if (tool == "zfs") {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('n') != std::string::npos;
    });
  }
  return false;
}

RiskAssessment SecurityValidator::assessDestroyingSubcommand(const std::string& cmd, const Words& args, bool privileged,
                                                             int depth) const {
  if (cmd.empty()) return RiskAssessment::safe;
  const auto tool = text::asciiLowercase(cmd);
  if (destroyingCommands().contains(tool)) {
    if (destroying_subcommands::readOnlyForm(tool, args)) return RiskAssessment::safe;
    return finding(Tier::destructive, "Deletes what " + cmd + " names — the data in it is gone.", privileged);
  }
  if (otherTools().contains(cmd) || otherTools().contains(tool)) return RiskAssessment::safe;
  // Forms whose destroying verb is an option.
  auto hasArg = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return std::find(names.begin(), names.end(), a) != names.end(); });
  };
  if (tool == "crontab") {
    const bool removes = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a == "--remove" || (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('r') != std::string::npos);
    });
    if (removes) {
      return finding(Tier::destructive, "Deletes the crontab — every job scheduled in it is gone.", privileged);
    }
    return RiskAssessment::safe;
  }
  if (tool == "nix-collect-garbage") {
    if (destroying_subcommands::readOnlyForm(tool, args)) return RiskAssessment::safe;
    if (hasArg({"-d", "--delete-old", "--delete-older-than"}) ||
        std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return text::startsWith(a, "--delete-older-than="); })) {
      return finding(Tier::destructive,
                     "Deletes every old generation of the profiles — rolling back to them is no longer possible.",
                     privileged);
    }
    return RiskAssessment::safe;
  }
  if (tool == "vboxmanage" && hasArg({"--delete", "--delete-all"})) {
    return finding(Tier::destructive, "Deletes the virtual machine and its disks.", privileged);
  }
  if (tool == "virsh" &&
      (hasArg({"--remove-all-storage", "--wipe-storage"}) ||
       std::any_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "--storage"); }))) {
    return finding(Tier::destructive, "Deletes the virtual machine and its storage volumes.", privileged);
  }
  const auto words = chain(args);
  const auto verb = std::find_if(words.begin(), words.end(), [](const std::string& w) { return isDestroyingVerb(w); });
  RiskAssessment result = RiskAssessment::safe;
  // aws's global options before the service hide the service's own rules.
  if (tool == "aws" && !args.empty() && text::startsWith(args.front(), "-")) {
    const auto rest = withoutAwsGlobalOptions(args);
    if (!rest.empty() && rest.size() < args.size()) result = assessServiceTools("aws", rest, privileged, depth);
  }
  if (verb == words.end() || destroying_subcommands::readOnlyForm(tool, args)) return result;
  // Everyday removals of known tools: an extension, a box image, a tool.
  if ((tool == "gh" && !words.empty() &&
       (words[0] == "extension" || words[0] == "alias" || words[0] == "label" || words[0] == "cache" ||
        words[0] == "config")) ||
      (tool == "vagrant" && !words.empty() && (words[0] == "box" || words[0] == "plugin")) ||
      (tool == "dotnet" &&
       std::none_of(words.begin(), words.end(), [](const std::string& w) { return w == "drop" || w == "database"; })) ||
      (tool == "mix" && !words.empty() && (words[0] == "archive.uninstall" || words[0] == "deps.clean")) ||
      (tool == "gio" && !words.empty() && words[0] != "remove")) {
    return result;
  }
  std::string named = cmd;
  for (auto it = words.begin(); it <= verb; ++it) named += " " + *it;
  if (dataManagers().contains(tool)) {
    return worse(result, finding(Tier::destructive,
                                 "Destroys what " + named +
                                     " names — the clusters, machines, storage or data it "
                                     "manages are gone.",
                                 privileged));
  }
  // A subcommand chain begins at the first word; deeper, a verb is an operand.
  if (verb - words.begin() > 1) return result;
  return worse(result, finding(Tier::caution,
                               "Runs a destroying subcommand (" + named +
                                   ") of a tool whose effects are not known "
                                   "here.",
                               privileged));
}

}  // namespace korvex
