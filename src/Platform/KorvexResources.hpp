#pragma once
// Where the application's own files (the manual's pages, runbook starters,
// templates) live: under share/korvex beside the bin folder once installed,
// in "korvex-resources" beside the executable in a build tree. Looked up
// once per process; callers treat a missing folder as missing resources.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace korvex {

// A found resource folder; lookups answer only files inside it.
struct ResourceBundle {
  std::filesystem::path root;
  // `name`.`extension` in `subdirectory`, when it is a file there.
  std::optional<std::filesystem::path> url(const std::string& name, const std::string& extension,
                                           const std::string& subdirectory = {}) const;
  friend bool operator==(const ResourceBundle&, const ResourceBundle&) = default;
};

namespace KorvexResources {

inline constexpr const char* installedPath = "share/korvex";
inline constexpr const char* besideExecutable = "korvex-resources";

struct Resolution {
  struct Found {
    std::filesystem::path location;
    friend bool operator==(const Found&, const Found&) = default;
  };
  // Installed (the executable lies in a "bin" folder) without its resources.
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct DevelopmentFallback {
    friend bool operator==(const DevelopmentFallback&, const DevelopmentFallback&) = default;
  };
  std::variant<Found, Missing, DevelopmentFallback> value;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The decision for an executable in `executableFolder`: the installed
// layout first, then the folder beside the executable.
Resolution resolution(const std::filesystem::path& executableFolder,
                      const std::function<bool(const std::filesystem::path&)>& exists);

// The running program's, resolved on first use (any thread) and kept.
const std::optional<ResourceBundle>& bundle();

}  // namespace KorvexResources

}  // namespace korvex
