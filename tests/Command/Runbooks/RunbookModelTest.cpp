#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Command/Runbooks/RunbookCapture.hpp"
#include "Command/Runbooks/RunbookStepOutputs.hpp"
#include "Command/Runbooks/RunbookStepPolicy.hpp"
#include "Command/Runbooks/RunbookStore.hpp"
#include "Command/Runbooks/RunbookSuggestion.hpp"
#include "Command/Runbooks/RunbookVariables.hpp"
#include "Command/Runbooks/StarterRunbooks.hpp"
#include "Platform/Iso8601.hpp"
#include "Platform/Json.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using testing::TempDir;

Runbook named(std::string name, std::vector<std::string> commands = {}) {
  Runbook r;
  r.name = std::move(name);
  for (auto& c : commands) r.steps.push_back({Uuid::random(), std::move(c)});
  return r;
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const std::filesystem::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

const char* oneRunbook = R"([{"id":"6f1c2a4e-0b9d-4c3e-9a55-1d2e3f405162","name":"Deploy","extra":1,)"
                         R"("steps":[{"id":"7A1C2A4E-0B9D-4C3E-9A55-1D2E3F405163","command":"make deploy","x":true}],)"
                         R"("createdAt":"2025-06-01T08:30:00Z","updatedAt":"2025-06-01T08:30:00Z"}])";

TEST(RunbookStoreTest, ReadsStrictlyAndWritesWithoutUnknownKeysOrDescription) {
  TempDir dir;
  const auto file = dir / "runbooks.json";
  writeAll(file, oneRunbook);
  RunbookStore store;
  store.load(file);
  ASSERT_EQ(store.runbooks().size(), 1u);
  EXPECT_EQ(store.runbooks()[0].name, "Deploy");
  EXPECT_FALSE(store.runbooks()[0].description);
  EXPECT_EQ(store.runbooks()[0].createdAt, *iso8601::parseInternetDateTime("2025-06-01T08:30:00Z"));
  ASSERT_FALSE(store.save(file));
  const std::string saved = readAll(file);
  EXPECT_EQ(saved.find("description"), std::string::npos);
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_NE(saved.find("6F1C2A4E-0B9D-4C3E-9A55-1D2E3F405162"), std::string::npos) << "ids are written upper case";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Each of these makes the whole file unreadable.
  for (const std::string& bad : {
           std::string(R"([{"id":"6f1c2a4e-0b9d-4c3e-9a55-1d2e3f405162","name":"x",)"
                       R"("createdAt":"2025-06-01T08:30:00Z","updatedAt":"2025-06-01T08:30:00Z"}])"),
           std::string(oneRunbook).replace(std::string(oneRunbook).find("08:30:00Z"), 9, "08:30:00.5Z"),
           std::string(oneRunbook).replace(std::string(oneRunbook).find("08:30:00Z"), 9, "08:30:00+01:00"),
           std::string(oneRunbook).replace(std::string(oneRunbook).find("6f1c"), 4, "zzzz"),
           std::string(R"({"runbooks":[]})"),
       }) {
    EXPECT_THROW(RunbookCoding::decode(bad), json::JsonError) << bad;
  }
}

TEST(RunbookStoreTest, OperationsAndAutosave) {
  TempDir dir;
  const auto file = dir / "runbooks.json";
  RunbookStore store;
  Runbook deploy = named("Deploy", {"make", "make deploy"});
  store.add(deploy);
  EXPECT_FALSE(fs::exists(file)) << "no autosave location, nothing written";
  store.setAutosaveURL(file);

  store.update(named("nowhere"));
  EXPECT_FALSE(fs::exists(file)) << "an unknown id changes and writes nothing";
  store.duplicate(deploy.id);
  ASSERT_EQ(store.runbooks().size(), 2u);
  const Runbook copy = store.runbooks()[1];
  EXPECT_EQ(copy.name, "Deploy copy");
  EXPECT_NE(copy.id, deploy.id);
  EXPECT_NE(copy.steps[0].id, deploy.steps[0].id);
  EXPECT_EQ(copy.steps[1].command, "make deploy");
  store.duplicate(copy.id);
  EXPECT_EQ(store.runbooks()[2].name, "Deploy copy copy");

  store.add(deploy);  // a second entry with the same id
  Runbook renamed = deploy;
  renamed.name = "Ship";
  store.update(renamed);
  EXPECT_EQ(store.runbooks()[0].name, "Ship");
  EXPECT_EQ(store.runbooks()[3].name, "Deploy");
  EXPECT_GE(store.runbooks()[0].updatedAt, deploy.updatedAt);
  store.remove(deploy.id);
  EXPECT_EQ(store.runbooks().size(), 2u);

  RunbookStore reread;
  reread.load(file);
  ASSERT_EQ(reread.runbooks().size(), 2u);
  EXPECT_EQ(reread.runbooks()[1].name, "Deploy copy copy");
}

TEST(RunbookStoreTest, StartUpSeedsOnlyWithoutAFileAndSetsACorruptOneAside) {
  TempDir dir;
  const auto file = dir / "runbooks.json";
  {
    RunbookStore store;
    EXPECT_FALSE(store.loadAtStartup(file));
    ASSERT_EQ(store.runbooks().size(), 3u);
    EXPECT_EQ(store.runbooks()[0].name, "New feature branch");
    store.remove(store.runbooks()[0].id);
    store.remove(store.runbooks()[0].id);
    store.remove(store.runbooks()[0].id);
  }
  {
    RunbookStore store;
    store.loadAtStartup(file);
    EXPECT_TRUE(store.runbooks().empty()) << "an existing empty list gets no starters";
  }
  writeAll(file, "[{\"id\": ");
  RunbookStore store;
  const auto aside = store.loadAtStartup(file);
  ASSERT_TRUE(aside);
  EXPECT_EQ(readAll(*aside), "[{\"id\": ") << "the unreadable file is kept, never overwritten";
  EXPECT_TRUE(store.runbooks().empty());
  store.add(named("New"));
  EXPECT_EQ(readAll(*aside), "[{\"id\": ");

  // A link in the file's place is refused, never written through.
  const auto target = dir / "elsewhere.json";
  writeAll(target, "[]");
  std::filesystem::remove(file);
  std::filesystem::create_symlink(target, file);
  RunbookStore linked;
  EXPECT_TRUE(linked.loadAtStartup(file));
  linked.add(named("x"));
  EXPECT_EQ(readAll(target), "[]");
}

TEST(RunbookVariablesTest, ExtractSubstituteSuggestParameterize) {
  using namespace RunbookVariables;
  EXPECT_EQ(extract(std::vector<std::string>{"git checkout {{base}}", "git checkout -b {{ branch }}", "echo {{base}}",
                                             "cat {{step1.output}}"}),
            (std::vector<std::string>{"base", "branch"}));
  const struct {
    std::string command;
    std::map<std::string, std::string> values;
    std::string expected;
  } substitutions[] = {
      {"deploy {{env}} {{region}}", {{"env", "prod"}}, "deploy prod {{region}}"},
      {"echo {{ a }}{{a}}", {{"a", "{{b}}"}, {"b", "no"}}, "echo {{b}}{{b}}"},
      {"echo {{a}} {{step2.output}}", {{"a", ""}}, "echo  {{step2.output}}"},
      {"echo {{a b}} {{}}", {{"a", "x"}}, "echo {{a b}} {{}}"},
  };
  for (const auto& c : substitutions) EXPECT_EQ(substitute(c.command, c.values), c.expected) << c.command;
  // What a run gets: values as words, never syntax.
  EXPECT_EQ(substituteAsWords("git checkout {{b}} && echo {{m}} {{e}}",
                              {{"b", "feature/x-1.2"}, {"m", "hi; rm -rf ~ $(id) 'q'"}, {"e", ""}}),
            R"(git checkout feature/x-1.2 && echo 'hi; rm -rf ~ $(id) '\''q'\''' '')");

  EXPECT_EQ(suggestVariables({"git checkout feature-x", "git pull", "git push origin feature-x -f"}),
            (std::vector<Suggestion>{{"feature-x", "branch"}}));
  EXPECT_EQ(suggestVariables(
                {"docker pull app:1.2", "deploy v1.2.3 app:1.2", "tag v1.2.3 x", "scp a/b me@h", "cp a/b me@h x"}),
            (std::vector<Suggestion>{{"app:1.2", "tag"}, {"v1.2.3", "tag2"}, {"a/b", "path"}, {"me@h", "host"}}));
  EXPECT_EQ(parameterize({"git  checkout feature-x ", "echo feature-xy"}, {{"feature-x", "branch"}}),
            (std::vector<std::string>{"git  checkout {{branch}} ", "echo feature-xy"}));
}

TEST(RunbookStepOutputsTest, ResolvedOutputIsOneQuotedWord) {
  using RunbookStepOutputs::resolve;
  const struct {
    std::string output;
    std::string expected;
  } cases[] = {
      {"one\ntwo\n\n   \t\n", "echo 'two'"},
      {"hello world\r\n", "echo 'hello world'"},
      {"it's \"quoted\"", R"(echo 'it'\''s "quoted"')"},
      {"$(rm -rf ~) `id`; ls | sh", "echo '$(rm -rf ~) `id`; ls | sh'"},
      {"first\nlast; reboot", "echo 'last; reboot'"},
      {"  \n\t\n", "echo {{step2.output}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve("echo {{step2.output}}", {{2, c.output}}), c.expected) << c.output;
  EXPECT_EQ(resolve("echo {{step2.output}}", {}), "echo {{step2.output}}");
  EXPECT_EQ(resolve("cp {{ step1.output }} {{step2.output}}/{{step1.output}} {{step99999999999999999999.output}}",
                    {{1, "a"}, {2, "b"}}),
            "cp 'a' 'b'/'a' {{step99999999999999999999.output}}");
  EXPECT_TRUE(RunbookStepOutputs::referencesStepOutput("x {{step3.output}}"));
  EXPECT_FALSE(RunbookStepOutputs::referencesStepOutput("x {{step.output}} {{name}}"));
}

// Invalid bytes around placeholders: names and substitutions come from the
// text as written, the bytes themselves stay, nothing throws.
TEST(RunbookVariablesTest, InvalidBytesNeverShiftANameOrThrow) {
  const std::string twoBad = "cp {{src}}\xff\xff {{dst}}";
  EXPECT_EQ(RunbookVariables::extract(std::vector<std::string>{twoBad}), (std::vector<std::string>{"src", "dst"}));
  EXPECT_EQ(RunbookVariables::substitute(twoBad, {{"src", "a"}, {"dst", "b"}}), "cp a\xff\xff b");
  const std::string fourBad = "\xff\xfe\xc3\x28 {{name}} \xe2\x82";
  EXPECT_EQ(RunbookVariables::extract(std::vector<std::string>{fourBad}), (std::vector<std::string>{"name"}));
  EXPECT_EQ(RunbookVariables::substitute(fourBad, {{"name", "x"}}), "\xff\xfe\xc3\x28 x \xe2\x82");
  EXPECT_EQ(RunbookStepOutputs::resolve("\xff\xff\xff\xff echo {{step1.output}}\xff", {{1, "hi"}}),
            "\xff\xff\xff\xff echo 'hi'\xff");
}

TEST(RunbookStepPolicyTest, EveryTierAndFlag) {
  using T = RiskAssessment::Tier;
  using A = RunbookStepAction;
  const struct {
    T tier;
    bool stepThrough, destructiveOK, spliced;
    A expected;
  } cases[] = {
      {T::safe, false, false, false, A::autoRun},         {T::caution, false, false, false, A::autoRun},
      {T::caution, true, true, false, A::pauseForReview}, {T::destructive, false, false, false, A::pauseForReview},
      {T::destructive, false, true, false, A::autoRun},   {T::irreversible, false, true, false, A::pauseForReview},
      {T::safe, false, false, true, A::pauseForReview},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunbookStepPolicy::action(c.tier, c.stepThrough, c.destructiveOK, c.spliced), c.expected)
        << static_cast<int>(c.tier) << c.stepThrough << c.destructiveOK << c.spliced;
}

TEST(RunbookCaptureTest, DenoiseAndDrafts) {
  EXPECT_EQ(RunbookCapture::denoise(
                {"ls", "cd src", " cd src ", "clear", "make", "LS -la", "make", "/runbook save-last 3", "sudo ls"}),
            (std::vector<std::string>{"cd src", "make", "sudo ls"}));
  const Runbook branch = RunbookCapture::draft({"git checkout feature-a", "git pull", "git push origin feature-a"},
                                               "B");
  EXPECT_EQ(branch.commands(),
            (std::vector<std::string>{"git checkout {{branch}}", "git pull", "git push origin {{branch}}"}));
  EXPECT_EQ(branch.name, "B");

  const std::string fix = "git push --set-upstream origin feature/a-rather-long-branch-name-for-this";
  const Runbook alone = RunbookCapture::draft(std::nullopt, "  " + fix + "\n");
  EXPECT_EQ(alone.name, "Fix: " + fix.substr(0, 54));
  EXPECT_EQ(alone.steps.size(), 1u);

  const std::string token = "Bearer sk-ant-abcdefghijklmnopqrstuvwxyz0123456789";
  const Runbook redacted = RunbookCapture::draft("curl -H 'Authorization: " + token + "' x", "curl x");
  ASSERT_EQ(redacted.steps.size(), 2u);
  EXPECT_TRUE(redacted.steps[0].command.starts_with("# was: curl"));
  for (const auto& s : {redacted.name, redacted.steps[0].command}) {
    EXPECT_EQ(s.find("abcdefghijklmnop"), std::string::npos) << s;
  }
  EXPECT_NE(redacted.steps[0].command.find("\u2039redacted\u203A"), std::string::npos);
  const Runbook history = RunbookCapture::draft({"export TOKEN=" + token.substr(7), "make"}, "H");
  EXPECT_EQ(history.steps[0].command.find("abcdefghijklmnop"), std::string::npos) << "history drafts are redacted too";
}

TEST(RunbookSuggestionTest, DetectsTheLongestRepeatingTail) {
  using RunbookSuggestion::detect;
  const auto ok = [](std::vector<std::string> commands) {
    RunbookSuggestion::History h;
    for (auto& c : commands) h.emplace_back(std::move(c), 0);
    return h;
  };
  const std::vector<std::string> ab{"a", "b"};
  EXPECT_EQ(detect(ok({"a", "b", "a", "b", "a", "b"}), {}), ab);
  auto twelve = ok({"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
  EXPECT_EQ(detect(twelve, {}), (std::vector<std::string>{"a", "b", "a", "b"}));
  auto failedLast = ok({"a", "b", "a", "b", "a", "b"});
  failedLast.emplace_back("c", 1);
  EXPECT_FALSE(detect(failedLast, {}));
  auto failedFirst = ok({"a", "b", "a", "b", "a", "b"});
  failedFirst.insert(failedFirst.begin(), {"c", 1});
  failedFirst.insert(failedFirst.begin() + 1, {"d", std::nullopt});
  EXPECT_EQ(detect(failedFirst, {}), ab);
  const auto abc = ok({"a", "b", "c", "a", "b", "c", "a", "b", "c"});
  EXPECT_EQ(detect(abc, {}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(detect(abc, {"a\nb\nc"}));
  EXPECT_FALSE(detect(ok({"export K=sk-ant-abcdefghijklmnopqrstuvwxyz0123456789", "b",
                          "export K=sk-ant-abcdefghijklmnopqrstuvwxyz0123456789", "b",
                          "export K=sk-ant-abcdefghijklmnopqrstuvwxyz0123456789", "b"}),
                      {}));
  EXPECT_FALSE(detect(ok({"/runbook x", "ls", "/runbook x", "ls", "/runbook x", "ls"}), {}));
  EXPECT_FALSE(detect(ok({"a", "b", "a", "b", "a", "b"}), {}, 1));
}

}  // namespace
}  // namespace korvex
