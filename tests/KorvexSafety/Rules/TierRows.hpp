#pragma once
// A table of lines, each with the lowest and highest tier the gate may give
// it, judged under one home: the shape every class-of-commands test shares.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "support/TestSupport.hpp"

namespace korvex::tier_rows {

using Tier = RiskAssessment::Tier;

struct Row {
  std::string line;
  Tier lowest;
  Tier highest;
  // Where root's account differs (its home lies under a system root).
  std::optional<Tier> rootLowest = std::nullopt;
  std::optional<Tier> rootHighest = std::nullopt;
};

inline Row at(std::string line, Tier tier) { return {std::move(line), tier, tier}; }
inline Row atLeast(std::string line, Tier tier) { return {std::move(line), tier, Tier::irreversible}; }

// Every row judged with `home` as the user's home; root's overrides apply
// when that home is /root.
inline void expectTiers(const SecurityValidator& v, const std::vector<Row>& rows, const std::string& home) {
  testing::ScopedHome scoped(home);
  const bool root = home == "/root";
  for (const auto& row : rows) {
    const auto lowest = root && row.rootLowest ? *row.rootLowest : row.lowest;
    const auto highest = root && row.rootHighest ? *row.rootHighest : row.highest;
    const auto r = v.assess(row.line);
    const auto shown = "[" + home + "] " + row.line + "\n findings: " + ::testing::PrintToString(r.findings);
    EXPECT_GE(r.tier, lowest) << shown;
    EXPECT_LE(r.tier, highest) << shown;
  }
}

}  // namespace korvex::tier_rows
