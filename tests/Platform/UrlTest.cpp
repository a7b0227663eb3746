/*
 * Checks that a URL is split into its components as written, that absent parts differ from empty
 * ones, and that text or components which cannot form a valid reference give an empty result.
 */
#include "Platform/Url.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(UrlTest, KeepsComponentsAsWritten) {
  // Only the first colon ends the user, so the password keeps its own. The port is held as a
  // number, which is why 0080 comes back as 80.
  auto u = Url::parse("HTTP://us%41r:p:w@Host.Example:0080/a/%2F/b?q=1&r#f/x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "HTTP");
  EXPECT_EQ(u->user, "us%41r");
  EXPECT_EQ(u->password, "p:w");
  EXPECT_EQ(u->host, "Host.Example");
  EXPECT_EQ(u->port, 80);
  EXPECT_EQ(u->path, "/a/%2F/b");
  EXPECT_EQ(u->query, "q=1&r");
  EXPECT_EQ(u->fragment, "f/x");
  EXPECT_EQ(u->toString(), "HTTP://us%41r:p:w@Host.Example:80/a/%2F/b?q=1&r#f/x");
}

TEST(UrlTest, TellsSchemesHostsAndPathsApart) {
  // Without "//" there is no authority, so the text before the colon is the scheme.
  auto noAuthority = Url::parse("localhost:1234");
  ASSERT_TRUE(noAuthority);
  EXPECT_EQ(noAuthority->scheme, "localhost");
  EXPECT_FALSE(noAuthority->host);
  EXPECT_EQ(noAuthority->path, "1234");

  auto emptyHost = Url::parse("https://");
  ASSERT_TRUE(emptyHost);
  // Present but empty, unlike the absent host above.
  EXPECT_EQ(emptyHost->host, "");

  auto emptyPort = Url::parse("http://h:/x");
  ASSERT_TRUE(emptyPort);
  EXPECT_FALSE(emptyPort->port);

  auto relative = Url::parse("a/b?c");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->scheme);
  EXPECT_EQ(relative->path, "a/b");

  auto literal = Url::parse("http://[fe80::1]:99");
  ASSERT_TRUE(literal);
  // The brackets stay part of the host.
  EXPECT_EQ(literal->host, "[fe80::1]");
}

TEST(UrlTest, RefusesWhatIsNoUriReference) {
  // 65536 is one above the highest port.
  for (const char* bad : {"http://a b", "http://h:1x", "http://h:65536", "http://[zz::1]", "http://[::1]x",
                          "http://h/%4", "http://h/\xc3\xa9", "1a:b", "http://h/<x>", "http://a@b@c"})
    EXPECT_FALSE(Url::parse(bad)) << bad;
}

TEST(UrlTest, ComponentsThatCannotFormAText) {
  Url u;
  u.scheme = "http";
  u.host = "h";
  u.path = "relative";
  EXPECT_FALSE(u.toString());
  Url v;
  // Written without a host, this path would be read back as one.
  v.path = "//looks-like-authority";
  EXPECT_FALSE(v.toString());
}

}  // namespace
}  // namespace korvex
