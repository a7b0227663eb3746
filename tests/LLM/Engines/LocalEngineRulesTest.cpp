// The pure rules of the local engines, as tables.

#include <gtest/gtest.h>

#include <system_error>

#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/OllamaBootstrap.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Engines/OllamaModelRef.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/SelectedEngineProbe.hpp"
#include "Platform/Crypto.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(OllamaLifecycleRules, OwnedAddressTakesOnlyThePort) {
  struct Case {
    std::optional<std::string> value;
    std::string owned;
  };
  for (const auto& c :
       {Case{std::nullopt, "http://127.0.0.1:11434"}, Case{"", "http://127.0.0.1:11434"},
        Case{" \n\t", "http://127.0.0.1:11434"}, Case{"0.0.0.0:8080", "http://127.0.0.1:8080"},
        Case{"localhost", "http://127.0.0.1:11434"}, Case{"https://127.0.0.2:9000", "http://127.0.0.1:9000"},
        Case{"http://[::bad", "http://127.0.0.1:11434"}}) {
    std::map<std::string, std::string> env;
    // The variable is left out of the map for nullopt, so an unset variable is tested apart from a
    // blank one.
    if (c.value) env["OLLAMA_HOST"] = *c.value;
    EXPECT_EQ(OllamaLifecycle::ownedHost(env), c.owned) << c.value.value_or("(none)");
  }
  // The parser itself keeps scheme and host as given, even 0.0.0.0. Forcing plain HTTP on the
  // loopback address is therefore the work of ownedHost, and callers of the parser must not expect
  // it.
  const auto parsed = OllamaLifecycle::parseAmbientHost("https://127.0.0.2:9000");
  EXPECT_EQ(parsed.scheme, "https");
  EXPECT_EQ(parsed.host, "127.0.0.2");
  EXPECT_EQ(OllamaLifecycle::parseAmbientHost("0.0.0.0:8080").host, "0.0.0.0");
}

// Versions compare number by number, not as text: 0.9.100 is below 0.20.0 because 9 is less than
// 20. A missing part counts as zero, and a found version may have more parts than the minimum.
TEST(OllamaLifecycleRules, VersionGateDiskPortAndFallbackLadder) {
  struct Case {
    const char* found;
    const char* minimum;
    bool ok;
  };
  // Empty parts are dropped, not read as zero: "1..2" is 1.2 and passes, where 1.0.2 would fail. A
  // suffix such as "-rc1" does not block, but a leading "v", a letter as a part, a number too
  // large to hold or an unreadable minimum closes the gate.
  for (const auto& c : {Case{"0.20.0", "0.20.0", true}, Case{"0.19.9", "0.20.0", false}, Case{"0.20", "0.20.0", true},
                        Case{"0.20.0.1", "0.20.0", true}, Case{"0.21.0-rc1", "0.20.0", true},
                        Case{"v0.21.0", "0.20.0", false}, Case{"", "0.20.0", false}, Case{"0.20.0", "dev", false},
                        Case{"+1.0", "0.20.0", true}, Case{"99999999999999999999.0", "0.20.0", false},
                        Case{"0.9.100", "0.20.0", false}, Case{"1..2", "1.2", true}, Case{"0.20.a", "0.20.0", false}})
    EXPECT_EQ(OllamaLifecycle::versionGate(c.found, c.minimum), c.ok) << c.found << " vs " << c.minimum;

  // The space needed is the size times the factor, 1000 * 1.3 = 1300, and an exact fit is enough;
  // one byte less fails.
  EXPECT_TRUE(OllamaLifecycle::diskPreflight(1000, 1300, 1.3));
  EXPECT_FALSE(OllamaLifecycle::diskPreflight(1000, 1299, 1.3));
  // With false the port moves up by 101, from 11434 to 11535; with true it stays.
  EXPECT_EQ(OllamaLifecycle::portDecision(11434, false), 11535);
  EXPECT_EQ(OllamaLifecycle::portDecision(11434, true), 11434);

  using F = FallbackStep;
  // Each step leads to exactly one next step, and the last leads to itself, so asking again after
  // the end is harmless and never restarts the ladder.
  const std::vector<std::pair<F, F>> ladder = {{F::retryPull, F::reuseInstalled},
                                               {F::reuseInstalled, F::openPicker},
                                               {F::openPicker, F::suggestBYOK},
                                               {F::suggestBYOK, F::exhausted},
                                               {F::exhausted, F::exhausted}};
  for (auto [from, to] : ladder) EXPECT_EQ(OllamaLifecycle::nextFallback(from), to);
  // The two failure tags join the ladder at different rungs. An install failure starts at reusing
  // what is installed, while an integrity failure passes over both reuse and the picker.
  EXPECT_EQ(OllamaLifecycle::nextFallback(OllamaLifecycle::AfterInstallFailure{}), F::reuseInstalled);
  EXPECT_EQ(OllamaLifecycle::nextFallback(OllamaLifecycle::AfterIntegrityFailure{}), F::suggestBYOK);
}

// A lone name gets the default registry, "library" and "latest". With two parts the first is the
// owner; with more, the first is the registry, the second the owner, and the rest stays joined as
// the model.
TEST(OllamaModelRefTest, ReferencesAndTheirManifestPaths) {
  const std::string reg = OllamaModelRef::defaultRegistry;
  struct Case {
    const char* reference;
    std::optional<OllamaModelRef> ref;
  };
  // Outer blanks are trimmed but case is kept, and a colon with nothing after it still means
  // "latest". Empty parts, dot parts and backslashes are refused because the parts become
  // directories in manifestURL. A colon before a slash, as in "host:5000/owner/model", is refused
  // as well.
  for (const auto& c : {Case{"qwen3", OllamaModelRef{reg, "library", "qwen3", "latest"}},
                        Case{"qwen3:", OllamaModelRef{reg, "library", "qwen3", "latest"}},
                        Case{"  Owner/Model:7B \n", OllamaModelRef{reg, "Owner", "Model", "7B"}},
                        Case{"registry/owner/group/model:q4", OllamaModelRef{"registry", "owner", "group/model", "q4"}},
                        Case{"host:5000/owner/model", std::nullopt}, Case{"", std::nullopt}, Case{"   ", std::nullopt},
                        Case{"/model", std::nullopt}, Case{"model/", std::nullopt}, Case{"a//b", std::nullopt},
                        Case{"./model", std::nullopt}, Case{"a/../b", std::nullopt}, Case{"a\\b", std::nullopt},
                        Case{"model:..", std::nullopt}, Case{"model:a\\b", std::nullopt}})
    EXPECT_EQ(OllamaModelRef::parse(c.reference), c.ref) << c.reference;
  // The explicit length keeps the zero byte in the string. Built from the literal alone it would
  // end at "a", a valid name, and the test would prove nothing.
  EXPECT_EQ(OllamaModelRef::parse(std::string("a\0b", 3)), std::nullopt);
  // The slash inside the model part turns into a directory level, and the tag is the file name.
  EXPECT_EQ(OllamaModelRef::parse("registry/owner/group/model:q4")->manifestURL("/m"),
            std::filesystem::path("/m/manifests/registry/owner/group/model/q4"));
}

TEST(OllamaModelRefTest, DigestVerdictsAndTheChatFilter) {
  using namespace DigestVerdicts;
  // The config layer comes first on purpose: code that took the first layer instead of looking at
  // the media type would compare against "sha256:c".
  const std::string manifest = R"({"layers":[{"mediaType":"application/vnd.ollama.image.config","digest":"sha256:c"},)"
                               R"({"mediaType":"application/vnd.ollama.image.model","digest":"sha256:m"}]})";
  struct Case {
    const char* expected;
    std::string json;
    DigestVerdict verdict;
  };
  // The first row is Skipped although its text is not JSON, so that verdict is reached without a
  // readable manifest. Digests compare case-sensitively, and Drift carries the digest that was
  // found. JSON with no usable layer list gives NoModelLayer, whether it is an object, a list of
  // numbers or an empty array.
  for (const auto& c : {Case{"", "not json", Skipped{}}, Case{"sha256:m", manifest, Match{}},
                        Case{"sha256:M", manifest, Drift{"sha256:m"}}, Case{"sha256:m", R"({"x":1})", NoModelLayer{}},
                        Case{"sha256:m", R"({"layers":[1]})", NoModelLayer{}}, Case{"sha256:m", "[]", NoModelLayer{}}})
    EXPECT_EQ(OllamaModelManifest::verify(c.expected, c.json), c.verdict) << c.json;

  const std::vector<std::string> names = {
      "Nomic-Embed-Text", "library/bge-m3:latest", "llama3", "mybge-chat", "gte-small", "qwen3:4b"};
  // Embedding models are dropped whatever their case and with or without a namespace, as
  // "library/bge-m3:latest" shows. "mybge-chat" stays, because "bge" inside a name is not enough.
  // The remaining names keep their order.
  EXPECT_EQ(OllamaModelCatalog::chatModels(names), (std::vector<std::string>{"llama3", "mybge-chat", "qwen3:4b"}));
  EXPECT_TRUE(OllamaModelCatalog::chatModels({}).empty());
}

// The reducer works from state and event alone. An event that does not fit the current state
// returns that state unchanged, so late or repeated events do no harm: a Probed that arrives in
// Idle is ignored.
TEST(OllamaBootstrapTest, ReducerTable) {
  using namespace OllamaBootstrap;
  using namespace OllamaBootstrap::States;
  using namespace OllamaBootstrap::Events;
  struct Case {
    State from;
    Event event;
    State to;
  };
  // Reusing needs both Probed flags true; either one false leads to Spawning. Progress is taken as
  // reported, even backwards from 0.6 to 0.2. In Spawning, ModelPresent has no effect, since
  // ServerUp must come first. A skipped digest check still ends in Ready, so only a real mismatch
  // or a missing layer holds a model back.
  const std::vector<Case> cases = {
      {Idle{}, Start{}, Probing{}},
      {Idle{}, Probed{true, true}, Idle{}},
      {Idle{}, Skip{}, Skipped{}},
      {Probing{}, Probed{true, true}, Reusing{}},
      {Probing{}, Probed{true, false}, Spawning{}},
      {Probing{}, Probed{false, true}, Spawning{}},
      {Reusing{}, ServerUp{true}, EnsuringModel{}},
      {Spawning{}, ServerUp{false}, Failed{didNotStart}},
      {Spawning{}, ModelPresent{true}, Spawning{}},
      {EnsuringModel{}, ModelPresent{true}, Ready{}},
      {EnsuringModel{}, ModelPresent{false}, Pulling{0}},
      {Pulling{0.6}, PullProgress{0.2}, Pulling{0.2}},
      {Pulling{0.6}, PullFailed{"cut"}, Failed{"cut"}},
      {Pulling{1}, PullSucceeded{}, Verifying{}},
      {Verifying{}, Verified{DigestVerdicts::Match{}}, Ready{}},
      {Verifying{}, Verified{DigestVerdicts::Skipped{}}, Ready{}},
      {Ready{}, Skip{}, Skipped{}},
      {Ready{}, Start{}, Ready{}},
      {Probing{}, Start{}, Probing{}},
      // A failed or skipped bring-up can be tried again.
      {Failed{"x"}, Start{}, Probing{}},
      {Skipped{}, Start{}, Probing{}},
  };
  // The row index is printed on failure, so inserting a row shifts the numbers of those after it.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reduce(cases[i].from, cases[i].event), cases[i].to) << i;
  // A drifted or layerless model is not ready.
  EXPECT_TRUE(std::holds_alternative<Failed>(reduce(Verifying{}, Verified{DigestVerdicts::Drift{"sha256:x"}})));
  // Only the kind of state is checked here, which leaves the failure's wording free to change.
  EXPECT_TRUE(std::holds_alternative<Failed>(reduce(Verifying{}, Verified{DigestVerdicts::NoModelLayer{}})));
}

// Both functions get the same four inputs, so each row pins the pair of answers together and the
// two cannot drift apart unnoticed.
TEST(EngineDecisionsTest, LaunchRecoveryAndHandoffTables) {
  struct Case {
    const char* type;
    bool reachable, versionOK, installed;
    EngineBringUp bringUp;
    EngineLaunchAction action;
  };
  using B = EngineBringUp;
  using A = EngineLaunchAction;
  // The type is tested first and exactly: "Ollama" with a capital is skipped. For a reachable
  // server only the version matters, and whether it is installed changes nothing. For an
  // unreachable one only the installation matters: the last row has versionOK true and still needs
  // an install.
  for (const auto& c :
       {Case{"openai", true, true, true, B::skip, A::skip}, Case{"Ollama", true, true, true, B::skip, A::skip},
        Case{"mlx", false, false, false, B::skip, A::skip}, Case{"ollama", true, true, false, B::reuse, A::reuse},
        Case{"ollama", true, false, true, B::promptUpdate, A::promptUpdate},
        Case{"ollama", true, false, false, B::promptUpdate, A::promptUpdate},
        Case{"ollama", false, false, true, B::bootstrap, A::start},
        Case{"ollama", false, true, false, B::install, A::needsConfirm}}) {
    EXPECT_EQ(EngineDecisions::bringUp(c.type, c.reachable, c.versionOK, c.installed), c.bringUp) << c.type;
    EXPECT_EQ(EngineDecisions::launchAction(c.type, c.reachable, c.versionOK, c.installed), c.action) << c.type;
  }
  // Both entry points must give the same surface for the same flag, so a change to one has to be
  // made in the other.
  EXPECT_EQ(EngineDecisions::needsConfirmSurface(true), NeedsConfirmSurface::quietNudge);
  EXPECT_EQ(EngineDecisions::needsConfirmSurface(false), NeedsConfirmSurface::fullOnboarding);
  EXPECT_EQ(EngineResurfaceDecision::surface(true), NeedsConfirmSurface::quietNudge);
  EXPECT_EQ(EngineResurfaceDecision::surface(false), NeedsConfirmSurface::fullOnboarding);

  using R = SteadyStateEngineRecovery;
  struct RCase {
    bool started, integrity, network;
    R result;
  };
  // The flags are weighed from left to right. A started engine needs nothing, whatever the others
  // say; an integrity problem then outranks the network, and only with no network is the cloud key
  // offered.
  for (const auto& c : {RCase{true, true, true, R::none}, RCase{false, true, true, R::surfaceIntegrity},
                        RCase{false, false, true, R::offerReinstall}, RCase{false, false, false, R::steerToCloudKey}})
    EXPECT_EQ(SteadyStateEngineRecoveryRule::decide(c.started, c.integrity, c.network), c.result);
  // The steer needs all three flags false. The loop sets one at a time, so each is shown to be
  // enough to prevent it alone.
  EXPECT_TRUE(OfflineTransition::steerToBYOK(false, false, false));
  for (auto [a, b, c] : {std::tuple{true, false, false}, {false, true, false}, {false, false, true}})
    EXPECT_FALSE(OfflineTransition::steerToBYOK(a, b, c));
  EXPECT_TRUE(OfflineTransition::steerToBYOKAfterInstallFailure(false));
  EXPECT_FALSE(OfflineTransition::steerToBYOKAfterInstallFailure(true));
  EXPECT_EQ(OnboardingModelManagerHandoffRule::decide(true), OnboardingModelManagerHandoff::deferToDismissal);
  EXPECT_EQ(OnboardingModelManagerHandoffRule::decide(false), OnboardingModelManagerHandoff::presentNow);
}

// Two versions and a models directory lie side by side, so a removal that reaches too far shows up
// as a missing neighbour.
TEST(EngineDecisionsTest, RemovalTakesOnlyTheInstalledVersion) {
  testing::TempDir data;
  SystemFileSystem fs;
  std::filesystem::create_directories(data / "ollama-engine/1.0/bin");
  std::filesystem::create_directories(data / "ollama-engine/0.9/bin");
  std::filesystem::create_directories(data / "ollama-models");
  testing::writeFile(data / "ollama-engine/1.0/bin/ollama", "x");
  testing::writeFile(data / "ollama-engine/0.9/bin/ollama", "x");
  // Removing a version that is not there is a quiet no-op, so callers need not check first.
  EXPECT_NO_THROW(InstalledEngineRemoval::remove(data.path(), "2.0", fs));
  InstalledEngineRemoval::remove(data.path(), "1.0", fs);
  EXPECT_FALSE(std::filesystem::exists(data / "ollama-engine/1.0"));
  EXPECT_TRUE(std::filesystem::exists(data / "ollama-engine/0.9/bin/ollama"));
  // As a path, "ollama-engine/.." is the data directory itself, so acting on this version would
  // take the models along. The call must return without an exception and leave them in place.
  EXPECT_NO_THROW(InstalledEngineRemoval::remove(data.path(), "..", fs));
  EXPECT_TRUE(std::filesystem::exists(data / "ollama-models"));
  EXPECT_TRUE(std::filesystem::exists(data / "ollama-models"));
  // A path that does not exist has no free-space figure, which is reported as nullopt rather than
  // as zero bytes.
  EXPECT_EQ(fs.freeSpaceBytes(data / "missing"), std::nullopt);
}

TEST(EngineInstallDecisionsTest, AddressesDigestsAndSums) {
  namespace D = EngineInstallDecisions;
  struct UCase {
    const char* tmpl;
    std::optional<std::string> url;
  };
  // Each "{version}" is replaced, not just the first, so the first template yields both "v1.2" and
  // "1.2". Both Linux archive names are accepted; another system's archive, text that is not an
  // address and a file address give nullopt.
  for (const auto& c :
       {UCase{"https://h/v{version}/{version}/ollama-linux-amd64.tar.zst",
              "https://h/v1.2/1.2/ollama-linux-amd64.tar.zst"},
        UCase{"https://h/v{version}/ollama-linux-amd64.tgz", "https://h/v1.2/ollama-linux-amd64.tgz"},
        UCase{"https://h/v{version}/ollama-darwin.tgz", std::nullopt}, UCase{"not a url {version}", std::nullopt},
        UCase{"file:///v{version}/ollama-linux-amd64.tgz", std::nullopt}})
    EXPECT_EQ(D::assetURL(c.tmpl, "1.2"), c.url) << c.tmpl;
  // Plain HTTP is refused here, even with a well-formed archive name, and so is an address with
  // nothing after its host.
  EXPECT_EQ(MLXInstallDecisions::assetURL("http://h/{version}.tar.gz", "1"), std::nullopt);
  EXPECT_EQ(MLXInstallDecisions::assetURL("https://h", "1"), std::nullopt);
  EXPECT_EQ(MLXInstallDecisions::assetURL("https://h/e-{version}.tar.gz", "1"), "https://h/e-1.tar.gz");

  const std::string data = "archive bytes";
  const std::string hex = crypto::sha256Hex(data);
  std::string upper = hex;
  // std::toupper is undefined for negative values other than EOF, and char may be signed, hence
  // the cast.
  for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  // The expected digest may differ in case, have blanks around it and carry a "sha256:" prefix in
  // either case.
  for (const auto& expected : {hex, upper, " " + hex + "\n", "sha256:" + hex, "SHA256:" + hex})
    EXPECT_TRUE(D::sha256Matches(data, expected)) << expected;
  // A digest one digit short must fail as a whole; comparing only the digits present would let it
  // pass.
  for (const auto& expected : {std::string(), hex.substr(1), std::string(64, '0')})
    EXPECT_FALSE(D::sha256Matches(data, expected)) << expected;

  struct SCase {
    std::string sums;
    std::optional<std::string> digest;
  };
  const std::string asset = D::assetFilename;
  // The name must match to its end, so a ".sig" neighbour is not taken for the archive. A "*" or
  // "./" before the name is ignored, CRLF and U+2028 both end a line, and the first of two entries
  // wins: "aaa", not "bbb". A line with a name but no digest gives nothing.
  for (const auto& c :
       {SCase{"aaa  " + asset + "\r\nbbb  other\r\n\r\n", "aaa"}, SCase{"aaa \t " + asset + "\n", "aaa"},
        SCase{"aaa  ./" + asset + "\n", "aaa"}, SCase{"aaa *./" + asset + "\n", "aaa"},
        SCase{"aaa  " + asset + ".sig\n", std::nullopt}, SCase{"aaa  " + asset + "\nbbb  " + asset + "\n", "aaa"},
        SCase{asset + "\n", std::nullopt}, SCase{"aaa  " + asset + "\u2028", "aaa"}})
    EXPECT_EQ(D::sha256ForAsset(asset, c.sums), c.digest) << c.sums;
  EXPECT_EQ(D::reuseDecision("0.20.1", "0.20.0"), D::ReuseDecision::reuse);
  EXPECT_EQ(D::reuseDecision("0.19.0", "0.20.0"), D::ReuseDecision::promptUpdate);
}

TEST(EngineInstallDecisionsTest, FailureKindsAndWhatTheScreensShow) {
  using K = EngineInstallFailure::Kind;
  // Builds a full-disk error wrapped in a general one. throw_with_nested captures the exception
  // being handled, so it has to be called inside the catch block, and so does current_exception.
  auto nested = [] {
    try {
      try {
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
      } catch (...) {
        std::throw_with_nested(std::runtime_error("move failed"));
      }
    } catch (...) {
      return std::current_exception();
    }
  }();
  EXPECT_EQ(EngineInstallFailure::from(std::make_exception_ptr(EngineInstallFailure(K::network))), K::network);
  // The outer error says only "move failed". The kind comes from the error nested within, so from
  // must follow the chain and not stop at the top.
  EXPECT_EQ(EngineInstallFailure::from(nested), K::diskFull);
  // A system error other than a full disk falls into the general kind, extract.
  EXPECT_EQ(EngineInstallFailure::from(
                std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied)))),
            K::extract);
  struct Case {
    K kind;
    bool reachable;
    CatalogFailureKind ui;
    bool integrity, byok;
  };
  // Reachability changes the outcome of a network failure: unreachable, it is shown as offline and
  // steers to BYOK. A full disk or a failed extraction keeps its own message even when
  // unreachable, since a lack of network did not cause it.
  for (const auto& c : {Case{K::integrityFailed, true, CatalogFailureKind::integrityFailed, true, false},
                        Case{K::network, true, CatalogFailureKind::downloadFailed, false, false},
                        Case{K::network, false, CatalogFailureKind::offline, false, true},
                        Case{K::diskFull, false, CatalogFailureKind::diskFull, false, false},
                        Case{K::extract, false, CatalogFailureKind::downloadFailed, false, false}}) {
    EXPECT_EQ(EngineInstallFailure::uiFailureKind(c.kind, c.reachable), c.ui);
    EXPECT_EQ(EngineInstallFailure::surfacesIntegrityVerdict(c.kind), c.integrity);
    EXPECT_EQ(EngineInstallFailure::steersToBYOK(c.kind, c.reachable), c.byok);
  }
}

TEST(EngineManifestTest, DecodingAndTheBundledPin) {
  // The members come without braces, so each row can put its own schemaVersion in front and extra
  // members behind.
  const std::string body =
      R"("version":"1.0","sha256":"ab","teamID":"T","urlTemplate":"https://h/{version}/{version}")";
  struct Case {
    std::string json;
    bool decodes;
  };
  // The schema version must be a number no greater than 1: 0 and -3 decode, 2 and the string "1"
  // do not. Unknown members are ignored.
  for (const auto& c :
       {Case{R"({"schemaVersion":1,)" + body + "}", true}, Case{R"({"schemaVersion":0,)" + body + "}", true},
        Case{R"({"schemaVersion":-3,)" + body + R"(,"extra":1})", true},
        Case{R"({"schemaVersion":2,)" + body + "}", false}, Case{R"({"schemaVersion":"1",)" + body + "}", false},
        Case{R"({"schemaVersion":1,"version":"1","sha256":"","urlTemplate":""})", false}, Case{"{", false}})
    EXPECT_EQ(EngineManifest::decode(c.json).has_value(), c.decodes) << c.json;
  const auto m = *EngineManifest::decode(R"({"schemaVersion":1,)" + body + R"(,"maxBytes":1000})");
  EXPECT_EQ(m.resolvedURL(), "https://h/1.0/1.0");
  EXPECT_EQ(m.maxBytes, 1000);
  // Encoding and decoding must give an equal manifest, so a field that encode leaves out would
  // show here once it differs from its default.
  EXPECT_EQ(EngineManifest::decode(m.encode()), m);
  // The resource file is read and names the Linux archive.
  const auto bundled = RecommendedEngine::bundled();
  ASSERT_TRUE(bundled.has_value());
  EXPECT_TRUE(EngineInstallDecisions::assetURL(bundled->urlTemplate, bundled->version).has_value());
  // The shipped default goes through the same check as the bundled manifest, so a template that
  // assetURL refuses fails the test in either place.
  EXPECT_TRUE(EngineInstallDecisions::assetURL(RecommendedEngine::shippedDefault().urlTemplate,
                                               RecommendedEngine::shippedDefault().version)
                  .has_value());
}

// The id doubles as the tag, so installed names can be matched against it. Shifting by 30 turns
// GiB into bytes: 8 becomes 8589934592.
RecommendedModel model(const std::string& id, std::int64_t gb, ModelRole role = ModelRole::tiny) {
  RecommendedModel m;
  m.id = id;
  m.ollamaTag = id;
  m.minRAMBytes = gb << 30;
  m.role = role;
  return m;
}

TEST(RecommendedModelsTest, MemoryRulesAndPickerRows) {
  const std::int64_t GB = std::int64_t(1) << 30;
  // The order is deliberately not by memory: "b32" stands before "c16", which makes the sorting
  // visible.
  const std::vector<RecommendedModel> catalog = {model("a8", 8), model("b32", 32),
                                                 model("c16", 16, ModelRole::standard)};
  // Writes each choice as its id, with "*" for recommended and "!" for possibly slow, so order and
  // flags are compared at once.
  auto recommended = [](const std::vector<ModelChoice>& choices) {
    std::vector<std::string> out;
    out.reserve(choices.size());
    for (const auto& c : choices) out.push_back(c.model.id + (c.isRecommended ? "*" : "") + (c.mayBeSlow ? "!" : ""));
    return out;
  };
  // With 24 GB the list runs from the smallest need to the largest. "c16" is the largest that fits
  // and gets the star; "b32" is still listed, but marked as slow.
  EXPECT_EQ(recommended(RecommendedModels::recommend(24 * GB, catalog)),
            (std::vector<std::string>{"a8", "c16*", "b32!"}));
  struct Case {
    std::int64_t ram;
    const char* firstRun;
  };
  // The standard model is chosen once its 16 GB fit. At 12 GB the choice drops to "a8", and at 4
  // GB, where nothing fits, it is still "a8" rather than no model.
  for (const auto& c : {Case{24 * GB, "c16"}, Case{12 * GB, "a8"}, Case{4 * GB, "a8"}})
    EXPECT_EQ(RecommendedModels::firstRunDefaultModel(c.ram, catalog)->id, c.firstRun) << c.ram;
  // Without a standard model the recommended one runs first; equal minimums keep catalog order.
  const std::vector<RecommendedModel> twins = {model("x", 8), model("y", 8)};
  // Both need 8 GB and both fit; on a tie the later entry wins, hence "y".
  EXPECT_EQ(RecommendedModels::firstRunDefaultModel(16 * GB, twins)->id, "y");
  // Read as a signed number, this largest value would be -1, and both models would be marked slow.
  EXPECT_EQ(recommended(RecommendedModels::recommend(std::uint64_t(UINT64_MAX), twins)),
            (std::vector<std::string>{"x", "y*"}));

  // "a8-q4" marks "a8" as installed, while "b3" does not mark "b32". On 4 GB the leading row is
  // recommended and possibly slow at once, so the two flags must not be treated as opposites.
  const auto rows = RecommendedModels::pickerRows(4 * GB, {"c16", "a8-q4", "b3"}, catalog);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id(), "a8");
  EXPECT_TRUE(rows[0].isRecommended);
  EXPECT_TRUE(rows[0].mayBeSlow);
  EXPECT_TRUE(rows[0].isInstalled);
  EXPECT_EQ(rows[1].id(), "c16");
  EXPECT_TRUE(rows[1].isInstalled);
  EXPECT_FALSE(rows[2].isInstalled);
  // The first-run default leads even when it needs more memory than others.
  const auto big = RecommendedModels::pickerRows(64 * GB, {}, catalog);
  // At 64 GB even "b32" fits, yet the standard model leads: its role counts for more than size.
  EXPECT_EQ(big[0].id(), "c16");
  EXPECT_TRUE(RecommendedModels::pickerRows(8 * GB, {}, {}).empty());
  EXPECT_EQ(RecommendedModels::firstRunDefaultModel(8 * GB, {}), std::nullopt);
  auto tagged = model("t", 1);
  tagged.ollamaTag = "a:1b";
  // An installed name must equal the tag or continue it with a dash. "a:1b-q4" counts; "a:1" is
  // too short, and "a:1bq" goes on without a dash.
  for (auto [name, installed] : {std::pair{"a:1b", true}, {"a:1b-q4", true}, {"a:1", false}, {"a:1bq", false}})
    EXPECT_EQ(RecommendedModels::pickerRows(GB, {name}, {tagged})[0].isInstalled, installed) << name;
}

TEST(RecommendedModelsTest, CatalogDecodingIsAllOrNothing) {
  const std::string entry =
      R"({"id":"a","ollamaTag":"a:1","displayName":"A","approxBytes":1,"minRAMBytes":2,"contextWindow":3,)"
      R"("license":"L","expectedDigest":"","role":"ROLE","tagline":"t"})";
  // Works on a copy, so the placeholder is there again for the next call. The search is
  // case-sensitive and therefore passes over the "role" key and finds the value.
  auto with = [&](const std::string& role) {
    std::string e = entry;
    e.replace(e.find("ROLE"), 4, role);
    return R"({"schemaVersion":1,"models":[)" + e + "]}";
  };
  EXPECT_TRUE(RecommendedModels::decode(with("default")).has_value());
  // The file's word "default" maps to the standard role.
  EXPECT_EQ(RecommendedModels::decode(with("default"))->models[0].role, ModelRole::standard);
  // One unknown role rejects the whole catalog instead of dropping that entry.
  EXPECT_FALSE(RecommendedModels::decode(with("huge")).has_value());
  EXPECT_FALSE(RecommendedModels::decode(R"({"schemaVersion":1})").has_value());
  const auto bundled = RecommendedModels::bundled();
  ASSERT_TRUE(bundled.has_value());
  // Uses the memory of the machine running the test, so the result must not depend on a model
  // fitting.
  EXPECT_TRUE(RecommendedModels::firstRunDefaultModel(physicalMemoryBytes(), bundled->models).has_value());
}

TEST(SelectedEngineProbeTest, TargetsAndHealth) {
  namespace P = SelectedEngineProbe;
  struct Case {
    const char* type;
    std::optional<std::string> base;
    P::Target target;
  };
  for (const auto& c :
       {Case{"openai_compatible", " http://h:1/v1 \n", P::RemoteEndpoint{"http://h:1/v1"}},
        Case{"openai_compatible", "/just/a/path", P::None{}}, Case{"openai_compatible", "http://", P::None{}},
        Case{"mlx", "http://127.0.0.1:8080", P::RemoteEndpoint{"http://127.0.0.1:8080"}},
        Case{"mlx", std::nullopt, P::None{}}, Case{"ollama", "junk", P::OllamaEngine{}},
        Case{"anthropic", "http://h", P::None{}}, Case{"nope", "http://h", P::None{}}})
    EXPECT_EQ(P::target(std::string_view(c.type), c.base), c.target) << c.type;
  // The optional flag has three states; nullopt means there is no result yet and must not be shown
  // as unreachable.
  EXPECT_EQ(P::label(P::remoteHealth(std::nullopt)), "Checking…");
  EXPECT_EQ(P::label(P::remoteHealth(true)), "Reachable");
  EXPECT_EQ(P::label(P::remoteHealth(false)), "Unreachable");
}

}  // namespace
}  // namespace korvex
