/*
 * Checks what a catalog row offers when something goes wrong: the remedies for each failure kind,
 * whether the cloud alternative is shown, and what follows an attempt to start an installed
 * engine. The tests call the functions directly with fixed inputs and share no state.
 */
#include "LLM/Route/CatalogRowPresentation.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace CatalogRowPresentation;

TEST(CatalogRowPresentationTest, EachFailureOffersItsRemediesInOrder) {
  using K = FailureKind;
  using A = Action;
  struct Case {
    K kind;
    std::vector<A> actions;
    bool offRamp;
  };
  for (const auto& c : std::vector<Case>{
           {K::localEngineUnreachable, {A::retry, A::useCloudKey}, true},
           {K::downloadFailed, {A::retry, A::useCloudKey}, true},
           {K::integrityFailed, {A::retry, A::useCloudKey}, true},
           {K::diskFull, {A::retry, A::useCloudKey}, true},
           {K::offline, {A::retry, A::useCloudKey}, true},
           {K::engineTooOld, {A::updateOllama, A::downloadManagedEngine, A::useCloudKey}, true},
           {K::cloudKeyInvalid, {A::retry}, false},
       }) {
    // Vectors compare element by element, so the order of the remedies is part of the contract.
    // The kind is printed as an int to show which table row failed.
    EXPECT_EQ(actions(c.kind), c.actions) << int(c.kind);
    EXPECT_EQ(showsCloudOffRamp(c.kind), c.offRamp) << int(c.kind);
  }
}

TEST(CatalogRowPresentationTest, AnEngineThatDidNotStartIsUnreachableAndEveryRowCanBeChosen) {
  EXPECT_EQ(startInstalledOutcome(true), StartInstalledOutcome{StartInstalledOutcome::OpenModelManager{}});
  EXPECT_EQ(startInstalledOutcome(false),
            StartInstalledOutcome{StartInstalledOutcome::SurfaceFailure{FailureKind::localEngineUnreachable}});
  // Both inputs give the same availability, so the argument never blocks a choice here.
  EXPECT_EQ(rowAvailability(true), (RowAvailability{true, std::nullopt}));
  EXPECT_EQ(rowAvailability(false), (RowAvailability{true, std::nullopt}));
}

}  // namespace
}  // namespace korvex
