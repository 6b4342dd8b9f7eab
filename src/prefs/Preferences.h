#pragma once
// The preferences file Options.qzs: section [Options], read once at start-up into TMainState,
// written one key per write. Out-of-range values are clamped into the ranges the dialog offers.
#include "common/MainState.h"

#include <QString>

namespace clivora {

struct TDefaultFolders {
    QString Output;   // with trailing '/'
    QString Snapshot; // with trailing '/'
};

// Documents + "/VODoze/Clivora/" + the language texts Main.OutPutDir and Main.SnapshotDir; a text
// that is no plain folder name gives the built-in name instead.
TDefaultFolders GetDefaultFolders(const QString& documentsFolder);

// One folder name: no path separator, no "..", no control character, not only blanks and dots.
bool IsPlainFolderName(const QString& name);

// Creates the file with the line "[Options]" as UTF-16LE with BOM when it does not exist.
bool EnsurePreferencesFile(const QString& path);

// Reads every key with its default into state. A file that is not text in any encoding it could
// be in is read as well as it goes, then moved aside (Options.qzs.unreadable, numbered when taken)
// so that no later save replaces it with that guess; the returned text says so, and is empty
// otherwise.
[[nodiscard]] QString LoadPreferences(const QString& path, TMainState& state, const TDefaultFolders& defaults,
                     const QString& homeFolder);

class TPreferencesFile {
public:
    explicit TPreferencesFile(QString path = {}) : path_(std::move(path)) {}
    void SetPath(const QString& path) { path_ = path; }
    const QString& Path() const { return path_; }

    // Open, write one key under [Options], close. False when the system refused the write;
    // LastError() then reads "Unable to write to <path>".
    bool SaveOptionStr(const QString& key, const QString& value);
    bool SaveOptionInt(const QString& key, long long value);
    bool SaveOptionBool(const QString& key, bool value) { return SaveOptionInt(key, value ? 1 : 0); }
    const QString& LastError() const { return lastError_; }

private:
    QString path_;
    QString lastError_;
};

QString WithTrailingSlash(const QString& folder);

// An output or snapshot folder must be an existing folder named by an absolute path: an empty
// or relative text would put files in whatever the working folder happens to be.
bool IsUsableFolder(const QString& folder);

} // namespace clivora
