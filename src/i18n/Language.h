#pragma once
// The process-wide table of user interface texts. Filled once at start-up from
// Languages/En.lang; every key missing from the file keeps its built-in English default.
// Read-only after loading, so worker threads may read texts without a lock.
#include <QByteArray>
#include <QString>
#include <span>

namespace clivora {

enum class LK : int {
#define LANG_KEY(section, key, def) section##_##key,
#include "i18n/LanguageKeys.def"
#undef LANG_KEY
    Count
};

struct TLangEntry {
    const char* Section;
    const char* Key;
    const char* Default; // UTF-8
};

std::span<const TLangEntry> LanguageTable();

// The current text of a key.
const QString& Tr(LK key);

// Reads every key from the file at path (case-insensitive names, values trimmed and unquoted,
// at most 2047 characters; UTF-8 or UTF-16LE with BOM). Returns false when the file could not be
// read, in which case every text is its default. Never throws.
bool LoadLanguage(const QString& path);

// Puts every text back to its built-in default.
void ResetLanguage();

// The language file a translator starts from: every section and key with its default, as
// UTF-16LE with BOM (so any script survives an edit in a plain editor).
QByteArray BuildLanguageFile();

} // namespace clivora
