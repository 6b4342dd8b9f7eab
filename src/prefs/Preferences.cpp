/*
 * Reads and writes the [Options] section of the preferences file, and holds the folder checks the
 * options dialog uses. LoadPreferences reads every key once into TMainState, clamping numbers into
 * fixed ranges, and moves a damaged file aside so no save can overwrite it with a guess.
 * TPreferencesFile::SaveOptionStr rereads the whole file for each key, changes that one key and
 * saves the file again. It refuses to write over any file it could not read cleanly. Default
 * folders come from the documents folder plus translated folder names, falling back to the
 * built-in names.
 */
#include "prefs/Preferences.h"

#include "common/IniFile.h"
#include "editing/EditDefaults.h"
#include "i18n/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace clivora {
namespace {

const QString kSection = QStringLiteral("Options");

// Clamps in long long before casting, so the cast never truncates: 300 clamped to 0..5 gives 5,
// not the low byte of 300.
template <typename T> T Clamp(long long v, long long lo, long long hi) {
    return static_cast<T>(std::clamp(v, lo, hi));
}

} // namespace

QString WithTrailingSlash(const QString& folder) {
    // Empty input stays empty, so an unset folder never becomes "/".
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

bool IsUsableFolder(const QString& folder) {
    // For example, "out" fails as relative, "   " fails as blank, and "/tmp/x" passes only if it
    // exists as a directory.
    return !folder.trimmed().isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir();
}

bool IsPlainFolderName(const QString& name) {
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    bool onlyBlanksAndDots = true;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            return false;
        if (!ch.isSpace() && ch != u'.')
            onlyBlanksAndDots = false;
    }
    // An empty name also leaves the flag true and is refused. " . " is refused, while " a." is
    // accepted.
    return !onlyBlanksAndDots;
}

namespace {

// A translation may rename the folder, never move it: anything but one plain folder name falls
// back to the built-in name.
QString FolderNameText(LK key) {
    const QString& text = Tr(key);
    if (IsPlainFolderName(text))
        return text;
    // LanguageTable is indexed by the key's enum value and holds the built-in text as UTF-8.
    return QString::fromUtf8(LanguageTable()[static_cast<int>(key)].Default);
}

} // namespace

TDefaultFolders GetDefaultFolders(const QString& documentsFolder) {
    QString docs = documentsFolder;
    // Strips repeated trailing slashes but keeps a lone "/": "/home/u//" becomes "/home/u".
    while (docs.size() > 1 && docs.endsWith(u'/'))
        docs.chop(1);
    const QString base = docs + QStringLiteral("/VODoze/Clivora/");
    return {WithTrailingSlash(base + FolderNameText(LK::Main_OutPutDir)),
            WithTrailingSlash(base + FolderNameText(LK::Main_SnapshotDir))};
}

bool EnsurePreferencesFile(const QString& path) {
    if (QFileInfo::exists(path))
        return true;
    // The bytes FF FE followed by the header's UTF-16 code units in the order they lie in memory.
    QByteArray bytes("\xFF\xFE", 2);
    const QString header = QStringLiteral("[Options]\r\n");
    bytes.append(reinterpret_cast<const char*>(header.utf16()), header.size() * 2);
    QFile f(path);
    // NewOnly makes the open fail if the file appeared after the existence check, so an existing
    // file is never truncated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

namespace {

// Keeps a preferences file that could not be read where the user can find it; empty when even
// that failed.
QString MoveAside(const QString& path) {
    // Tries ".unreadable", then ".unreadable-2" and so on up to ".unreadable-999". When every name
    // is taken, the result is empty.
    for (int n = 1; n < 1000; ++n) {
        const QString aside =
            path + (n == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(n));
        // isSymLink also catches a link whose target is missing, which exists() reports as absent,
        // so the rename never lands on a link.
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        // A failed rename gives up at once instead of trying the next name.
        return QFile::rename(path, aside) ? aside : QString();
    }
    return {};
}

} // namespace

QString LoadPreferences(const QString& path, TMainState& s, const TDefaultFolders& defaults,
                        const QString& homeFolder) {
    TIniFile ini;
    QString note;
    // A missing file simply gives every default. One that is refused (no regular file, too large)
    // is kept as it is: a save will not replace it.
    const bool loaded = ini.Load(path);
    // Only a missing file passes silently; a refused one is logged and left as it is.
    if (!loaded && ini.LoadProblem() != TFileProblem::Missing)
        qWarning("The preferences file %s is not read (%s): the defaults hold, and the file is kept as it is",
                 qPrintable(path), qPrintable(ini.LoadError()));
    if (loaded && ini.Damaged()) {
        const QString aside = MoveAside(path);
        note = aside.isEmpty()
                   ? QStringLiteral("The preferences file %1 could not be read as text; it is left as it is "
                                    "and no setting will be saved to it.")
                         .arg(path)
                   : QStringLiteral("The preferences file %1 could not be read as text; it was kept as %2 and "
                                    "settings start again from their defaults.")
                         .arg(path, aside);
        // Empties the parsed keys, so every read below falls back to its default.
        ini.LoadBytes({}); // a guess is no setting
    }
    auto i = [&](const char* key, long long def) { return ini.ReadInt(kSection, QString::fromLatin1(key), def); };
    auto b = [&](const char* key, bool def) { return i(key, def ? 1 : 0) != 0; };
    auto str = [&](const char* key, const QString& def) {
        return ini.ReadString(kSection, QString::fromLatin1(key), def);
    };

    // At least 1, which keeps the default thread count in 1..20: 32 CPU threads give 20, and a
    // count of 0 gives 1.
    const int cpus = std::max<int>(1, s.CPUThreadsCount);
    s.AfterConversionDoneMode = 1;
    s.ImageFormats = 0;
    s.ThreadCount = Clamp<uint8_t>(i("ThreadCount", std::min(cpus, 20)), 1, 20);
    s.ThreadPriority = Clamp<uint8_t>(i("ThreadPriority", 3), 2, 4);
    s.ShowRTPreview = b("ShowRTPreview", true);
    s.AfterConversionDoneMode = Clamp<uint8_t>(i("AfterDone", 1), 0, 5);
    s.ImageFormats = Clamp<uint8_t>(i("ImageFormats", 0), 0, 5);
    s.AutoCheckNewVer = true; // never read: the check always runs
    s.SAW7 = b("SAW7", false);
    s.AutoOpt = b("AutoOpt", false);
    s.AutoLoadSubtitle = b("AutoLoadSubtitle", true);
    s.MultiThreadingEncoding = b("MTE", true);

    s.OutPath = WithTrailingSlash(defaults.Output);
    // The built-in folder is the default. The trailing slash is added both to that default and to
    // the value read from the file.
    s.OutPath = WithTrailingSlash(str("VideoOPP", s.OutPath));
    s.SnapshotFolder = WithTrailingSlash(str("ImgOPP", defaults.Snapshot));

    const QString home = WithTrailingSlash(homeFolder);
    s.profile1 = Clamp<int>(i("profile1", 0), 0, 1 << 20);
    s.profile2 = Clamp<int>(i("profile2", 0), 0, 1 << 20);
    s.profile1Name = str("profile1Name", QString());
    s.profile2Name = str("profile2Name", QString());
    s.LastOpenPath = str("LastOpenPath", home);
    s.OpenDialogWidth = Clamp<int>(i("OpenDialogWidth", 0), 0, 16384);
    s.OpenDialogHeight = Clamp<int>(i("OpenDialogHeight", 0), 0, 16384);
    s.LastOpenDir = str("LastOpenDir", home);
    s.OpenDialogListViewStyle = Clamp<int>(i("OpenDialogListViewStyle", 3), 0, 3);
    s.OpenDialogFilterIndex = Clamp<int>(i("OpenDialogFilterIndex", 2), 1, 4);
    // The subtitle page's own ranges: a hand-edited value outside them is brought inside.
    s.SubTitleFontSize = Clamp<int>(i("SubTitleFontSize", 26), 8, 500);
    s.SubtitleEncoding = Clamp<uint8_t>(i("SubtitleEncoding", 100), 0, 255);
    s.SubTitleMarginV = Clamp<int>(i("SubTitleMarginV", 20), 1, 3000);
    // 16777215 equals 0xFFFFFF, the top of the clamp range.
    s.SubTitleColorValue = Clamp<uint32_t>(i("SubTitleColorValue", 16777215), 0, 0xFFFFFF);
    s.SubTitleOutlineColorValue = Clamp<uint32_t>(i("SubTitleOutlineColorValue", 0), 0, 0xFFFFFF);
    // Every new task takes its subtitle style from these.
    SubtitleDefaults() = {s.SubTitleFontSize, s.SubTitleMarginV, s.SubTitleColorValue, s.SubTitleOutlineColorValue,
                          s.SubtitleEncoding};
    return note;
}

bool TPreferencesFile::SaveOptionStr(const QString& key, const QString& value) {
    TIniFile ini;
    const bool loaded = ini.Load(path_);
    // The file is reread before every write so that the keys already in it are kept when it is
    // saved.
    if (!loaded || ini.Damaged()) {
        // Never replace a file we could not read: that would throw away every other key.
        if (loaded || ini.LoadProblem() != TFileProblem::Missing) {
            lastError_ = QStringLiteral("Unable to write to %1").arg(path_);
            return false;
        }
        // A new file is written as UTF-16LE, the same encoding EnsurePreferencesFile uses.
        ini.SetFileEncoding(TIniFile::Encoding::Utf16LE);
    }
    ini.Write(kSection, key, value);
    if (!ini.Save(path_)) {
        lastError_ = QStringLiteral("Unable to write to %1").arg(path_);
        return false;
    }
    // Cleared on success, so LastError describes only the latest write.
    lastError_.clear();
    return true;
}

bool TPreferencesFile::SaveOptionInt(const QString& key, long long value) {
    return SaveOptionStr(key, QString::number(value));
}

} // namespace clivora
