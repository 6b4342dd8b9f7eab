/*
 * Adapts the engine's bounded file reader to Qt: paths go in through QFile::encodeName, and the
 * engine's problem and reason come back as Qt strings.
 */
#include "common/BoundedRead.h"

#include <QFile>

namespace clivora {

TReadFile ReadWholeFile(const QString& path, TFileKind kind) {
    TReadFile out;
    engine::TRegularFile file(QFile::encodeName(path).toStdString());
    const engine::TFileCheck check = file.ReadAll(kind, out.Bytes);
    out.Problem = check.Problem;
    out.Reason = QString::fromStdString(check.Reason);
    return out;
}

QString RegularFileProblem(const QString& path) {
    return QString::fromStdString(engine::CheckRegularFile(QFile::encodeName(path).toStdString()).Reason);
}

QImage ReadPictureFile(const QString& path, QString* why) {
    const TReadFile file = ReadWholeFile(path, TFileKind::Picture);
    QImage picture;
    QString reason = file.Reason;
    // A refused file keeps the reader's reason; only bytes that were read but will not decode get
    // this one, leaving picture null.
    if (file.Ok() && !picture.loadFromData(file.Bytes))
        reason = QStringLiteral("not a picture that can be read");
    if (why) *why = reason;
    return picture;
}

} // namespace clivora
