#include "scripts/FindSubtitle.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace clivora {
namespace {

// The file of a folder named stem + ext in any case ("clip.SRT", "clip.Srt"); empty when there
// is none. A folder's names are read once and kept while the folder stays unchanged, so adding a
// folder of many files looks at each name once, not once per file added.
QString Existing(const QString& stem, const char* ext) {
    const QString exact = stem + QLatin1String(ext);
    if (QFileInfo(exact).isFile()) return exact;
    const QFileInfo folder(QFileInfo(stem).path());
    struct TListing {
        QDateTime Modified;
        QHash<QString, QString> Names; // lower case -> as written
    };
    static std::mutex lock;
    static QHash<QString, TListing> listings;
    const QString key = folder.absoluteFilePath();
    const QDateTime modified = folder.lastModified();
    QString found;
    {
        const std::lock_guard<std::mutex> hold(lock);
        auto it = listings.find(key);
        if (it == listings.end() || it->Modified != modified) {
            if (listings.size() > 64) listings.clear(); // a long run adds from many folders
            TListing l;
            l.Modified = modified;
            const QStringList names = QDir(key).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& n : names)
                l.Names.insert(n.toLower(), n);
            it = listings.insert(key, l);
        }
        found = it->Names.value((QFileInfo(stem).fileName() + QLatin1String(ext)).toLower());
    }
    if (found.isEmpty()) return {};
    const QString path = QFileInfo(stem).path() + u'/' + found;
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

QString FindSubtitleFile(const QString& sourcePath) {
    const QFileInfo fi(sourcePath);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".srt", ".ssa", ".ass"})
        if (const QString found = Existing(stem, ext); !found.isEmpty()) return found;
    // A VobSub's pictures are no use without their index.
    const QString sub = Existing(stem, ".sub");
    if (!sub.isEmpty() && !Existing(stem, ".idx").isEmpty()) return sub;
    return {};
}

} // namespace clivora
