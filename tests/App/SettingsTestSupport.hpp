#pragma once
// The settings, defaults and gate of one test: real files in a folder of its own.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/Safety/SafetySettings.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "support/TestSupport.hpp"

namespace korvex::testing {

struct SettingsFixture {
  TempDir dir;
  AppDefaults defaults;  // in memory
  ConfigurationManager configuration{dir / "config.json", defaults};
  SecurityGate gate{std::make_shared<const SecurityValidator>(), configuration.getConfiguration().security,
                    SafetyProfile::personal};
  // What "config.json" holds now.
  Configuration stored() const { return Configuration::decode(readFile(dir / "config.json")); }
};

// The dialogs as the user answers them: each file dialog takes the next
// scripted answer (none: cancelled).
struct ScriptedDialogs : SafetyDialogs {
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<FileRequest> opened, saved;
  std::vector<std::pair<std::string, std::string>> warnings;
  std::vector<std::filesystem::path> revealed;
  void answer(const FileAnswer& then) {
    std::optional<std::filesystem::path> file;
    if (!answers.empty()) {
      file = answers.front();
      answers.pop_front();
    }
    then(file);
  }
  void chooseFileToOpen(const FileRequest& r, FileAnswer then) override {
    opened.push_back(r);
    answer(then);
  }
  void chooseFileToSave(const FileRequest& r, FileAnswer then) override {
    saved.push_back(r);
    answer(then);
  }
  void showWarning(const std::string& m, const std::string& i) override { warnings.emplace_back(m, i); }
  void revealInFileManager(const std::filesystem::path& f) override { revealed.push_back(f); }
};

}  // namespace korvex::testing
