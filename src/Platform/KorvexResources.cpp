/*
 * Finds the resource folder from the running executable's own location and looks files up in it.
 * `resolve` reads the executable's path, lets `resolution` choose among the layouts and turns the
 * choice into a bundle or nothing; `bundle` keeps that answer for the life of the process.
 */
#include "Platform/KorvexResources.hpp"

#include <unistd.h>

#include <system_error>

namespace korvex {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> ResourceBundle::url(const std::string& name, const std::string& extension,
                                               const std::string& subdirectory) const {
  // Names come from our own code, but a name with a slash or ".." would
  // still leave the folder.
  for (const auto* part : {&name, &extension, &subdirectory})
    if (part->find('/') != std::string::npos || *part == ".." || *part == ".") return std::nullopt;
  if (name.empty()) return std::nullopt;
  stdfs::path file = root;
  if (!subdirectory.empty()) file /= subdirectory;
  file /= extension.empty() ? name : name + "." + extension;
  std::error_code error;
  if (!stdfs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

namespace KorvexResources {

// For /usr/bin this tries /usr/share/korvex, then /usr/bin/korvex-resources, then answers Missing
// because of the name "bin". The folder must come without a trailing slash, or parent_path and
// filename would work on an empty last part.
Resolution resolution(const stdfs::path& executableFolder, const std::function<bool(const stdfs::path&)>& exists) {
  const stdfs::path installed = executableFolder.parent_path() / installedPath;
  const stdfs::path beside = executableFolder / besideExecutable;
  if (exists(installed)) return {Resolution::Found{installed}};
  if (exists(beside)) return {Resolution::Found{beside}};
  if (executableFolder.filename() == "bin") return {Resolution::Missing{}};
  return {Resolution::DevelopmentFallback{}};
}

namespace {

std::optional<stdfs::path> executableFolder() {
  std::error_code error;
  // Linux's link to the running executable, which does not depend on the working directory or
  // PATH.
  const auto self = stdfs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path();
}

bool isFolder(const stdfs::path& path) {
  std::error_code error;
  return stdfs::is_directory(path, error);
}

std::optional<ResourceBundle> resolve() {
  const auto folder = executableFolder();
  if (!folder) return std::nullopt;
  const Resolution found = resolution(*folder, isFolder);
  if (const auto* f = std::get_if<Resolution::Found>(&found.value)) return ResourceBundle{f->location};
  // Returning here keeps an installed program from falling through to the source tree.
  if (std::holds_alternative<Resolution::Missing>(found.value)) return std::nullopt;
#ifdef KORVEX_SOURCE_RESOURCES
  // A program built here and run from elsewhere: the source tree's folder.
  if (isFolder(KORVEX_SOURCE_RESOURCES)) return ResourceBundle{stdfs::path(KORVEX_SOURCE_RESOURCES)};
#endif
  return std::nullopt;
}

}  // namespace

const std::optional<ResourceBundle>& bundle() {
  // Initialised once even when threads race. A failed lookup is kept too, so a folder added later
  // is seen only after a restart.
  static const std::optional<ResourceBundle> resolved = resolve();
  return resolved;
}

}  // namespace KorvexResources

}  // namespace korvex
