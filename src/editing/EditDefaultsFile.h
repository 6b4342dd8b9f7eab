#pragma once
// The edit defaults on disk: the "EditDefaultValue" section of the preferences file, under
// numeric keys grouped by page. Read once at start-up (before any task is made) and written by
// "Save as default". UI thread.
#include "editing/EditDefaults.h"

#include <QString>

namespace clivora {

// Fills EditDefaults() from the built-in values and the file's section. A missing file or key
// keeps the built-in value; a key that is not a number reads as its default.
void GetDefualtValue(const QString& preferencesFile);
// The same, from a file into the given record (the built-in values first).
TEditDefaults ReadEditDefaults(const QString& preferencesFile);

// Writes every key of EditDefaults() but the rotation (314) in the file's key order. False, with
// the reason in *error, when the file cannot be read or written; an unreadable file is never
// replaced.
bool SaveEditDefaults(const QString& preferencesFile, QString* error = nullptr);

// Font style set as the file writes it: "[fsBold,fsUnderline]", "[]".
QString FontStyleText(uint8_t style);
uint8_t ParseFontStyleText(const QString& text);

} // namespace clivora
