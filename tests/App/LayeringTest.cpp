// The application's folders share one library, so nothing but this test stops
// an include that runs the wrong way. The folders stand on floors, and a file
// includes only from its own floor or those below: models never include
// views, the model side never includes the assistant or the application
// above it. Inside a floor, the chat clients never include the providers they
// sit below.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first, one floor a row; folders on one floor may include each
// other. The three libraries at the bottom have include roots of their own
// as well.
const std::vector<std::vector<std::string>> floorTable = {
    // clang-format off
    {"Platform"},
    {"KorvexSafety"},
    {"KorvexCore"},
    {"Configuration", "Connections"},
    {"Security"},
    {"LLM"},
    {"AI"},
    {"Terminal"},
    {"Command"},
    {"Pipeline"},
    {"Input"},
    {"App"},
    {"UI"},
    // clang-format on
};

const std::map<std::string, int>& floors() {
  static const std::map<std::string, int> byFolder = [] {
    std::map<std::string, int> out;
    for (int floor = 0; floor < static_cast<int>(floorTable.size()); ++floor)
      for (const auto& folder : floorTable[floor]) out[folder] = floor;
    return out;
  }();
  return byFolder;
}

const fs::path& sourceRoot() {
  static const fs::path src = fs::path(KORVEX_SOURCE_DIR) / "src";
  return src;
}

struct Include {
  std::string file;  // relative to src/
  int line = 0;
  std::string target;  // what the quotes hold
  std::string text() const { return file + ":" + std::to_string(line) + ": #include \"" + target + "\""; }
};

std::vector<Include> includesUnder(const std::string& folder) {
  std::vector<Include> found;
  const std::string opening = "#include \"";
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.starts_with(opening)) continue;
      const auto close = line.find('"', opening.size());
      if (close == std::string::npos) continue;
      found.push_back({fs::relative(entry.path(), sourceRoot()).string(), number,
                       line.substr(opening.size(), close - opening.size())});
    }
  }
  return found;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += "  " + l + "\n";
  return all;
}

TEST(Layering, everyFolderHasAFloor) {
  std::vector<std::string> missing;
  for (const auto& entry : fs::directory_iterator(sourceRoot()))
    if (entry.is_directory() && !floors().contains(entry.path().filename().string()))
      missing.push_back(entry.path().filename().string());
  EXPECT_TRUE(missing.empty()) << "folders of src/ without a floor:\n" << listed(missing);
}

TEST(Layering, noFolderIncludesFromAHigherFloor) {
  std::vector<std::string> upward;
  for (const auto& [folder, floor] : floors()) {
    for (const auto& include : includesUnder(folder)) {
      const auto slash = include.target.find('/');
      if (slash == std::string::npos) continue;
      const auto target = floors().find(include.target.substr(0, slash));
      if (target != floors().end() && target->second > floor)
        upward.push_back(include.text() + "  (" + folder + " is below " + target->first + ")");
    }
  }
  std::sort(upward.begin(), upward.end());
  EXPECT_TRUE(upward.empty()) << "includes from a higher floor:\n" << listed(upward);
}

TEST(Layering, chatClientsIncludeNoProviders) {
  const std::vector<std::string> refused = {"LLM/Route/", "LLM/Providers/", "LLM/Bedrock/", "LLM/CLI/", "LLM/Engines/"};
  std::vector<std::string> found;
  for (const auto& include : includesUnder("LLM/Clients"))
    if (std::ranges::any_of(refused, [&](const std::string& r) { return include.target.starts_with(r); }))
      found.push_back(include.text());
  EXPECT_TRUE(found.empty()) << "the chat clients include the providers above them:\n" << listed(found);
}

}  // namespace
