#include "App/Safety/PolicyPackExportWriter.hpp"

#include <algorithm>

#include "Platform/FileSystem.hpp"

namespace korvex::PolicyPackExportWriter {

std::string proposedFilename(const PolicyPack& pack) {
  std::string name = pack.name;
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), '\\', '-');
  std::replace(name.begin(), name.end(), '\0', '-');
  // A leading dot would hide the file, and ".." names no file at all.
  name.erase(0, name.find_first_not_of('.'));
  if (name.empty()) name = "policy-pack";
  return name + ".korvex-policy.json";
}

PolicyPackExportOutcome write(const PolicyPack& pack, const std::filesystem::path& destination) {
  const std::string bytes = pack.exportData();
  if (bytes.empty()) return PolicyPackExportOutcome::failed("The pack couldn’t be encoded.");
  // A pack is meant to be shared: an ordinary user file.
  if (auto error = fs::writeAtomically(destination, bytes, 0644))
    return PolicyPackExportOutcome::failed(error->message);
  return PolicyPackExportOutcome::succeeded(destination.filename().string());
}

}  // namespace korvex::PolicyPackExportWriter
