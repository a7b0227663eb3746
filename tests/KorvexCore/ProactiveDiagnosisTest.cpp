/*
 * Covers the decisions made after a command fails: whether to offer help, what kind of error the
 * output shows, and whether the same failure may still be worked on in advance. The offer depends
 * on the command's verb and exit code, the category on the first rule that fits the output. The
 * budget is keyed by exit code and command text together, and the caller must note each use for it
 * to run down.
 */
#include <gtest/gtest.h>

#include <string>

#include "KorvexCore/ProactiveDiagnosis.hpp"

namespace korvex {
namespace {

namespace PD = ProactiveDiagnosis;
using Cat = PD::ErrorCategory;

TEST(ProactiveDiagnosisTest, OffersOnlyForFailuresWorthAnOffer) {
  struct Case {
    std::string command;
    int exit;
    bool offer;
  };
  // Codes 129 to 159 are taken as an end by signal, where 130 is 128 + 2 for SIGINT; 128 and 160
  // mark the edges just outside. For grep, diff, test and [ an exit of 1 is an answer, not an
  // error. The verb is compared exactly after leading spaces, so a path, a capital letter or a tab
  // makes it a different verb and the offer stands.
  const Case cases[] = {
      {"make", 0, false},
      {"make", 2, true},
      {"make", 1, true},
      {"make", -1, true},
      {"make", 160, true},
      {"sleep 9", 130, false},  // Ctrl-C
      {"sleep 9", 129, false},
      {"sleep 9", 159, false},
      {"sleep 9", 128, true},
      {"  \n", 2, false},
      {"grep x f", 1, false},
      {"  diff a b", 1, false},
      {"[ -f x ]", 1, false},
      {"test -f x", 1, false},
      {"grep x f", 2, true},           // grep's own error
      {"/usr/bin/grep x f", 1, true},  // the verb as typed
      {"Grep x f", 1, true},
      {"grep\tx", 1, true},  // split at spaces only
  };
  for (const auto& c : cases) EXPECT_EQ(PD::shouldOffer(c.command, c.exit), c.offer) << c.command << " " << c.exit;
}

TEST(ProactiveDiagnosisTest, ClassifiesByTheFirstMatchingRule) {
  struct Case {
    std::string output;
    std::optional<Cat> category;
  };
  // Rule order matters: the publickey line also holds the words that make the rm line a permission
  // error, so ssh has to be tried before permission. Letter case does not matter, as the line in
  // capitals shows.
  const Case cases[] = {
      {"", std::nullopt},
      {"all good", std::nullopt},
      {"git@host: Permission denied (publickey).", Cat::ssh},
      {"Host key verification failed.", Cat::ssh},
      {"rm: cannot remove 'x': Permission denied", Cat::permission},
      {"OPERATION NOT PERMITTED", Cat::permission},
      {"bash: foo: command not found", Cat::notFound},
      {"cat: x: No such file or directory", Cat::notFound},
      {"fatal: not a git repository (or any parent)", Cat::git},
      {"! [rejected] main -> main (fetch first)\nerror: failed to push some refs", Cat::git},
      {"curl: (6) Could not resolve host: example.invalid", Cat::network},
      {"ERROR: No matching distribution found for foo", Cat::package},
      {"E: Unable to locate package nope", Cat::package},
      {"write error: No space left on device", Cat::resource},
      {"bash: syntax error near unexpected token `)'", Cat::syntax},
      {"Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?",
       Cat::docker},
      // ".*" stays within one line.
      {"publickey\ndenied", std::nullopt},
      {"push\nrejected", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PD::classify(c.output), c.category) << c.output;
}

TEST(ProactiveDiagnosisTest, CategoriesRoundTripTheirNamesAndCarryLabels) {
  // The count is asserted first because front() and back() need a non-empty list.
  ASSERT_EQ(PD::allCategories().size(), 9u);
  EXPECT_EQ(PD::allCategories().front(), Cat::permission);
  EXPECT_EQ(PD::allCategories().back(), Cat::ssh);
  // Names must survive a round trip, so a category added to the list needs both its text and its
  // parsing.
  for (Cat c : PD::allCategories()) EXPECT_EQ(PD::parseErrorCategory(PD::toString(c)), c);
  // An unknown name gives an empty result rather than some default category.
  EXPECT_EQ(PD::parseErrorCategory("NotFound"), std::nullopt);
  EXPECT_EQ(PD::label(Cat::notFound), "missing command or file");
  EXPECT_EQ(PD::label(Cat::docker), "Docker problem");
  EXPECT_EQ(PD::label(Cat::ssh), "SSH auth problem");
}

TEST(ProactiveDiagnosisTest, BudgetCountsEachFailureByItsFingerprint) {
  EXPECT_EQ(PD::fingerprint("make", 1), "1|make");
  PD::PrecomputeBudget budget(2);
  // Asking does not spend anything; only notePrecomputed() counts. With a limit of 2 the answer
  // turns to false after the second note.
  EXPECT_TRUE(budget.shouldPrecompute("make", 1));
  budget.notePrecomputed("make", 1);
  EXPECT_TRUE(budget.shouldPrecompute("make", 1));
  budget.notePrecomputed("make", 1);
  EXPECT_FALSE(budget.shouldPrecompute("make", 1));
  // Another exit code makes another fingerprint, 2|make, whose count is still zero.
  EXPECT_TRUE(budget.shouldPrecompute("make", 2));
  EXPECT_TRUE(budget.shouldPrecompute("make ", 1));  // not trimmed
  EXPECT_FALSE(PD::PrecomputeBudget(0).shouldPrecompute("make", 1));
}

}  // namespace
}  // namespace korvex
