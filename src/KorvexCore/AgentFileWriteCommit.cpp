/*
 * Takes an approved write from the path as given to a file on disk, or to a value saying why
 * nothing was written. The path is first made absolute and split into parent and leaf, then tied
 * to a real location. Next the file is read again, compared with the previewed snapshot, put to
 * the gate and written from what the gate handed back. The snapshot-only variant at the end makes
 * the same comparison and asks the gate in the same order, but returns the vetted write instead of
 * carrying it out.
 */
#include "KorvexCore/AgentFileWriteCommit.hpp"

#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Outcome = AgentFileWriteCommit::Outcome;
using Refused = AgentFileWriteCommit::Refused;

// Shared by the two places where splitLeaf finds no leaf to write, for example for "/" or "/a/..".
constexpr const char* kOverDirectory = "Refuses to write over a directory.";

// One occurrence anywhere in the contents is enough to refuse the write, even when the rest is
// ordinary text.
bool holdsPlaceholder(const std::string& contents) {
  return contents.find(AgentFileWriteCommit::redactionPlaceholder) != std::string::npos;
}

// Why an existing regular file may not be replaced by `contents`, or nothing.
std::optional<std::string> existingFileRefusal(const FileSnapshot& current, const std::string& contents) {
  const std::string* bytes = current.bytes();
  // A snapshot without bytes leaves nothing to compare, so this check raises no objection to it.
  if (!bytes) return std::nullopt;
  // Tested before equality, so identical contents that aren't valid UTF-8 get this reason and not
  // the "no changes" one.
  if (!text::isValidUtf8(*bytes)) return "The existing file isn't UTF-8 text, and this tool only writes text.";
  if (*bytes == contents) return "No changes: the file already has these contents.";
  return std::nullopt;
}

Outcome refused(std::string reason) { return Outcome{Refused{std::move(reason)}}; }

}  // namespace

// Works on the text alone: dot components and links stay in place for resolveIdentity. With home
// "/h" and liveCwd "/w", "~/a" gives "/h/a" and "a" gives "/w/a". The tilde counts only alone or
// before a slash, so "~x/a" becomes "/w/~x/a".
std::string AgentFileWriteCommit::literalAbsolutePath(const std::string& path, const std::string& liveCwd,
                                                      const std::string& home) {
  std::string p = path;
  if (p == "~")
    p = home;
  else if (text::startsWith(p, "~/"))
    p = home + p.substr(1);
  if (text::startsWith(p, "/")) return p;
  // The slash is added only when missing, so a liveCwd of "/" gives "/a" and not "//a".
  return text::endsWith(liveCwd, "/") ? liveCwd + p : liveCwd + "/" + p;
}

// Trailing slashes are dropped first, so "/a/b/" splits into "/a" and "b", and "/b" into "/" and
// "b". The loop stops at one character to keep a lone "/", whose leaf is then empty. Nothing is
// returned for an empty leaf, for "." and "..", which name no entry of their own, or for a path
// without a slash.
std::optional<std::pair<std::string, std::string>> AgentFileWriteCommit::splitLeaf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string parent = slash == 0 ? "/" : std::string(path.substr(0, slash));
  std::string leaf(path.substr(slash + 1));
  if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
  return std::make_pair(std::move(parent), std::move(leaf));
}

// Only the parent goes through realpath; the leaf is appended as written and inspected with lstat.
// Resolving the whole path would follow a final symbolic link and hide it from the checks below.
// The resulting path is the one that apply reads, puts to the gate and writes.
AgentFileWriteCommit::IdentityResult AgentFileWriteCommit::resolveIdentity(const std::string& path,
                                                                           const std::string& liveCwd,
                                                                           const std::string& home,
                                                                           const AgentFileWriteIO& io) {
  const auto split = splitLeaf(literalAbsolutePath(path, liveCwd, home));
  if (!split) return Refused{kOverDirectory};
  const auto realParent = io.realpath(split->first);
  if (!realParent) return Refused{"The parent directory does not exist."};
  std::string resolved = *realParent == "/" ? "/" + split->second : *realParent + "/" + split->second;
  const AgentFileLeaf leaf = io.lstat(resolved);
  if (const auto* r = std::get_if<AgentFileLeaf::Regular>(&leaf.value)) {
    // A count of two or more means that other names refer to the same file, which a write under
    // this name would concern as well.
    if (r->nlink >= 2) return Refused{"Refuses to write through a hard link."};
    return Identity{std::move(resolved), true};
  }
  // A missing leaf is the normal case of a new file; isOverwrite = false later selects the
  // exclusive create.
  if (std::holds_alternative<AgentFileLeaf::Missing>(leaf.value)) return Identity{std::move(resolved), false};
  if (std::holds_alternative<AgentFileLeaf::Symlink>(leaf.value))
    return Refused{"Refuses to write through a symbolic link."};
  if (std::holds_alternative<AgentFileLeaf::Directory>(leaf.value)) return Refused{"Refuses to overwrite a directory."};
  if (const auto* u = std::get_if<AgentFileLeaf::Unreadable>(&leaf.value))
    return Refused{"The existing file couldn't be inspected: " + u->reason};
  return Refused{"Refuses to write a non-regular file."};
}

// Approval and the placeholder are checked before the first file-system access, so these two
// refusals don't depend on what is on disk. A refusal from resolveIdentity is passed on with its
// own sentence.
Outcome AgentFileWriteCommit::prepareAndApply(const AgentToolCall::WriteFile& write, const FileSnapshot& before,
                                              const std::string& liveCwd, std::string_view runRoot,
                                              const std::string& home, bool approved,
                                              const std::optional<std::string>& confirmedWarning, bool dryRun,
                                              const SecurityGate& gate, std::optional<SafetyProfile> floor,
                                              const AgentFileWriteIO& io) {
  if (!approved) return refused("The write was not approved.");
  if (holdsPlaceholder(write.contents)) return refused("Refuses to write a redacted placeholder over real contents.");
  auto identity = resolveIdentity(write.path, liveCwd, home, io);
  if (auto* r = std::get_if<Refused>(&identity)) return Outcome{std::move(*r)};
  return apply(std::get<Identity>(identity), write.contents, before, runRoot, home, confirmedWarning, dryRun, gate,
               floor, io);
}

Outcome AgentFileWriteCommit::apply(const Identity& identity, const std::string& contents, const FileSnapshot& before,
                                    std::string_view runRoot, const std::string& home,
                                    const std::optional<std::string>& confirmedWarning, bool dryRun,
                                    const SecurityGate& gate, std::optional<SafetyProfile> floor,
                                    const AgentFileWriteIO& io) {
  const FileSnapshot current = io.read(identity.path);
  // Comes before the gate: a stale preview sends the user back to the card, whatever the gate
  // would have said about the write.
  if (!snapshotStillMatches(before, current)) return Outcome{Outcome::NeedsPreview{std::string(changedSincePreview)}};
  // Whether the file exists is taken from the read just made, not from identity.isOverwrite; the
  // two are compared further down.
  const FileWriteDecision decision = gate.evaluateFileWrite(identity.path, contents, !current.isAbsent(), runRoot, home,
                                                            floor);
  if (const auto* block = std::get_if<FileWriteDecision::Block>(&decision.value)) return refused(block->reason);
  // Placed between the two uses of the decision: a Block takes precedence over this refusal, and
  // this refusal over a Confirm, so the user isn't asked to confirm a write that would be turned
  // down anyway.
  if (auto refusal = existingFileRefusal(current, contents)) return refused(std::move(*refusal));

  const VettedFileWrite* vetted = nullptr;
  if (const auto* allow = std::get_if<FileWriteDecision::Allow>(&decision.value)) {
    vetted = &allow->write;
  } else {
    const auto& confirm = std::get<FileWriteDecision::Confirm>(decision.value);
    // A confirmation holds for one exact warning text. If the gate now words its warning
    // differently, the earlier answer doesn't count and the new warning is returned.
    if (!confirmedWarning || *confirmedWarning != confirm.warning) {
      // A dry run doesn't stop for a confirmation; it reports the resolved path and ends.
      if (dryRun) return Outcome{Outcome::DryRun{identity.path}};
      return Outcome{Outcome::Confirm{confirm.warning}};
    }
    vetted = &confirm.write;
  }
  if (vetted->path() != identity.path) return refused("The gate-vetted path does not match the resolved file.");
  // identity comes from the earlier lstat, while the gate was told of the file's existence from
  // the later read. If the two disagree, the choice below between creating and replacing would
  // rest on outdated knowledge.
  if (vetted->isOverwrite() != identity.isOverwrite)
    return refused("The file appeared or vanished since it was vetted \u2014 re-review before writing.");
  if (dryRun) return Outcome{Outcome::DryRun{vetted->path()}};

  // The bytes come from the vetted write rather than from the `contents` parameter, so what
  // reaches the disk is what the gate handed back.
  const std::string& data = vetted->contents();
  std::optional<std::string> failure;
  if (identity.isOverwrite) {
    const auto split = splitLeaf(identity.path);
    if (!split) return refused(kOverDirectory);
    // The previewed snapshot goes along as the expected state, which leaves the I/O a last chance
    // to compare just before replacing.
    failure = io.atomicOverwrite(split->first, split->second, data, before);
  } else {
    failure = io.exclusiveCreate(identity.path, data);
  }
  if (failure) return refused(std::move(*failure));
  return Outcome{Outcome::Applied{vetted->path(), data.size()}};
}

// Mirrors the order in apply: stale preview, Block, existing-file refusal, then Allow or Confirm.
// The path goes to the gate just as the call carries it, without tilde expansion or a look at the
// leaf, so a caller that needs the real location must resolve it beforehand.
AgentFileWriteApply::Outcome AgentFileWriteApply::vet(const AgentToolCall::WriteFile& write, const FileSnapshot& before,
                                                      const FileSnapshot& current, std::string_view runRoot,
                                                      const std::optional<std::string>& confirmedWarning,
                                                      const SecurityGate& gate, std::optional<SafetyProfile> floor,
                                                      std::string_view home) {
  if (!snapshotStillMatches(before, current))
    return {Outcome::NeedsPreview{std::string(AgentFileWriteCommit::changedSincePreview)}};
  const FileWriteDecision decision = gate.evaluateFileWrite(write.path, write.contents, !current.isAbsent(), runRoot,
                                                            home, floor);
  if (const auto* block = std::get_if<FileWriteDecision::Block>(&decision.value))
    return {Outcome::Refuse{block->reason}};
  if (auto refusal = existingFileRefusal(current, write.contents)) return {Outcome::Refuse{std::move(*refusal)}};
  if (const auto* allow = std::get_if<FileWriteDecision::Allow>(&decision.value)) return {Outcome::Write{allow->write}};
  const auto& confirm = std::get<FileWriteDecision::Confirm>(decision.value);
  if (confirmedWarning && *confirmedWarning == confirm.warning) return {Outcome::Write{confirm.write}};
  return {Outcome::Confirm{confirm.warning}};
}

// First round: no confirmed warning is passed on, so a Confirm decision comes back as Confirm and
// can't turn into a Write here.
AgentFileWriteApply::Outcome AgentFileWriteApply::resolve(const AgentToolCall::WriteFile& write,
                                                          const FileSnapshot& before, const FileSnapshot& current,
                                                          std::string_view runRoot, bool approved,
                                                          const SecurityGate& gate, std::optional<SafetyProfile> floor,
                                                          std::string_view home) {
  if (!approved) return {Outcome::Refuse{"The write was not approved."}};
  return vet(write, before, current, runRoot, std::nullopt, gate, floor, home);
}

// Second round, after a Confirm: the caller returns the warning the user accepted. Snapshots and
// gate are consulted afresh, and a Write results from a Confirm decision only if the text is still
// the same.
AgentFileWriteApply::Outcome AgentFileWriteApply::resolveConfirmed(
    const AgentToolCall::WriteFile& write, const FileSnapshot& before, const FileSnapshot& current,
    std::string_view runRoot, const std::string& confirmedWarning, const SecurityGate& gate,
    std::optional<SafetyProfile> floor, std::string_view home) {
  return vet(write, before, current, runRoot, confirmedWarning, gate, floor, home);
}

}  // namespace korvex
