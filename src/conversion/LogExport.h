#pragma once
// The running log and its export to Converter.Log: the bytes are scrambled with two running
// keys so the file is not read by accident; "LOG10" and the two start keys lead it.
#include <QByteArray>
#include <QString>

namespace clivora {

// The transformation of the whole log text (blocks of at most 10 000 bytes).
QByteArray ScrambleLog(const QByteArray& log, uint8_t k1, uint8_t k2);
QByteArray UnscrambleLog(const QByteArray& exported);
// Writes the export and deletes the running log. False when nothing could be written; the
// running log then stays where it is.
bool ExportLog(const QString& runningLog, const QString& exportFile);
// The identification line written into a new running log (an INI value, section Log, key ID).
bool StartRunningLog(const QString& runningLog, const QString& osVersion, const QString& winBit);

} // namespace clivora
