// The subtitle found beside a source by its name.
#include "scripts/FindSubtitle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clivora;

// Each row gets a fresh folder holding only the files listed. The rows show that srt and ssa each
// win over ass, that sub counts only when an idx of the same stem sits beside it, that extensions
// match in any case, and that only the source's last extension is swapped, so my.srt is passed
// over for my.clip.mkv.
TEST(FindSubtitle, TheFirstKindThatExistsBesideTheSource) {
    struct Case {
        const char* source;
        QStringList present;
        const char* found; // "" for none
    } cases[] = {
        {"clip.mkv", {"clip.srt", "clip.ass"}, "clip.srt"},
        {"clip.mkv", {"clip.ass", "clip.ssa"}, "clip.ssa"},
        {"clip.mkv", {"clip.ass"}, "clip.ass"},
        {"clip.mkv", {"clip.sub"}, ""},
        {"clip.mkv", {"clip.idx", "clip.sub"}, "clip.sub"},
        {"clip.mkv", {"clip.SRT"}, "clip.SRT"},
        {"clip.mkv", {"clip.Srt"}, "clip.Srt"}, // any case
        {"clip.mkv", {"clip.IDX", "clip.Sub"}, "clip.Sub"},
        {"clip.mkv", {"other.srt", "clip.mkv.srt"}, ""},
        {"my.clip.mkv", {"my.clip.srt", "my.srt"}, "my.clip.srt"}, // only the last extension goes
        {"clip.mkv", {}, ""},
    };
    for (const Case& c : cases) {
        // A new folder per row keeps one row's files out of the next. It also keeps any names kept
        // from an earlier lookup from being reused.
        QTemporaryDir dir;
        for (const QString& name : c.present) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1\n");
        }
        // The clip.srt folder is made only when no file of that name is listed. In the clip.ass
        // row it must be skipped so that clip.ass is still the answer.
        if (!c.present.contains("clip.srt")) QDir().mkpath(dir.filePath("clip.srt")); // a folder never counts
        // An empty found becomes a null QString, which is what a lookup that finds nothing
        // returns.
        const QString expected = *c.found ? dir.filePath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(FindSubtitleFile(dir.filePath(QString::fromLatin1(c.source))), expected)
            << c.source << " with " << c.present.join(", ").toStdString();
    }
}

// A folder's names are kept between lookups, but not past a change of the folder.
TEST(FindSubtitle, ASubtitleAddedAfterALookupIsFound) {
    QTemporaryDir dir;
    const QString source = dir.filePath("clip.mp4");
    EXPECT_EQ(FindSubtitleFile(source), QString());
    QFile f(dir.filePath("clip.Ass"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The folder was looked up while empty, so finding clip.Ass here shows that adding a file
    // throws away the kept names.
    EXPECT_EQ(FindSubtitleFile(source), dir.filePath("clip.Ass"));
    ASSERT_TRUE(QFile::remove(dir.filePath("clip.Ass")));
    EXPECT_EQ(FindSubtitleFile(source), QString());
}
