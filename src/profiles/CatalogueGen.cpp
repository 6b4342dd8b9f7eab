// Build tool: writes QZVCP.qzv from the readable catalogue source.
#include "profiles/CatalogueSource.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

// Exit code 2 for wrong arguments, 1 for an unreadable source, any source error or a failed write,
// 0 with the profile count printed on success.
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.txt OUTPUT.qzv\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const clivora::TCatalogueSourceResult r = clivora::BuildCatalogueFromSource(QString::fromUtf8(in.readAll()));
    for (const QString& e : r.Errors)
        std::fprintf(stderr, "%s:%s\n", argv[1], qPrintable(e));
    if (!r.Errors.isEmpty())
        return 1;
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    // A short write also fails; nothing replaces the output file unless commit succeeds.
    if (!out.open(QIODevice::WriteOnly) || out.write(r.Catalogue) != r.Catalogue.size() || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d profiles\n", r.ProfileCount);
    return 0;
}
