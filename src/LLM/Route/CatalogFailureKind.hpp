#pragma once
// The kind of the last local-engine install failure, as the application
// model records it and the engine catalog rows show it.

namespace korvex {

enum class CatalogFailureKind {
  localEngineUnreachable,
  downloadFailed,
  integrityFailed,
  diskFull,
  offline,
  engineTooOld,
  cloudKeyInvalid,
};

}  // namespace korvex
