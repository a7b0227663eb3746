/*
 * Installs one release in a chain of steps, turning what goes wrong into a failure kind and
 * clearing away the scratch folder of the step that failed. The scratch folders lie in the engine
 * root beside the version folders, and a tree takes the version's name only in the last move,
 * after it has been unpacked, sealed and verified. An earlier copy is set aside until that move
 * has succeeded.
 */
#include "LLM/Engines/EngineArchiveInstall.hpp"

#include <system_error>

#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using Kind = EngineInstallFailure::Kind;

namespace {

void removeQuietly(const stdfs::path& path) {
  // Errors are dropped so that a failed clean-up cannot replace the failure being reported.
  std::error_code ignored;
  stdfs::remove_all(path, ignored);
}

bool isRegularFile(const stdfs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link standing in for the binary is refused, as is a
  // missing path.
  return stdfs::is_regular_file(stdfs::symlink_status(path, error));
}

[[noreturn]] void fail(Kind kind) { throw EngineInstallFailure(kind); }

// Scratch folders an interrupted install left behind.
void sweepScratch(const stdfs::path& root, const stdfs::path& keep) {
  std::error_code error;
  for (auto it = stdfs::directory_iterator(root, error); !error && it != stdfs::directory_iterator();
       it.increment(error)) {
    const auto name = it->path().filename().string();
    // The archive just downloaded lies in this folder too and may bear one of the prefixes.
    if (it->path() == keep) continue;
    for (const char* prefix : {".staging-", ".incoming-", ".old-", ".download-"})
      if (name.rfind(prefix, 0) == 0) removeQuietly(it->path());
  }
}

}  // namespace

stdfs::path installEngineArchive(const EngineInstallPlan& plan, const EngineInstallSeams& seams,
                                 const std::function<void(double)>& onProgress, std::stop_token stop) {
  const auto& root = plan.engineRoot;
  const auto& version = plan.version;
  // The pin first: with none, nothing is downloaded that could not be checked.
  if (plan.sha256.empty()) fail(Kind::integrityFailed);
  if (auto error = fs::ensureDirectory(root, 0700, false)) {
    if (error->code == ENOSPC) fail(Kind::diskFull);
    fail(Kind::extract);
  }

  EngineDownloadResult download;
  try {
    download = seams.downloader->download(plan.url, root, plan.maxBytes, onProgress, stop);
  } catch (...) {
    // The archive is written as it arrives: a full disk is no network fault.
    fail(EngineInstallFailure::isOutOfSpace(std::current_exception()) ? Kind::diskFull : Kind::network);
  }
  // Deletes the archive on every way out from here, by return or by throw.
  struct ArchiveGuard {
    stdfs::path path;
    ~ArchiveGuard() { removeQuietly(path); }
  } archiveGuard{download.fileURL};

  const auto digest = crypto::sha256FileHex(download.fileURL.string());
  // A file that could not be hashed proves no mismatch, so it is not reported as an integrity
  // failure.
  if (!digest) fail(Kind::extract);
  if (!EngineInstallDecisions::digestMatches(*digest, plan.sha256)) fail(Kind::integrityFailed);
  try {
    const auto sums = seams.downloader->fetchText(EngineInstallDecisions::siblingURL(plan.url, "sha256sum.txt"));
    const auto listed = EngineInstallDecisions::sha256ForAsset(EngineInstallDecisions::lastPathComponent(plan.url),
                                                               sums);
    // The list can only veto: a different digest stops the install although the pin matched, while
    // an asset it does not name changes nothing.
    if (listed && !EngineInstallDecisions::digestMatches(*digest, *listed)) fail(Kind::integrityFailed);
  } catch (const EngineInstallFailure&) {
    // Without this handler the catch-all below would swallow the mismatch just thrown.
    throw;
  } catch (...) {
    // No sums file to cross-check against: the pin alone decides.
  }

  // Has to run before this install creates its own staging folder, which bears a swept prefix and
  // would be deleted.
  sweepScratch(root, download.fileURL);
  const auto staging = root / (".staging-" + version + "-" + Uuid::random().toString());
  try {
    seams.extractor->extract(download.fileURL, staging);
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  const auto stagedBinary = staging / plan.binary;
  if (!isRegularFile(stagedBinary)) {
    removeQuietly(staging);
    fail(Kind::integrityFailed);
  }
  try {
    seams.verifier->seal(staging, seams.extractor->elfFiles(staging));
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  if (!accepts(seams.verifier->verify(staging, stagedBinary))) {
    removeQuietly(staging);
    fail(Kind::integrityFailed);
  }

  // For version "1.2" these are "1.2", ".incoming-1.2-" and ".old-1.2-", the last two with a
  // random ending so that leftovers cannot clash.
  const auto final = root / version;
  const auto incoming = root / (".incoming-" + version + "-" + Uuid::random().toString());
  const auto old = root / (".old-" + version + "-" + Uuid::random().toString());
  try {
    seams.mover->move(staging, incoming);
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  if (!isRegularFile(incoming / plan.binary)) {
    removeQuietly(incoming);
    fail(Kind::integrityFailed);
  }
  const bool hadFinal = fs::exists(final);
  if (hadFinal) {
    try {
      // The earlier copy is renamed rather than deleted, so it can return if the next move fails.
      seams.mover->move(final, old);
    } catch (...) {
      removeQuietly(incoming);
      fail(EngineInstallFailure::classify(std::current_exception()));
    }
  }
  try {
    seams.mover->move(incoming, final);
  } catch (...) {
    // The failure of this move is the one reported, whatever happens while the old copy is put
    // back.
    const auto error = std::current_exception();
    if (hadFinal) {
      try {
        seams.mover->move(old, final);
      } catch (...) {
        Log("engines").error("The earlier engine could not be put back; the next install sweeps it.");
      }
    }
    removeQuietly(incoming);
    fail(EngineInstallFailure::classify(error));
  }
  // Should this fail, the leftover keeps its ".old-" prefix and a later sweep picks it up.
  if (hadFinal) removeQuietly(old);
  return final / plan.binary;
}

}  // namespace korvex
