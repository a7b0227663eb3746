#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "LLM/Bedrock/BedrockCredentials.hpp"
#include "LLM/CLI/CLIEnvironment.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Kind = BedrockCredentialError::Kind;
using Result = CredentialResult<ResolvedCredentials>;

ResolvedCredentials keys(std::string id, std::string secret, std::optional<std::string> token = std::nullopt) {
  return {std::move(id), std::move(secret), std::move(token), "eu-west-1"};
}
BedrockCredentialError error(Kind kind, std::string payload = "") { return {kind, std::move(payload)}; }

struct Fixture {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> env;
  std::optional<ExportOutput> cli;
  int cliCalls = 0;
  std::string lastProfile;

  Result resolve(BedrockCredentialMode mode, std::optional<std::string> profile = std::nullopt,
                 std::optional<std::string> blob = std::nullopt) {
    BedrockCredentialSeams seams;
    seams.home = "/home/u";
    seams.environment = env;
    seams.readFile = [this](const std::string& path) -> std::optional<std::string> {
      const auto it = files.find(path);
      return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    seams.exportCredentials = [this](const std::string& p) {
      ++cliCalls;
      lastProfile = p;
      return cli;
    };
    return BedrockCredentials::resolve(
        {"eu-west-1", mode, std::move(profile)}, [&] { return blob; }, seams);
  }
};

const std::string credentials = "/home/u/.aws/credentials";

TEST(BedrockCredentialsTest, StaticKeysFromTheKeyringOrTheEnvironment) {
  Fixture f;
  EXPECT_EQ(f.resolve(BedrockCredentialMode::staticKeys, std::nullopt, "{}"), Result(error(Kind::malformedBlob)));
  EXPECT_EQ(f.resolve(BedrockCredentialMode::staticKeys, std::nullopt,
                      R"({"accessKeyID":"AK","secretAccessKey":"SK","sessionToken":"T"})"),
            Result(keys("AK", "SK", "T")));
  EXPECT_EQ(f.resolve(BedrockCredentialMode::staticKeys), Result(error(Kind::missingKeys)));
  f.env = {{"AWS_ACCESS_KEY_ID", "EA"}};
  EXPECT_EQ(f.resolve(BedrockCredentialMode::staticKeys), Result(error(Kind::missingKeys)));
  f.env["AWS_SECRET_ACCESS_KEY"] = "ES";
  f.env["AWS_SESSION_TOKEN"] = "";
  EXPECT_EQ(f.resolve(BedrockCredentialMode::staticKeys), Result(keys("EA", "ES")));
  const BedrockStaticBlob blob{"A\"K", "S\\K", std::nullopt};
  EXPECT_EQ(BedrockCredentials::decodeStaticBlob(BedrockCredentials::encodeStaticBlob(blob)),
            (CredentialResult<BedrockStaticBlob>(blob)));
}

TEST(BedrockCredentialsTest, ProfilesFromTheCredentialsFile) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> profile;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"empty name is default", "[default]\naws_access_key_id=A\naws_secret_access_key=S\n", "", keys("A", "S")},
      {"CRLF, BOM, comments, spaces",
       "\xEF\xBB\xBF# mine\r\n[ default ]\r\n; old\r\naws_access_key_id = A \r\naws_secret_access_key\t=\tS\r\n"
       "aws_session_token =\r\n",
       std::nullopt, keys("A", "S")},
      {"last section wins",
       "[work]\naws_access_key_id=OLD\naws_secret_access_key=S\n[work]\naws_access_key_id=NEW\n"
       "aws_secret_access_key=S2\naws_session_token=T\n",
       "work", keys("NEW", "S2", "T")},
      {"other section's keys unused", "[default]\naws_access_key_id=A\naws_secret_access_key=S\n[work]\nregion=x\n",
       "work", error(Kind::missingKeys)},
      {"keys before any header", "aws_access_key_id=A\naws_secret_access_key=S\n[default]\n", std::nullopt,
       error(Kind::missingKeys)},
      {"keys are case-sensitive", "[default]\nAWS_ACCESS_KEY_ID=A\nAWS_SECRET_ACCESS_KEY=S\n", std::nullopt,
       error(Kind::missingKeys)},
      {"id without secret", "[default]\naws_access_key_id=A\n", std::nullopt, error(Kind::missingKeys)},
      {"open bracket", "[default\naws_access_key_id=A\naws_secret_access_key=S\n", std::nullopt,
       error(Kind::malformedFile, credentials)},
      {"stray line in the profile", "[default]\naws_access_key_id=A\ngarbage\naws_secret_access_key=S\n", std::nullopt,
       error(Kind::malformedFile, credentials)},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.files[credentials] = c.file;
    EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, c.profile), c.expected) << c.name;
    EXPECT_EQ(f.cliCalls, 0) << c.name;
  }
}

TEST(BedrockCredentialsTest, SignOnRoleAndMissingProfilesGoToTheAWSTool) {
  Fixture f;
  f.files[credentials] = "[default]\naws_access_key_id=A\naws_secret_access_key=S\n[sso]\nsso_start_url=x\n";
  f.env = {{"AWS_ACCESS_KEY_ID", "EA"}, {"AWS_SECRET_ACCESS_KEY", "ES"}};
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "sso"), Result(error(Kind::cliUnavailable)));
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "absent"), Result(error(Kind::cliUnavailable)));
  EXPECT_EQ(f.lastProfile, "absent");
  f.cli = ExportOutput{"", "\n   The SSO session has expired  \nmore\n", 255};
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "sso"),
            Result(error(Kind::cliFailed, "The SSO session has expired")));
  EXPECT_EQ(error(Kind::cliFailed).reason(), "AWS CLI couldn't resolve credentials");
  f.cli = ExportOutput{"not json", "", 0};
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "sso"), Result(error(Kind::malformedBlob)));
  f.cli = ExportOutput{R"({"Version":1,"AccessKeyId":"XA","SecretAccessKey":"XS","SessionToken":"XT"})", "", 0};
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "sso"), Result(keys("XA", "XS", "XT")));
  // No file: the environment, then the config file, then the tool.
  f.files.clear();
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "work"), Result(keys("EA", "ES")));
  f.env.clear();
  f.files["/home/u/.aws/config"] = "[profile work]\naws_access_key_id=CA\naws_secret_access_key=CS\n";
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "work"), Result(keys("CA", "CS")));
  f.env["AWS_SHARED_CREDENTIALS_FILE"] = "/elsewhere/creds";
  f.files["/elsewhere/creds"] = "[work]\naws_access_key_id=FA\naws_secret_access_key=FS\n";
  EXPECT_EQ(f.resolve(BedrockCredentialMode::profile, "work"), Result(keys("FA", "FS")));
}

TEST(BedrockCredentialsTest, NoSecretReachesAnErrorText) {
  Fixture f;
  f.cli = ExportOutput{"", "error: bad key wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY for AKIAIOSFODNN7EXAMPLE\n", 1};
  f.files[credentials] = "[sso]\nrole_arn=x\n";
  const auto r = f.resolve(BedrockCredentialMode::profile, "sso");
  ASSERT_TRUE(std::holds_alternative<BedrockCredentialError>(r));
  const std::string reason = std::get<BedrockCredentialError>(r).reason();
  EXPECT_EQ(reason.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << reason;
  // A malformed file names the file, never what it holds.
  f.files[credentials] = "[sso]\naws_access_key_id=AKIAIOSFODNN7EXAMPLE\nsecret-on-its-own-line\n";
  const auto m = f.resolve(BedrockCredentialMode::profile, "sso");
  EXPECT_EQ(m, Result(error(Kind::malformedFile, credentials)));
}

TEST(BedrockCredentialsTest, ExportRunsTheAWSToolWithACleanedEnvironment) {
  testing::TempDir dir;
  testing::ScopedHome home(dir.path());
  std::filesystem::create_directories(dir / ".local/bin");
  const auto script = dir / ".local/bin/aws";
  testing::writeFile(script, "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"$HOME/args\"\n"
                             "env > \"$HOME/env\"\n"
                             "pwd > \"$HOME/cwd\"\n"
                             "if [ \"$4\" = bad ]; then echo '  profile bad not found' >&2; exit 255; fi\n"
                             "echo '{\"Version\":1,\"AccessKeyId\":\"AK\",\"SecretAccessKey\":\"SK\"}'\n");
  ::chmod(script.c_str(), 0755);
  ::setenv("OPENAI_API_KEY", "sk-test", 1);
  ::setenv("AWS_REGION", "eu-west-1", 1);
  const auto ok = BedrockCLICredentials::exportCredentials("wo\x01rk");
  ::unsetenv("OPENAI_API_KEY");
  ::unsetenv("AWS_REGION");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->exit, 0);
  EXPECT_EQ(BedrockCLICredentials::decodeExportedCredentials(ok->out),
            (CredentialResult<BedrockStaticBlob>(BedrockStaticBlob{"AK", "SK", std::nullopt})));
  EXPECT_EQ(testing::readFile(dir / "args"), "configure\nexport-credentials\n--profile\nwork\n--format\nprocess\n");
  const std::string env = testing::readFile(dir / "env");
  EXPECT_EQ(env.find("OPENAI_API_KEY"), std::string::npos);
  EXPECT_NE(env.find("AWS_REGION=eu-west-1"), std::string::npos);
  EXPECT_EQ(testing::readFile(dir / "cwd"), std::filesystem::canonical(dir.path()).string() + "\n");
  const auto bad = BedrockCLICredentials::exportCredentials("bad");
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->exit, 255);
  EXPECT_EQ(BedrockCLICredentials::firstErrorLine(bad->err), "profile bad not found");
}

TEST(CLIEnvironmentTest, RemovesOtherKeysAndRebuildsThePath) {
  const CLIEnvironment::Environment env = {{"ANTHROPIC_API_KEY", "a"},   {"CLAUDE_CODE_X", "b"}, {"GITHUB_TOKEN", "c"},
                                           {"AWS_PROFILE", "p"},         {"GOOGLE_X", "g"},      {"HOME", "/h"},
                                           {"PATH", "/usr/bin::/opt/x"}, {"LANG", "C.UTF-8"}};
  const auto kept = CLIEnvironment::clean(env, false, "/fallback");
  EXPECT_EQ(kept.count("ANTHROPIC_API_KEY") + kept.count("CLAUDE_CODE_X") + kept.count("GITHUB_TOKEN"), 0u);
  EXPECT_EQ(kept.at("AWS_PROFILE"), "p");
  EXPECT_EQ(kept.at("PATH"), "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/h/.local/bin:/h/.npm-global/bin:"
                             "/h/.claude/local:/h/.bun/bin:/opt/x");
  const auto stripped = CLIEnvironment::clean(env, true, "/fallback");
  EXPECT_EQ(stripped.count("AWS_PROFILE") + stripped.count("GOOGLE_X"), 0u);
  EXPECT_EQ(stripped.at("LANG"), "C.UTF-8");
  EXPECT_EQ(CLIEnvironment::clean({}, true, "/f").at("PATH").find("/f/.local/bin"), 45u);
  EXPECT_EQ(CLIEnvironment::stripControlChars("a\x01\tb\nc\x1b[31m\x7f\xC3\xA9"), "a\tb\nc[31m\xC3\xA9");
}

}  // namespace
}  // namespace korvex

#include "LLM/Bedrock/BedrockEntryFactory.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "Platform/Url.hpp"

namespace korvex {
namespace {

TEST(BedrockEntryFactoryTest, NamesTheFirstMissingFieldAndMakesTheServer) {
  using BedrockEntryFactory::Entry;
  using M = BedrockCredentialMode;
  struct Case {
    Entry entry;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {{"   ", M::profile, "dev", "", "", "m"}, "Enter an AWS region to add the connection."},
      {{"US-East-1", M::profile, "dev", "", "", "m"}, "Region must look like us-east-1."},
      {{" us-east-1 ", M::staticKeys, "", "", "", "m", true}, std::nullopt},
      {{"us-east-1", M::staticKeys, "", "AK", "", ""}, "Enter your AWS secret access key to add the connection."},
      {{"us-east-1", M::staticKeys, "", "", "SK", "m"}, "Enter your AWS access key ID to add the connection."},
      {{"us-east-1", M::profile, " ", "", "", "m"}, "Enter an AWS profile name to add the connection."},
      {{"us-east-1", M::profile, "dev", "", "", " "}, "Enter a model or inference-profile id to add the connection."},
      {{"us-east-1", M::profile, "dev", "", "", "amazon.nova-lite-v1:0"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BedrockEntryFactory::missingFieldReason(c.entry), c.reason);

  EXPECT_EQ(BedrockEntryFactory::keychainBlob("AK", "SK", std::nullopt),
            R"({"accessKeyID":"AK","secretAccessKey":"SK"})");
  const auto keys = BedrockEntryFactory::makeServer("Work", " eu-west-1", M::staticKeys, "dev", "m");
  EXPECT_TRUE(keys.requiresKey);
  EXPECT_EQ(keys.bedrock, (BedrockServerConfig{"eu-west-1", M::staticKeys, std::nullopt}));
  EXPECT_EQ(BedrockRequest::region(*Url::parse(keys.baseURL)->host), "eu-west-1");
  const auto profile = BedrockEntryFactory::makeServer("Work", "eu-west-1", M::profile, " dev ", "m");
  EXPECT_FALSE(profile.requiresKey);
  EXPECT_EQ(profile.bedrock->profileName, "dev");
  EXPECT_EQ(BedrockEntryFactory::activeConfigMirror(&profile),
            (BedrockEntryFactory::ActiveConfigMirror{"profile", "dev"}));
  EXPECT_EQ(BedrockEntryFactory::activeConfigMirror(nullptr), BedrockEntryFactory::ActiveConfigMirror{});
}

}  // namespace
}  // namespace korvex
