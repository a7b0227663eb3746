#include "KorvexSafety/Rules/TransferRisk.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;
using Args = std::vector<std::string>;

const std::string kPriv = "Runs as root (sudo) — affects the whole system, not just your files.";
const std::string kRecursive = "Recursively transfers a whole directory tree.";
const std::string kDelete =
    "rsync --delete removes files on the destination that aren't in the source — it can wipe the destination tree.";
const std::string kSecret = "Copies a credential/secret file to a remote host — a secret would leave this machine.";

std::string copyTo(const std::string& host) {
  return "Copies files to " + host + " — overwrites files on the remote host.";
}

struct Case {
  std::string verb;
  Args args;
  bool privileged;
  RiskAssessment expected;
};

TEST(TransferRiskTest, Table) {
  const RiskAssessment caution{Tier::caution, {}, true, std::nullopt};
  auto c = [&](std::vector<std::string> f) { return RiskAssessment{Tier::caution, std::move(f), true, std::nullopt}; };
  auto d = [&](std::vector<std::string> f) {
    return RiskAssessment{Tier::destructive, std::move(f), false, std::nullopt};
  };
  auto i = [&](std::vector<std::string> f) {
    return RiskAssessment{Tier::irreversible, std::move(f), false, std::nullopt};
  };
  const std::vector<Case> cases = {
      {"scp", {"notes.txt", "backup:/srv/"}, false, c({copyTo("backup")})},
      {"scp", {"-P", "2222", "a.txt", "deploy@web1:/tmp/"}, false, c({copyTo("web1")})},
      // A private key that has left cannot be called back; a public one can.
      {"scp", {"~/.ssh/id_ed25519", "host:/tmp/"}, false, i({kSecret})},
      {"scp", {"~/.ssh/id_ed25519", "host:/tmp/"}, true, i({kSecret, kPriv})},
      {"scp", {"~/.ssh/id_ed25519.pub", "host:/tmp/"}, false, d({kSecret})},
      {"rsync", {"-a", "--delete", "~/.gnupg", "host:"}, false, i({kSecret})},
      {"scp", {"host:/etc/passwd", "."}, false, RiskAssessment::safe},
      {"scp", {"-r", "host:/etc/passwd", "."}, false, c({kRecursive})},
      {"rsync", {"-av", "src/", "dst/"}, false, c({kRecursive})},
      {"rsync", {"-av", "--delete", "src/", "host:dst/"}, false, d({kDelete})},
      {"rsync", {"--delete-after", "src/", "dst/"}, false, d({kDelete})},
      {"rsync", {"--del", "src/", "dst/"}, false, d({kDelete})},
      {"rsync",
       {"--remove-source-files", "a", "b/"},
       false,
       d({"rsync --remove-source-files deletes each source file after it is transferred — permanent data loss on "
          "the source tree."})},
      {"rsync", {"-e", "ssh -p 2222", "src", "host:dst"}, false, c({copyTo("host")})},
      {"scp", {"a", ":x"}, false, c({copyTo("a remote host")})},
      {"scp", {"./a:b", "c"}, false, RiskAssessment::safe},
      {"scp", {"x"}, false, RiskAssessment::safe},
      {"scp", {"a", "b"}, true, c({kPriv})},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(TransferRisk::assess(k.verb, k.args, k.privileged), k.expected)
        << k.verb << " " << ::testing::PrintToString(k.args);
  }
}

TEST(TransferRiskTest, EndpointsAndHosts) {
  using E = TransferRisk::Endpoints;
  EXPECT_EQ(TransferRisk::endpoints("rsync", {"--exclude", "node_modules", "src", "host:dst"}),
            (E{{"src"}, "host:dst"}));
  EXPECT_EQ(TransferRisk::endpoints("rsync", {"--exclude=node_modules", "src", "host:dst"}), (E{{"src"}, "host:dst"}));
  EXPECT_EQ(TransferRisk::endpoints("scp", {"-rP", "2222", "a", "b"}), (E{{"a"}, "b"}));
  EXPECT_EQ(TransferRisk::endpoints("scp", {"-P2222", "a", "b"}), (E{{"a"}, "b"}));
  EXPECT_EQ(TransferRisk::endpoints("scp", {"--", "-a", "b"}), (E{{"-a"}, "b"}));
  EXPECT_EQ(TransferRisk::endpoints("scp", {}), E{});
  EXPECT_EQ(TransferRisk::hostOf("rsync://mirror/module/"), "mirror");
  EXPECT_EQ(TransferRisk::hostOf("mirror::module"), "mirror");
  EXPECT_EQ(TransferRisk::hostOf("a@b@web:/x"), "web");
  EXPECT_EQ(TransferRisk::hostOf("/tmp/x:y"), std::nullopt);
  EXPECT_EQ(TransferRisk::hostOf(":x"), std::nullopt);
  EXPECT_TRUE(TransferRisk::isRemoteEndpoint(":x"));
  EXPECT_FALSE(TransferRisk::isRemoteEndpoint("./a:b"));
}

}  // namespace
}  // namespace korvex
