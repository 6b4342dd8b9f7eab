// Build tool: writes Languages/En.lang from the built-in string table.
#include "i18n/Language.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

// The exit code is 2 for a wrong argument count, 1 when the file cannot be written and 0 on
// success.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.lang\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and commit moves it into place, so a failed write
    // leaves any existing file untouched.
    QSaveFile f(path);
    const QByteArray bytes = clivora::BuildLanguageFile();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
