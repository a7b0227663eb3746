/*
 * Checks which build and dependency commands may run without asking: the routine forms of known
 * tools are accepted, and a line with anything more is refused. Both tests pass the raw line to
 * one function and expect a plain yes or no.
 */
#include "KorvexSafety/Rules/BuildDepsAutoRun.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(BuildDepsAutoRunTest, RoutineForms) {
  // A bare tool name passes, and the tool's own name is matched without regard to case.
  for (const char* line :
       {"npm install", "npm i", "npm ci", "yarn test", "pnpm typecheck", "cargo clippy", "cargo doc", "bundle install",
        "make", "make build", "npm run lint:fix", "yarn run build", "pnpm run test", "npm", "cargo", "NPM install"}) {
    EXPECT_TRUE(BuildDepsAutoRun::isSafeAutoRunForm(line)) << line;
  }
}

TEST(BuildDepsAutoRunTest, EverythingElse) {
  // Case counts in the subcommand, so npm INSTALL is refused, and yarn i does not borrow npm's
  // short form. A script name may not hold a path, a quoted newline or signs such as ~ and @. A
  // no-break space does not split words in a shell, so the last line sets FOO and runs test.
  for (const char* line : {"npm install lodash",
                           "npm install -g x",
                           "cargo build --release",
                           "yarn i",
                           "cargo run",
                           "bundle exec rake",
                           "npm run",
                           "npm run a b",
                           "make a b",
                           "make -j4",
                           "pip install x",
                           "./node_modules/.bin/jest",
                           "FOO=1 npm test",
                           "npm run ../x",
                           "npm run a/b",
                           "npm run x~",
                           "npm run .x",
                           "gem install x",
                           "npm run a@b",
                           "npm INSTALL",
                           "npm run 'lint\n'",
                           "FOO=1\u00a0npm test"}) {
    EXPECT_FALSE(BuildDepsAutoRun::isSafeAutoRunForm(line)) << line;
  }
}

}  // namespace
}  // namespace korvex
