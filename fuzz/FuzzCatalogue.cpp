// The profile catalogue on arbitrary bytes: QZVCP.qzv is loaded and every profile it yields is
// read the way the program reads it; the scrambling must decode what it encodes; and the text is
// also given to the catalogue source reader, whose output must load again.
#include "profiles/CatalogueSource.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace clivora;

namespace {

// The catalogue is read from a file. In memory where there is a tmpfs: rewriting a file on a
// disk flushes it at every close, which would make this target a hundred times slower.
QString TempPath() {
    static const QString path = [] {
        for (const char* folder : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(folder) + "/clivora-fuzz-catalogue-XXXXXX";
            const int fd = mkstemp(pattern.data());
            if (fd >= 0) {
                close(fd);
                // A plain array, still there when the exit handler runs after the statics are gone.
                static char made[64];
                std::snprintf(made, sizeof made, "%s", pattern.c_str());
                std::atexit([] { std::remove(made); });
                return QString::fromStdString(pattern);
            }
        }
        std::abort();
    }();
    return path;
}

void Fail(const char* what, const QString& text) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, qPrintable(text.left(200)));
    std::abort();
}

void LoadCatalogue(const QByteArray& bytes) {
    {
        QFile f(TempPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    TProfileCatalogue cat;
    if (!cat.Load(TempPath())) return;
    (void)cat.SkippedText();
    for (int c = 0; c < static_cast<int>(cat.Categories.size()); ++c) {
        for (const TProfileListItem& item : cat.ProfilesOf(c))
            (void)item;
        for (int row = 0; row < cat.ProfileCount(c); ++row) {
            const QString str = cat.sgProfile.At(c, row);
            (void)ParseProfileStr(str);
            (void)GetProfileFileExt(str);
            (void)GetVedioBitRate(str);
            (void)GetVedioWidth(str);
            (void)GetVedioHeight(str);
            (void)GetVedioWidthHeight(str);
            (void)ProfileTail(str);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    LoadCatalogue(bytes);

    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<QString> decoded = DecodeProfileValue(text)) {
        if (EncodeProfileValue(*decoded) != text.toUpper())
            Fail("A scrambled value does not encode back to itself", text);
    }
    // U+0000 has no scrambled form of its own: it comes out as the unit that is stored as itself.
    if (!text.contains(QChar(0)) && DecodeProfileValue(EncodeProfileValue(text)) != text)
        Fail("A value does not decode to what was encoded", text);

    const TCatalogueSourceResult built = BuildCatalogueFromSource(text);
    if (built.ProfileCount > 0) LoadCatalogue(built.Catalogue);
    return 0;
}
