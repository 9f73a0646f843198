// Writing and removing annotations in the target's two stored forms, and the process-wide record
// of the user's language that both carry.
#pragma once

#include "abi/types.h"
#include "panels/anno/annotation_kinds.h"

namespace panels::anno {

// The user's language, filled once per process on first need and never refreshed.
struct AnnotationLanguage {
  uint16_t language;       // the framework's language number; 0x7FFF = none
  uint32_t textEncoding;   // of the user-data form; 0x0500 when the framework names none
  char text[4];            // zero-terminated written language code: "en", "fra", or empty
  uint32_t textLength;     // bytes of `text` with its zero: 3, 4, or 0 when there is no code
  bool setUp;
};

// Fills the record the first time it is called in the process; later calls do nothing.
// [calling thread; the panels run on the framework's one calling thread]
const AnnotationLanguage& SetUpAnnotationLanguage();

// Removes both stored forms of a kind: the user-data form under its user-data type and the
// framework metadata form under its common key, each in the user's language. The statuses of the
// removals are not looked at.
void RemoveAnnotation(plugin_abi::Token target, const AnnotationKind& kind);

// Stores `value` (borrowed) under `key` in the user-data form and, for a common key, in the
// framework metadata form, then marks the target modified. Answers 0 for a user-data key; for a
// common key the status of the metadata-form store, or 0 when that form was not stored.
plugin_abi::Status WriteAnnotation(plugin_abi::ObjectRef value, plugin_abi::FourCC key, plugin_abi::Token target);

}  // namespace panels::anno
