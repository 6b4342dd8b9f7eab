#include "app/AppPaths.h"

#include "common/BoundedRead.h"
#include "prefs/Preferences.h"
#include "profiles/CatalogueUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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
    // The system's temporary folder is everybody's: the clean-up sweeps by pattern, so the
    // program keeps a folder of its own in there, one per user.
    const QString user = QString::number(::geteuid());
    if (IsPureAscii(systemTemp) && !systemTemp.isEmpty())
        return WithTrailingSlash(systemTemp) + QStringLiteral("clivora-") + user + u'/';
    return QStringLiteral("/tmp/XunoTemp-") + user + u'/';
}

bool MakePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(path)).path()); // the parent, as mkpath would
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whatever stands there now must be a real folder of ours: never a link someone placed.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

bool IsFolderWritable(const QString& folder) {
    if (!QDir(folder).exists())
        return false;
    QTemporaryFile probe(WithTrailingSlash(folder) + QStringLiteral(".clivora-write-test-XXXXXX"));
    return probe.open();
}

bool IsInstalledProgramFolder(const QString& folder) {
    return QFileInfo(WithTrailingSlash(folder) + QLatin1String(kInstalledMarker)).isFile();
}

TAppPaths ResolveAppPaths(const QString& programFolder, const QString& userDataFolder, const QString& systemTemp) {
    TAppPaths p;
    p.ProgramFolder = WithTrailingSlash(programFolder);
    p.DataFolder = p.ProgramFolder;
    if (IsInstalledProgramFolder(p.ProgramFolder) || !IsFolderWritable(p.ProgramFolder)) {
        p.DataFolder = WithTrailingSlash(userDataFolder);
        QDir().mkpath(p.DataFolder);
        if (!IsFolderWritable(p.DataFolder))
            p.Unwritable = p.DataFolder;
    }
    p.TempFolder = ChooseTempFolder(p.DataFolder, systemTemp);
    if (!MakePrivateFolder(p.TempFolder)) {
        // Taken by someone else (or a link): a fresh folder of our own instead.
        const QString base = systemTemp.isEmpty() ? QStringLiteral("/tmp") : systemTemp;
        QByteArray pattern = QFile::encodeName(WithTrailingSlash(base) + QStringLiteral("clivora-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            p.TempFolder = WithTrailingSlash(QFile::decodeName(pattern));
    }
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
    // The shipped catalogue the copy was made from, to tell the user's changes from a newer
    // package's when the program is upgraded.
    const QString base = copy + QStringLiteral(".shipped");
    if (!QFile::exists(copy)) {
        if (QFileInfo(copy).isSymLink())
            return shipped; // a link to nothing: never written through
        // Read within a catalogue's limit, as the catalogue's reader would: a shipped catalogue
        // that is no regular file is read (and refused) from its own place.
        const TReadFile read = ReadWholeFile(shipped, TFileKind::Catalogue);
        if (!read.Ok())
            return shipped;
        auto write = [&read](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return false;
            if (f.write(read.Bytes) == read.Bytes.size() && f.flush())
                return true;
            f.remove(); // ours, half written
            return false;
        };
        if (!write(copy))
            return shipped;
        QFile::remove(base);
        write(base);
        return copy;
    }
    QString error;
    if (UpgradeCatalogueCopy(shipped, copy, base, &error) == TCatalogueUpgrade::Failed)
        qWarning("The profile catalogue could not be brought up to this version: %s", qPrintable(error));
    return copy;
}

} // namespace clivora
