#pragma once
// The first-run sheet's key door: which built-in cloud provider a typed key
// is for. On its own so that the application model can take a typed key
// without the door's rules, which live with the views.

namespace korvex {

enum class KeyDoorProvider { openAI, claude };

}  // namespace korvex
