#include "app/AppPaths.h"

#include "prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace clivora {

bool IsPureAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 127)
            return false;
    return true;
}

QString ChooseTempFolder(const QString& base, const QString& systemTemp) {
    if (IsPureAscii(base))
        return WithTrailingSlash(base) + QStringLiteral("Temp/");
    if (IsPureAscii(systemTemp))
        return WithTrailingSlash(systemTemp);
    return QStringLiteral("/tmp/XunoTemp/");
}

bool IsFolderWritable(const QString& folder) {
    if (!QDir(folder).exists())
        return false;
    QTemporaryFile probe(WithTrailingSlash(folder) + QStringLiteral(".clivora-write-test-XXXXXX"));
    return probe.open();
}

TAppPaths ResolveAppPaths(const QString& programFolder, const QString& userDataFolder, const QString& systemTemp) {
    TAppPaths p;
    p.ProgramFolder = WithTrailingSlash(programFolder);
    p.DataFolder = p.ProgramFolder;
    if (!IsFolderWritable(p.ProgramFolder)) {
        p.DataFolder = WithTrailingSlash(userDataFolder);
        QDir().mkpath(p.DataFolder);
    }
    p.TempFolder = ChooseTempFolder(p.DataFolder, systemTemp);
    QDir().mkpath(p.TempFolder);
    p.PreferencesFile = p.DataFolder + QStringLiteral("Options.qzs");
    p.LanguageFile = p.ProgramFolder + QStringLiteral("Languages/En.lang");
    p.LogExportFile = p.DataFolder + QStringLiteral("Converter.Log");
    return p;
}

QString CataloguePath(const TAppPaths& paths) {
    const QString shipped = paths.ProgramFolder + QStringLiteral("QZVCP.qzv");
    if (paths.DataFolder == paths.ProgramFolder)
        return shipped;
    const QString copy = paths.DataFolder + QStringLiteral("QZVCP.qzv");
    if (!QFile::exists(copy) && QFile::exists(shipped))
        QFile::copy(shipped, copy);
    return copy;
}

} // namespace clivora
