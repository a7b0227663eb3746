/*
 * Installs an engine release below the application's data folder, in a folder named after its
 * version. The archive is downloaded, compared with the pinned digest, unpacked into a staging
 * folder, sealed and verified, and only then moved into place by renames within the engine root.
 * Failures leave as an EngineInstallFailure, after the folders made so far have been removed. The
 * stop token reaches only the download; later steps run to their end.
 */
#include "LLM/OllamaEngineInstaller.hpp"

#include <system_error>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using Kind = EngineInstallFailure::Kind;

namespace OllamaEngineLayout {

// The version becomes a folder name, so separators are refused. Refusing a leading dot rules out
// ".." and keeps an installed folder from ever matching the dotted scratch prefixes that
// sweepScratch() deletes. The explicit length 3 is needed for the NUL to be part of the searched
// set.
bool safeVersion(const std::string& version) {
  return !version.empty() && version.front() != '.' &&
         version.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}
stdfs::path engineRoot(const stdfs::path& appData) { return appData / "ollama-engine"; }
stdfs::path modelsDir(const stdfs::path& appData) { return appData / "ollama-models"; }
stdfs::path versionFolder(const stdfs::path& appData, const std::string& version) {
  return engineRoot(appData) / version;
}
stdfs::path binaryIn(const stdfs::path& versionFolder) { return versionFolder / "bin" / "ollama"; }

}  // namespace OllamaEngineLayout

namespace {

void removeQuietly(const stdfs::path& path) {
  std::error_code ignored;
  stdfs::remove_all(path, ignored);
}

bool isRegularFile(const stdfs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a binary is not accepted as one. A missing
  // path gives false rather than an exception.
  return stdfs::is_regular_file(stdfs::symlink_status(path, error));
}

[[noreturn]] void fail(Kind kind) { throw EngineInstallFailure(kind); }

}  // namespace

OllamaEngineInstaller::OllamaEngineInstaller(EngineManifest engine, stdfs::path appData)
    : OllamaEngineInstaller(std::move(engine), std::move(appData), Seams()) {}

OllamaEngineInstaller::OllamaEngineInstaller(EngineManifest engine, stdfs::path appData, Seams seams)
    : engine_(std::move(engine)),
      seams_(std::move(seams)),
      engineRootDir_(OllamaEngineLayout::engineRoot(appData)),
      modelsDir_(OllamaEngineLayout::modelsDir(appData)) {}

// Clears what interrupted installs left behind. The archive just downloaded lies in the same
// folder, hence the path to keep.
void OllamaEngineInstaller::sweepScratch(const stdfs::path& keep) const {
  std::error_code error;
  for (auto it = stdfs::directory_iterator(engineRootDir_, error); !error && it != stdfs::directory_iterator();
       it.increment(error)) {
    const auto name = it->path().filename().string();
    if (it->path() == keep) continue;
    for (const char* prefix : {".staging-", ".incoming-", ".old-", ".download-"})
      if (name.rfind(prefix, 0) == 0) removeQuietly(it->path());
  }
}

stdfs::path OllamaEngineInstaller::install(const std::function<void(double)>& onProgress, std::stop_token stop) {
  const auto& version = engine_.version;
  const auto url = EngineInstallDecisions::assetURL(engine_.urlTemplate, version);
  if (!url || !OllamaEngineLayout::safeVersion(version)) fail(Kind::integrityFailed);
  // The pin first: with none, nothing is downloaded that could not be checked.
  if (engine_.sha256.empty()) fail(Kind::integrityFailed);
  if (auto error = fs::ensureDirectory(engineRootDir_, 0700, false)) {
    if (error->code == ENOSPC) fail(Kind::diskFull);
    fail(Kind::extract);
  }

  EngineDownloadResult download;
  try {
    download = seams_.downloader->download(*url, engineRootDir_, engine_.maxBytes, onProgress, stop);
  } catch (...) {
    // Any exception from the downloader is reported as a network failure; the later steps ask
    // classify() instead.
    fail(Kind::network);
  }
  // Deletes the archive on every way out, whether by return or by throw. It must be declared right
  // after the download so that the digest failures below are covered too.
  struct ArchiveGuard {
    stdfs::path path;
    ~ArchiveGuard() { removeQuietly(path); }
  } archiveGuard{download.fileURL};

  const auto digest = crypto::sha256FileHex(download.fileURL.string());
  if (!digest) fail(Kind::extract);
  if (!EngineInstallDecisions::digestMatches(*digest, engine_.sha256)) fail(Kind::integrityFailed);
  try {
    const auto sums = seams_.downloader->fetchText(EngineInstallDecisions::siblingURL(*url, "sha256sum.txt"));
    const auto listed = EngineInstallDecisions::sha256ForAsset(EngineInstallDecisions::lastPathComponent(*url), sums);
    // The release's own list can only add a refusal. An asset it does not mention is left to the
    // pin.
    if (listed && !EngineInstallDecisions::digestMatches(*digest, *listed)) fail(Kind::integrityFailed);
  } catch (const EngineInstallFailure&) {
    // Must stand before the catch-all, which would otherwise swallow the mismatch raised just
    // above.
    throw;
  } catch (...) {
    // No sums file to cross-check against: the pin alone decides.
  }

  sweepScratch(download.fileURL);
  // Staging shares the engine root with the final folder, and the random part keeps two attempts
  // at one version apart.
  const auto staging = engineRootDir_ / (".staging-" + version + "-" + Uuid::random().toString());
  try {
    seams_.extractor->extract(download.fileURL, staging);
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  const auto stagedBinary = OllamaEngineLayout::binaryIn(staging);
  if (!isRegularFile(stagedBinary)) {
    removeQuietly(staging);
    fail(Kind::integrityFailed);
  }
  try {
    // Sealing precedes verification, which examines the tree in its sealed state.
    seams_.verifier->seal(staging, seams_.extractor->elfFiles(staging));
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  if (!accepts(seams_.verifier->verify(staging, stagedBinary))) {
    removeQuietly(staging);
    fail(Kind::integrityFailed);
  }

  const auto final = engineRootDir_ / version;
  const auto incoming = engineRootDir_ / (".incoming-" + version + "-" + Uuid::random().toString());
  const auto old = engineRootDir_ / (".old-" + version + "-" + Uuid::random().toString());
  try {
    seams_.mover->move(staging, incoming);
  } catch (...) {
    removeQuietly(staging);
    fail(EngineInstallFailure::classify(std::current_exception()));
  }
  // The binary is looked for again after the move, before the installed version is touched.
  if (!isRegularFile(OllamaEngineLayout::binaryIn(incoming))) {
    removeQuietly(incoming);
    fail(Kind::integrityFailed);
  }
  // Reinstalling the same version finds its folder occupied. That folder is set aside, not
  // deleted, so that it can return if the next move fails.
  const bool hadFinal = fs::exists(final);
  if (hadFinal) {
    try {
      seams_.mover->move(final, old);
    } catch (...) {
      removeQuietly(incoming);
      fail(EngineInstallFailure::classify(std::current_exception()));
    }
  }
  try {
    seams_.mover->move(incoming, final);
  } catch (...) {
    // The error of the failed swap is the one reported, even if putting the old folder back fails
    // as well.
    const auto error = std::current_exception();
    if (hadFinal) {
      try {
        seams_.mover->move(old, final);
      } catch (...) {
        Log("engines").error("The earlier engine could not be put back; the next install sweeps it.");
      }
    }
    removeQuietly(incoming);
    fail(EngineInstallFailure::classify(error));
  }
  // The old folder goes only once the new one is in place.
  if (hadFinal) removeQuietly(old);
  return OllamaEngineLayout::binaryIn(final);
}

}  // namespace korvex
