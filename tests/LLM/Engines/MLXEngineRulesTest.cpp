// The managed engine's small rules: port choice, the progress grammar of its
// error output, the memory preflight over /proc/meminfo, the processor check
// over /proc/cpuinfo, launch and transition decisions, activation lists, and
// its manifest and catalog in the resources.

#include <gtest/gtest.h>

#include <set>

#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"

namespace korvex {
namespace {

// The preferred port is tried first, then 11435 to 11445 in rising order, and the first free one
// wins.
TEST(MLXEngineRulesTest, PortChoiceSearchesTheRange) {
  // Builds a port check from a set of taken ports. The inner lambda copies the set, because the
  // one passed in is a temporary that may be gone when the check is called.
  const auto busy = [](const std::set<unsigned>& taken) {
    return [taken](std::uint16_t p) { return taken.count(p) > 0; };
  };
  EXPECT_EQ(MLXPort::choose(11435, busy({})), 11435);
  // A free preferred port is taken as it is, even though lower ports of the range are free too.
  EXPECT_EQ(MLXPort::choose(11440, busy({})), 11440);
  EXPECT_EQ(MLXPort::choose(11435, busy({11435, 11436})), 11437);
  // The preferred port is skipped in the range, not tried twice.
  EXPECT_EQ(MLXPort::choose(11437, busy({11437, 11435})), 11436);
  // A preferred port outside the range is allowed. When it is busy the search starts at the bottom
  // of the range, not at the ports next to it.
  EXPECT_EQ(MLXPort::choose(9000, busy({9000})), 11435);
  std::set<unsigned> all;
  for (unsigned p = 11435; p <= 11445; ++p) all.insert(p);
  EXPECT_EQ(MLXPort::choose(11435, busy(all)), std::nullopt);
  // With 9000 taken as well, neither the preferred port nor the range has anything left, and the
  // answer is empty instead of a busy port.
  all.insert(9000);
  EXPECT_EQ(MLXPort::choose(9000, busy(all)), std::nullopt);
}

TEST(MLXEngineRulesTest, ProgressLineGrammar) {
  // Each line is paired with the fraction it must give. Case, surrounding blanks, line ends and a
  // space before the percent sign are tolerated, and whole numbers are clamped, so 150 gives 1.0
  // and -3 gives 0.0. A number too large for 64 bits is refused, not clamped, and so are decimals,
  // split digits, a missing colon or percent sign, and text before the phrase.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"MODEL DOWNLOAD:  7 %", 0.07},
      {"Model download: 42%", 0.42},
      {"  model download: 150 %\r\n", 1.0},
      {"model download: -3%", 0.0},
      {"model download: +5%", 0.05},
      {"model download 7%", std::nullopt},
      {"model download: %", std::nullopt},
      {"model download: 12.5%", std::nullopt},
      {"model download: 7", std::nullopt},
      {"model download: 99999999999999999999%", std::nullopt},
      {"model download: 1 2%", std::nullopt},
      {"xmodel download: 7%", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, fraction] : cases) {
    const auto got = MLXEngineProgress::downloadFraction(line);
    // Whether there is a value is compared first, so that the fraction is dereferenced only where
    // both sides have one.
    ASSERT_EQ(got.has_value(), fraction.has_value()) << line;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *fraction) << line;
    }
  }
  // The phrase is found in any case and in the middle of a line, with a prefix before it and the
  // address after it.
  EXPECT_TRUE(MLXEngineProgress::isReady("main: server is LISTENING ON http://127.0.0.1:11435\n"));
  EXPECT_FALSE(MLXEngineProgress::isReady("loading model"));
}

TEST(MLXEngineRulesTest, MemoryPreflightReadsMemAvailable) {
  using namespace MLXRAMPreflights;
  // The needed size comes first and the available size second. Equal sizes still fit; one byte
  // more does not.
  EXPECT_EQ(MLXRAMPreflightRule::decide(8, 8), MLXRAMPreflight(Fits{}));
  EXPECT_EQ(MLXRAMPreflightRule::decide(9, 8), MLXRAMPreflight(MayBeSlow{9, 8}));
  // MemTotal and MemFree stand ahead of the wanted line with other figures, so reading the wrong
  // line would show. The kB of meminfo are units of 1024 bytes: 4194304 of them make 4 GiB.
  const std::string meminfo = "MemTotal:       32768000 kB\nMemFree:         1000 kB\nMemAvailable:    4194304 kB\n";
  EXPECT_EQ(MLXRAMPreflightRule::memAvailable(meminfo), std::int64_t(4194304) * 1024);
  // Without the MemAvailable line the answer is empty; MemTotal is not used in its place.
  EXPECT_EQ(MLXRAMPreflightRule::memAvailable("MemTotal: 1 kB\n"), std::nullopt);
  EXPECT_EQ(MLXRAMPreflightRule::memAvailable("MemAvailable: lots kB\n"), std::nullopt);
  // The number itself fits 64 bits, but times 1024 it is about 10^20 and does not, so the
  // multiplication has to be guarded too.
  EXPECT_EQ(MLXRAMPreflightRule::memAvailable("MemAvailable: 99999999999999999 kB\n"), std::nullopt);
  // Reads the machine the test runs on, so nothing more exact than a positive number can be
  // expected.
  EXPECT_GT(MLXRAMPreflightRule::availableMemoryBytes(), 0);
  // Sizes in this text are decimal, 10^9 bytes to the GB, and a whole number is shown without a
  // decimal place.
  EXPECT_EQ(MLXRAMPreflightRule::refusalText(MayBeSlow{8'000'000'000, 2'500'000'000}),
            "This model needs about 8 GB of memory, and only 2.5 GB is free. Choose a smaller model.");
}

TEST(MLXEngineRulesTest, ProcessorFeaturesDecideAvailability) {
  const std::string intel = "processor\t: 0\nflags\t\t: fpu sse sse2 ssse3 sse4_1 sse4_2 avx avx2\n";
  // Differs from the first processor in lacking everything after sse2, sse4_2 included, which is
  // the feature the reason below names.
  const std::string oldIntel = "processor\t: 0\nflags\t\t: fpu sse sse2\n";
  // ARM kernels list their features under another label than x86 ones. The line with fp alone,
  // further down, is not enough.
  const std::string arm = "processor\t: 0\nFeatures\t: fp asimd evtstrm aes\n";
  EXPECT_TRUE(MLXAvailability::isSupported("x86_64", intel));
  EXPECT_FALSE(MLXAvailability::isSupported("x86_64", oldIntel));
  EXPECT_EQ(MLXAvailability::unavailableReason("x86_64", oldIntel), "MLX (managed) needs a processor with SSE4.2.");
  EXPECT_TRUE(MLXAvailability::isSupported("aarch64", arm));
  EXPECT_FALSE(MLXAvailability::isSupported("aarch64", "Features\t: fp\n"));
  // The architecture is judged before the features: the full x86 list does not help a riscv64
  // machine, and the reason speaks of the processor kind.
  EXPECT_EQ(MLXAvailability::unavailableReason("riscv64", intel), "MLX (managed) needs a 64-bit x86 or ARM processor.");
  // When the processor list is empty the feature counts as missing, so the engine is not offered
  // on a guess.
  EXPECT_FALSE(MLXAvailability::isSupported("x86_64", ""));
}

TEST(MLXEngineRulesTest, LaunchTransitionAndActivationTables) {
  using A = MLXLaunchAction;
  // The four flags stand in the order in which decide takes them.
  struct Row {
    bool os, reachable, installed, versionOK;
    A action;
  };
  // The first row shows that an unsupported system outweighs all else. When nothing answers,
  // installed alone chooses between start and download, and a wrong version is ignored. When
  // something answers, the version alone chooses between reuse and update, so an engine that is
  // not installed here can still be reused.
  for (const auto& r : std::vector<Row>{{false, true, true, true, A::unsupportedOS},
                                        {true, false, true, false, A::start},
                                        {true, false, false, true, A::promptDownload},
                                        {true, true, false, true, A::reuse},
                                        {true, true, true, false, A::promptUpdate}})
    EXPECT_EQ(MLXLaunchActionRule::decide(r.os, r.reachable, r.installed, r.versionOK), r.action);
  EXPECT_EQ(MLXLaunchActionRule::needsConfirmSurface(true), NeedsConfirmSurface::quietNudge);
  EXPECT_EQ(MLXLaunchActionRule::needsConfirmSurface(false), NeedsConfirmSurface::fullOnboarding);

  EXPECT_TRUE(MLXProviderTransition::leavingMLX("mlx", "ollama"));
  EXPECT_FALSE(MLXProviderTransition::leavingMLX("mlx", "mlx"));
  EXPECT_FALSE(MLXProviderTransition::leavingMLX("ollama", "mlx"));
  // A respawn needs mlx on both sides and a new model that is neither empty nor the same as the
  // old one.
  EXPECT_TRUE(MLXProviderTransition::needsModelRespawn("mlx", "mlx", "a", "b"));
  EXPECT_FALSE(MLXProviderTransition::needsModelRespawn("mlx", "mlx", "a", ""));
  EXPECT_FALSE(MLXProviderTransition::needsModelRespawn("mlx", "mlx", "a", "a"));
  EXPECT_FALSE(MLXProviderTransition::needsModelRespawn("ollama", "mlx", "a", "b"));

  using namespace MLXActivationDecisions;
  // A port wins even when a failure is given with it, as the third line shows. Without a port the
  // given failure is passed on, and downloadFailed stands in when there is none.
  EXPECT_EQ(outcome(std::nullopt, std::nullopt), Outcome(Outcomes::Fail{CatalogFailureKind::downloadFailed}));
  EXPECT_EQ(outcome(std::nullopt, CatalogFailureKind::offline), Outcome(Outcomes::Fail{CatalogFailureKind::offline}));
  EXPECT_EQ(outcome(11436, CatalogFailureKind::offline), Outcome(Outcomes::Activate{11436}));
  // The first list is kept as it is, its own duplicates included. The second adds only names not
  // yet in the result, so b is dropped and c is added once.
  EXPECT_EQ(mergedModelIDs({"a", "b"}, {"b", "c", "c"}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(mergedModelIDs({"a", "a"}, {"a"}), (std::vector<std::string>{"a", "a"}));
  ModelRow plain, recommended;
  plain.model.ollamaTag = "p";
  recommended.model.ollamaTag = "r";
  recommended.isRecommended = true;
  // The recommended row wins although it comes second. Without one the choice falls to the listed
  // names, passing over the plain row's p, and with nothing at all it is empty.
  EXPECT_EQ(initialSelection({plain, recommended}, {"c"}, {"c", "m"}), "r");
  EXPECT_EQ(initialSelection({plain}, {"c"}, {"c", "m"}), "c");
  EXPECT_EQ(initialSelection({}, {}, {"m"}), "m");
  EXPECT_EQ(initialSelection({}, {}, {}), "");

  // Wrapping one side in std::string makes this compare the text; two character pointers would be
  // compared by address.
  EXPECT_EQ(MLXEngineStartFailure("q/m").what(), std::string("The MLX engine didn't start with q/m."));
  EXPECT_EQ(ByteCountFormat::file(512), "512 bytes");
  EXPECT_EQ(ByteCountFormat::file(64'000'000), "64 MB");
  EXPECT_EQ(ByteCountFormat::file(2'600'000'000), "2.6 GB");
}

TEST(MLXEngineRulesTest, ResourcesPinNothingAndNameSmallModels) {
  const auto manifest = RecommendedMLXEngine::bundled();
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->sha256.empty()) << "no published digest could be learned here";
  EXPECT_EQ(manifest->binaryPath, RecommendedMLXEngine::defaultBinaryPath);
  EXPECT_TRUE(MLXInstallDecisions::assetURL(manifest->urlTemplate, manifest->version));
  // The built-in default and the bundled manifest name the same version, so raising one means
  // raising the other.
  EXPECT_EQ(RecommendedMLXEngine::shippedDefault().version, manifest->version);
  // Both sides are optionals, so a decode that fails shows up as a difference and not as a crash.
  const auto encoded = EngineManifest::decode(manifest->encode());
  EXPECT_EQ(encoded, manifest);

  const auto catalog = RecommendedModels::bundledMLX();
  ASSERT_TRUE(catalog);
  ASSERT_FALSE(catalog->models.empty());
  for (const auto& m : catalog->models) {
    EXPECT_NE(m.ollamaTag.find("GGUF"), std::string::npos) << m.ollamaTag;
    // The limit is 16 GiB and includes the limit itself.
    EXPECT_LE(m.minRAMBytes, std::int64_t(16) << 30) << m.id;
  }
  // A catalog change that leaves a machine with 8 GiB without a model of the standard role to
  // start with fails here.
  const auto first = MLXActivationDecisions::firstRunModel(std::int64_t(8) << 30, catalog->models);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->role, ModelRole::standard);
}

}  // namespace
}  // namespace korvex
