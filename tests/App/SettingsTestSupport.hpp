#pragma once
// The settings, defaults and gate of one test: real files in a folder of its own.

#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexSafety/SecurityGate.hpp"
#include "KorvexSafety/SecurityValidator.hpp"
#include "support/TestSupport.hpp"

namespace korvex::testing {

struct SettingsFixture {
  TempDir dir;
  AppDefaults defaults;  // in memory
  ConfigurationManager configuration{dir / "config.json", defaults};
  SecurityGate gate{std::make_shared<const SecurityValidator>(), configuration.getConfiguration().security,
                    SafetyProfile::personal};
  // What "config.json" holds now.
  Configuration stored() const { return Configuration::decode(readFile(dir / "config.json")); }
};

}  // namespace korvex::testing
