// The application's folders share one library, so nothing but this test stops
// an include that runs the wrong way: models never include views, history
// never includes the application, and the clients never include the providers
// they sit below.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LayerRule {
  std::vector<std::string> folders;
  std::string refusedPrefix;
  // Files that by design reach up: the assistant engine sends through the route.
  std::set<std::string> exempt;
};

std::vector<std::string> wrongWayIncludes(const LayerRule& rule) {
  std::vector<std::string> found;
  const fs::path src = fs::path(KORVEX_SOURCE_DIR) / "src";
  const std::string needle = "#include \"" + rule.refusedPrefix;
  for (const auto& folder : rule.folders) {
    for (const auto& entry : fs::directory_iterator(src / folder)) {
      const auto name = entry.path().filename().string();
      if (!entry.is_regular_file() || rule.exempt.contains(name)) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (line.starts_with(needle)) found.push_back(folder + "/" + name + ": " + line);
      }
    }
  }
  return found;
}

TEST(Layering, modelsIncludeNoViews) {
  const std::vector<LayerRule> rules = {
      {{"Configuration", "Connections", "Pipeline", "Security", "App", "Input", "AI", "LLM", "Command"}, "UI/", {}},
      {{"Command"}, "App/", {}},
      {{"AI"},
       "LLM/",
       {"AIAssist.hpp", "AIAssist.cpp", "ThreadCoordinator.hpp", "ThreadCoordinator.cpp", "AITranslator.hpp",
        "AITranslator.cpp"}},
  };
  for (const auto& rule : rules) {
    const auto found = wrongWayIncludes(rule);
    EXPECT_TRUE(found.empty()) << "wrong-way includes of " << rule.refusedPrefix << ":\n"
                               << [&] {
                                    std::string all;
                                    for (const auto& f : found) all += "  " + f + "\n";
                                    return all;
                                  }();
  }
}

}  // namespace
