/*
 * Checks how ssh and mosh argument lists are taken apart. Walking the arguments gives the host and
 * the command words, and parsing gives the same command as one joined string, or nothing if no
 * remote command is found. Other tests cover commands hidden in option values, and the looser list
 * of words that could be a host.
 */
#include "KorvexSafety/Parser/SSHRemoteCommand.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using Args = std::vector<std::string>;
using OC = SSHRemoteCommand::OptionCommand;

TEST(SSHRemoteCommandTest, Parse) {
  // An unknown option such as -Z before the host gives no result, since it is unclear whether the
  // next word is its value. After the host it is skipped. The first command word ends option
  // reading, so a later "--" stays in the command. A "--" before the host ends it as well, which
  // makes "-t x" the command.
  const std::vector<std::pair<Args, std::optional<SSHRemoteCommand>>> cases = {
      {{"host", "ls", "-la"}, SSHRemoteCommand{"host", "ls -la"}},
      {{"-p", "2222", "db1", "uptime"}, SSHRemoteCommand{"db1", "uptime"}},
      {{"-p2222", "host", "df"}, SSHRemoteCommand{"host", "df"}},
      {{"-vp", "22", "host", "x"}, SSHRemoteCommand{"host", "x"}},
      {{"host", "rm", "-rf", "/"}, SSHRemoteCommand{"host", "rm -rf /"}},
      {{"host"}, std::nullopt},
      {{"-p"}, std::nullopt},
      {{"-Z", "host", "ls"}, std::nullopt},
      // Options and "--" after the host, as ssh and mosh read them.
      {{"prod", "--", "rm", "-rf", "/"}, SSHRemoteCommand{"prod", "rm -rf /"}},
      {{"prod", "-t", "rm", "-rf", "/"}, SSHRemoteCommand{"prod", "rm -rf /"}},
      {{"prod", "-p", "22", "-tt", "--", "rm", "-rf", "/"}, SSHRemoteCommand{"prod", "rm -rf /"}},
      {{"prod", "-Z", "rm", "-rf", "/"}, SSHRemoteCommand{"prod", "rm -rf /"}},
      {{"prod", "ls", "--", "-la"}, SSHRemoteCommand{"prod", "ls -- -la"}},
      {{"--", "host", "-t", "x"}, SSHRemoteCommand{"host", "-t x"}},
      {{"prod", "-t"}, std::nullopt},
      {{"prod", "-p"}, std::nullopt},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(SSHRemoteCommand::parse(args), expected) << ::testing::PrintToString(args);
  }
}

TEST(SSHRemoteCommandTest, Walk) {
  using W = SSHRemoteCommand::Walk;
  // A command given through -o is not part of the walk; optionCommands reports it.
  EXPECT_EQ(SSHRemoteCommand::walk({"-o", "RemoteCommand=ls", "host"}), (W{"host", {}}));
  EXPECT_EQ(SSHRemoteCommand::walk({"--", "-weird-host", "ls"}), (W{"-weird-host", {"ls"}}));
  EXPECT_EQ(SSHRemoteCommand::walk({"--verbose", "host", "ls"}), (W{"host", {"ls"}}));
  EXPECT_EQ(SSHRemoteCommand::walk({"host", "rm", "-rf", "/"}), (W{"host", {"rm", "-rf", "/"}}));
  // An unknown short option before the host yields an empty walk.
  EXPECT_EQ(SSHRemoteCommand::walk({"-Z", "host"}), W{});
}

TEST(SSHRemoteCommandTest, BareHostCandidates) {
  // Options are not paired with their values here, so the port 22 is listed beside the host. The
  // list may hold too much but still offers a host where parse gives up.
  EXPECT_EQ(SSHRemoteCommand::bareHostCandidates({"-p", "22", "host", "ls"}), (Args{"22", "host", "ls"}));
  EXPECT_EQ(SSHRemoteCommand::bareHostCandidates({"-Z", "host"}), (Args{"host"}));
  EXPECT_EQ(SSHRemoteCommand::bareHostCandidates({"--", "-x"}), (Args{"-x"}));
}

TEST(SSHRemoteCommandTest, OptionCommands) {
  // The flag is true for RemoteCommand, which runs on the host, and false for the local and proxy
  // commands. LocalCommand counts only if PermitLocalCommand is on, wherever that stands and in
  // whatever case. A proxy of "none" and an empty value give nothing. In the form with " = " the
  // space after the sign stays in the command.
  const std::vector<std::pair<Args, std::vector<OC>>> cases = {
      {{"-o", "RemoteCommand=sudo reboot", "host"}, {{"sudo reboot", true}}},
      {{"-oLocalCommand=rm x", "host"}, {}},
      {{"-oLocalCommand=rm x", "host", "-o", "PermitLocalCommand=YES"}, {{"rm x", false}}},
      {{"-o", "ProxyCommand none", "host"}, {}},
      {{"-o", "ProxyCommand=nc %h %p"}, {{"nc %h %p", false}}},
      {{"-o", "ProxyCommand = nc %h %p"}, {{" nc %h %p", false}}},
      {{"-o", "remotecommand=ls"}, {{"ls", true}}},
      {{"-o", "RemoteCommand="}, {}},
      {{"-o", "RemoteCommand echo a=b", "host"}, {{"echo a=b", true}}},
      {{"-o", "BatchMode"}, {}},
      {{"-vo", "RemoteCommand=x"}, {}},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(SSHRemoteCommand::optionCommands(args), expected) << ::testing::PrintToString(args);
  }
}

TEST(SSHRemoteCommandTest, MoshOptionCommands) {
  // The server command is flagged as remote, the ssh command as local. "--serv" is accepted as
  // short for --server, but "--s" could mean either option and gives nothing. Without a value
  // there is no command.
  const std::vector<std::pair<Args, std::vector<OC>>> cases = {
      {{"--ssh=ssh -p 2222", "host"}, {{"ssh -p 2222", false}}},
      {{"--server", "mosh-server new", "host"}, {{"mosh-server new", true}}},
      {{"--serv=x"}, {{"x", true}}},
      {{"--s=x"}, {}},
      {{"--ss=x"}, {}},
      {{"--ssh"}, {}},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(SSHRemoteCommand::moshOptionCommands(args), expected) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace korvex
