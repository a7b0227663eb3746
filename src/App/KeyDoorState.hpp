#pragma once
// The first-run sheet's key door: which built-in cloud provider a typed key
// is for. On its own so that the application model can take a typed key
// without the sheet.

namespace korvex {

struct KeyDoorState {
  enum class Provider { openAI, claude };
};

}  // namespace korvex
