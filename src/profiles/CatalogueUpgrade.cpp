#include "profiles/CatalogueUpgrade.h"

#include "common/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace clivora {

namespace {

// A catalogue that is missing or refused (no regular file, too large) is none to upgrade from
// or to: it stays as it is.
std::optional<QByteArray> ReadAll(const QString& path) {
    TReadFile file = ReadWholeFile(path, TFileKind::Catalogue);
    if (!file.Ok())
        return std::nullopt;
    return std::move(file.Bytes);
}

bool WriteAll(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + f.errorString();
    return false;
}

} // namespace

TCatalogueUpgrade UpgradeCatalogueCopy(const QString& shipped, const QString& copy, const QString& base,
                                       QString* error) {
    const std::optional<QByteArray> theirsBytes = ReadAll(shipped);
    const std::optional<QByteArray> mineBytes = ReadAll(copy);
    if (!theirsBytes || !mineBytes)
        return TCatalogueUpgrade::Unchanged; // nothing to bring over, or nothing to bring it to
    const std::optional<QByteArray> baseBytes = ReadAll(base);
    if (baseBytes && *baseBytes == *theirsBytes)
        return TCatalogueUpgrade::Unchanged;

    if (baseBytes && *baseBytes == *mineBytes) {
        // Never changed by the user: the new catalogue as it comes.
        if (!WriteAll(copy, *theirsBytes, error))
            return TCatalogueUpgrade::Failed;
        WriteAll(base, *theirsBytes, nullptr);
        return TCatalogueUpgrade::Replaced;
    }

    TIniFile theirs, mine, old;
    theirs.LoadBytes(*theirsBytes);
    mine.LoadBytes(*mineBytes);
    if (baseBytes)
        old.LoadBytes(*baseBytes);
    TIniFile& result = theirs; // the shipped catalogue, changed where the user changed the copy
    for (const QString& section : mine.Sections()) {
        for (const QString& key : mine.Keys(section)) {
            const QString value = *mine.Read(section, key);
            const std::optional<QString> was = old.Read(section, key);
            if (!was || *was != value)
                result.Write(section, key, value); // added or changed by the user
        }
    }
    // A profile the user deleted stays deleted unless the new catalogue changed it.
    for (const QString& section : old.Sections())
        for (const QString& key : old.Keys(section))
            if (!mine.Read(section, key) && result.Read(section, key) == old.Read(section, key))
                result.DeleteKey(section, key);
    if (!result.Save(copy, error))
        return TCatalogueUpgrade::Failed;
    WriteAll(base, *theirsBytes, nullptr);
    return TCatalogueUpgrade::Merged;
}

} // namespace clivora
