#pragma once
// The engine's bounded reader (engine/BoundedFile.h) with Qt's types: files the program reads
// whole are opened without waiting, taken only when they are regular files and read within the
// limit of their kind. Any thread; nothing throws.
#include "engine/BoundedFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace clivora {

using engine::TFileKind;
using engine::TFileProblem;

struct TReadFile {
    TFileProblem Problem = TFileProblem::None;
    QString Reason; // words that follow "NAME: "; empty when the file was read
    QByteArray Bytes;
    bool Ok() const { return Problem == TFileProblem::None; }
};

// The whole file, within the limit of its kind.
TReadFile ReadWholeFile(const QString& path, TFileKind kind);

// Why path is no regular file that can be opened for reading ("not a regular file", "no such
// file" ...); empty when it is one.
QString RegularFileProblem(const QString& path);

// An overlay picture read within a picture's limit; a null picture with the reason in *why when
// it cannot be had (why may be null).
QImage ReadPictureFile(const QString& path, QString* why = nullptr);

} // namespace clivora
