/*
 * Feeds link text to classify and compares the verdict, which is a refusal with its reason, a plan
 * to open after confirmation, or a path to reveal in the file manager. The refusal tables compare
 * whole verdicts, so the data inside a reason counts as much as its kind. Where a link may open,
 * planOf reaches into the verdict for the host, the text to open and the warnings. The last test
 * calls the smaller scheme and host functions directly, which pins down edge cases that are hard
 * to see through classify.
 */
#include "Security/LinkPolicy.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace LinkPolicy;
using B = Block;

Verdict block(Block::Scheme b) { return {Verdict::Blocked{Block{b}}}; }
// Wraps one reason in the layers a verdict needs, so a table row can name just the reason and
// still be compared with ==.
template <typename T>
Verdict block(T b) {
  return {Verdict::Blocked{Block{b}}};
}
Verdict reveal(std::string path) { return {Verdict::RevealInFileManager{std::move(path)}}; }

// Gives null for a verdict that is not a confirmation, so it doubles as a yes/no test. The pointer
// leads into v and must not outlive it; with a temporary from classify it is good until the end of
// that full expression.
const OpenPlan* planOf(const Verdict& v) {
  const auto* c = std::get_if<Verdict::ConfirmOpen>(&v.value);
  return c ? &c->plan : nullptr;
}

TEST(LinkPolicy, RefusalsInRuleOrder) {
  // Several rows break more than one rule, and the expected reason shows which is checked first: a
  // space in the host is reported as an invisible character, not as a malformed link. Percent
  // escapes in the host and user part are decoded before that check, so %20 there is refused like
  // a plain space. Schemes and file hosts are expected in lower case however they were typed.
  const std::vector<std::pair<std::string, Verdict>> cases = {
      {"https://example.com/" + std::string(2049 - 20, 'a'), block(B::TooLong{})},
      {"", block(B::EmptyOrMalformed{})},
      {"https://exa mple.com", block(B::InvisibleCharacters{})},
      {"mailto:a\tb", block(B::InvisibleCharacters{})},
      {"https://example.com/\u200b", block(B::InvisibleCharacters{})},
      {"https://example.com/\u202e", block(B::InvisibleCharacters{})},
      {"https://example.com/\n", block(B::InvisibleCharacters{})},
      {"example.com", block(B::NoScheme{})},
      {":foo", block(B::NoScheme{})},
      {"1http://x.com", block(B::NoScheme{})},
      {"ht_tp://x.com", block(B::NoScheme{})},
      {"https://exa%20mple.com", block(B::InvisibleCharacters{})},
      {"https://u%E2%80%8B@example.com", block(B::InvisibleCharacters{})},
      {"https://exa%zzmple.com", block(B::EmptyOrMalformed{})},
      {"https://ex\u00e4mple.com", block(B::EmptyOrMalformed{})},  // the parser takes ASCII only
      {"MAILTO:x", block(B::Scheme{"mailto"})},
      {"ftp://host/file", block(B::Scheme{"ftp"})},
      {"ssh://host", block(B::Scheme{"ssh"})},
      {"javascript:alert(1)", block(B::Scheme{"javascript"})},
      {"x-custom+v1.2:thing", block(B::Scheme{"x-custom+v1.2"})},
      {"https:/path/only", block(B::NoHost{"https"})},
      {"HTTP:nothing", block(B::NoHost{"http"})},
      {"https:///path", block(B::NoHost{"https"})},
      {"https://" + std::string(250, 'a') + ".com", block(B::EmptyOrMalformed{})},
      {"file://fileserver/etc/passwd", block(B::RemoteFile{"fileserver"})},
      {"file://FileServer/x", block(B::RemoteFile{"fileserver"})},
      {"file:relative/path", block(B::EmptyOrMalformed{})},
      {"file:///" + std::string(1024, 'a'), block(B::EmptyOrMalformed{})},
      {"file:///etc/passwd%00.txt", block(B::EmptyOrMalformed{})},
      {"https://example.com/\xff\xfe", block(B::EmptyOrMalformed{})},
      {"https://example.com/\x1b]52;c;eA==\x07", block(B::InvisibleCharacters{})},
      {"https://ex%ffample.com/", block(B::EmptyOrMalformed{})},
      {"https://example.com/\U000F0000", block(B::InvisibleCharacters{})},  // private use
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(classify(raw), expected) << raw;
  EXPECT_TRUE(planOf(classify("https://" + std::string(249, 'a') + ".com")));  // 253 characters
  EXPECT_FALSE(planOf(classify("https://example.com/" + std::string(2049 - 20, 'a'))));
  EXPECT_TRUE(planOf(classify("https://example.com/" + std::string(2048 - 20, 'a'))));
}

// Hosts a browser reads as a numeric IPv4 address although they do not look
// like one; our URL type never rewrites them, so the rule sees them as written.
TEST(LinkPolicy, NumericHostForms) {
  // The last label decides most rows: "example.0x1" and "1.2.3a.4" end in a number and are
  // refused. The reason carries the host exactly as typed, including the capital X and a trailing
  // dot.
  for (const char* host : {"2130706433", "0x7f000001", "0x7f.1", "127.1", "127.0.1", "127.0.0.01", "127.0.0.256",
                           "127.0.0.0x1", "127..0.1", "1.2.3.4.5", "127.0.0.1000", "1.2.3a.4", "example.0x1",
                           "0X7F.0.0.1", "017700000001", "1.2.3.4.5."}) {
    EXPECT_EQ(classify(std::string("http://") + host + "/"), block(B::NumericHost{host})) << host;
  }
  // Four plain decimal parts from 0 to 255 pass, with or without a port or one trailing dot.
  // "1.2.3.example" and "10x.com" pass because their last label is not a number.
  for (const char* ok : {"http://127.0.0.1/", "http://127.0.0.1:8080/x", "http://127.0.0.1./", "http://0.0.0.0.:1/",
                         "http://[::1]/", "http://[fe80::1]:80/", "http://1.2.3.example/", "http://10x.com/"}) {
    EXPECT_TRUE(planOf(classify(ok))) << ok;
  }
  // The plan's host has neither the brackets nor the port.
  EXPECT_EQ(planOf(classify("http://[::1]:8080/"))->host, "::1");
}

TEST(LinkPolicy, PlansAndWarnings) {
  const auto upper = classify("HTTPS://Example.COM/Path?q=1#f");
  ASSERT_TRUE(planOf(upper));
  // The host is lowered for display and comparison, but the string to open keeps the spelling of
  // the link.
  EXPECT_EQ(planOf(upper)->host, "example.com");
  EXPECT_EQ(planOf(upper)->absoluteString(), "HTTPS://Example.COM/Path?q=1#f");
  EXPECT_TRUE(planOf(upper)->warnings.empty());

  using W = Warning;
  // The vectors are compared in order, so a punycode warning must come before a user one. The user
  // name is shown decoded and without its password: "bank%2Ecom@" warns of "bank.com", though the
  // real host is evil.example. An empty user gives no warning.
  const std::vector<std::pair<std::string, std::vector<W>>> cases = {
      {"https://bank%2Ecom@evil.example/", {W{W::Userinfo{"bank.com"}}}},
      {"https://user:pw@example.com/", {W{W::Userinfo{"user"}}}},
      {"https://@example.com/", {}},
      {"https://xn--e1afmkfd.xn--p1ai/", {W{W::PunycodeHost{}}}},
      {"https://XN--e1afmkfd.com/", {W{W::PunycodeHost{}}}},
      {"https://me@xn--80ak6aa92e.com/", {W{W::PunycodeHost{}}, W{W::Userinfo{"me"}}}},
  };
  for (const auto& [raw, warnings] : cases) {
    // Has to be an ASSERT, because the next line dereferences the plan.
    ASSERT_TRUE(planOf(classify(raw))) << raw;
    EXPECT_EQ(planOf(classify(raw))->warnings, warnings) << raw;
  }
}

TEST(LinkPolicy, LocalFilesAreRevealedStandardised) {
  // "." goes, "a/.." cancels out, the double slash becomes one and the trailing slash is cut,
  // which leaves /tmp/b/c.
  EXPECT_EQ(classify("file:///tmp/./a/../b//c/"), reveal("/tmp/b/c"));
  EXPECT_EQ(classify("file://LOCALHOST/home/u/My%20File.txt"), reveal("/home/u/My File.txt"));
  EXPECT_EQ(classify("file:/etc/hosts"), reveal("/etc/hosts"));
  // A ".." at the root has nothing to remove and is dropped, so the path cannot climb above "/".
  EXPECT_EQ(classify("file:///../../etc"), reveal("/etc"));
  EXPECT_EQ(classify("file:///"), reveal("/"));
  // With its leading slash this path is 1024 characters, the longest accepted; the refusal table
  // has the one of 1025.
  EXPECT_EQ(classify("file:///" + std::string(1023, 'a')), reveal("/" + std::string(1023, 'a')));
}

TEST(LinkPolicy, Parts) {
  EXPECT_EQ(schemePrefix("HTTP+x.y-z:rest"), "http+x.y-z");
  EXPECT_EQ(schemePrefix("no colon"), std::nullopt);
  EXPECT_EQ(schemePrefix("\u00e9:x"), std::nullopt);
  EXPECT_FALSE(looksNumeric(""));
  // The 0x prefix alone makes a label numeric; the characters after it need not be hex digits.
  EXPECT_TRUE(looksNumeric("0xZZ"));
  EXPECT_TRUE(looksNumeric("007"));
  EXPECT_FALSE(looksNumeric("7a"));
  EXPECT_EQ(numericHostForm("a:b"), std::nullopt);
  EXPECT_EQ(numericHostForm("example.com"), std::nullopt);
  // The trailing dot is ignored when judging the host but kept in the result.
  EXPECT_EQ(numericHostForm("127.1."), "127.1.");
}

}  // namespace
}  // namespace korvex
