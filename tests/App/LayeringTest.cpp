// The application's folders share one library, so nothing but this test stops
// an include that runs the wrong way: models never include views, commands
// (history, runbooks, agent runs) and the model side never include the
// application, the model side never includes the assistant above it, and the
// chat clients never include the providers they sit below.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LayerRule {
  std::vector<std::string> folders;  // each with its subfolders
  std::vector<std::string> refusedPrefixes;
};

std::vector<std::string> wrongWayIncludes(const LayerRule& rule) {
  std::vector<std::string> found;
  const fs::path src = fs::path(KORVEX_SOURCE_DIR) / "src";
  for (const auto& folder : rule.folders) {
    for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line))
        for (const auto& refused : rule.refusedPrefixes)
          if (line.starts_with("#include \"" + refused))
            found.push_back(fs::relative(entry.path(), src).string() + ": " + line);
    }
  }
  return found;
}

TEST(Layering, modelsIncludeNoViews) {
  const std::vector<LayerRule> rules = {
      {{"Configuration", "Connections", "Pipeline", "Security", "App", "Input", "AI", "LLM", "Command"}, {"UI/"}},
      {{"Command", "LLM"}, {"App/"}},
      {{"LLM", "Connections", "Security"}, {"AI/"}},
      {{"LLM/Clients"}, {"LLM/Route/", "LLM/Providers/", "LLM/Bedrock/", "LLM/CLI/", "LLM/Engines/"}},
  };
  for (const auto& rule : rules) {
    const auto found = wrongWayIncludes(rule);
    EXPECT_TRUE(found.empty()) << "wrong-way includes from " << rule.folders.front() << ":\n"
                               << [&] {
                                    std::string all;
                                    for (const auto& f : found) all += "  " + f + "\n";
                                    return all;
                                  }();
  }
}

}  // namespace
