/*
 * Writes the running log and exports it in scrambled form. StartRunningLog replaces any old
 * running log with a fresh one that holds the identification line. ExportLog reads the log whole,
 * scrambles it with the fixed start keys and writes the export atomically through QSaveFile; only
 * then does it delete the running log. UnscrambleLog undoes ScrambleLog byte for byte.
 */
#include "conversion/LogExport.h"

#include <QFile>
#include <QSaveFile>

namespace clivora {
namespace {
constexpr int kBlock = 10000;
constexpr uint8_t kKey1 = 0x5C, kKey2 = 0xA3;
} // namespace

QByteArray ScrambleLog(const QByteArray& log, uint8_t k1, uint8_t k2) {
    QByteArray out = QByteArrayLiteral("LOG10");
    out.append(static_cast<char>(k1));
    out.append(static_cast<char>(k2));
    // The keys keep running across blocks; only the step b restarts at 1 in each block.
    for (qsizetype start = 0; start < log.size(); start += kBlock) {
        const qsizetype len = std::min<qsizetype>(kBlock, log.size() - start);
        for (qsizetype i = 0; i < len; ++i) {
            const uint8_t b = static_cast<uint8_t>(i + 1); // numbered from 1 in every block
            k1 = static_cast<uint8_t>(k1 - b);
            k2 = static_cast<uint8_t>(k2 + b);
            const uint8_t byte = static_cast<uint8_t>(log[start + i]);
            // Positions 1, 3, 5 … of a block subtract k1 and positions 2, 4, 6 … add k2, all
            // modulo 256. With start keys 10 and 20, the first byte loses 9 and the second gains
            // 23.
            out.append(static_cast<char>((i + 1) % 2 ? byte - k1 : byte + k2));
        }
    }
    return out;
}

QByteArray UnscrambleLog(const QByteArray& exported) {
    // Input shorter than the header, or without "LOG10", gives an empty result.
    if (exported.size() < 7 || !exported.startsWith("LOG10"))
        return {};
    uint8_t k1 = static_cast<uint8_t>(exported[5]), k2 = static_cast<uint8_t>(exported[6]);
    const QByteArray body = exported.mid(7);
    QByteArray out;
    for (qsizetype start = 0; start < body.size(); start += kBlock) {
        const qsizetype len = std::min<qsizetype>(kBlock, body.size() - start);
        for (qsizetype i = 0; i < len; ++i) {
            const uint8_t b = static_cast<uint8_t>(i + 1);
            k1 = static_cast<uint8_t>(k1 - b);
            k2 = static_cast<uint8_t>(k2 + b);
            const uint8_t byte = static_cast<uint8_t>(body[start + i]);
            // Each step follows the same key sequence as ScrambleLog with the signs swapped, which
            // restores the original byte.
            out.append(static_cast<char>((i + 1) % 2 ? byte + k1 : byte - k2));
        }
    }
    return out;
}

bool ExportLog(const QString& runningLog, const QString& exportFile) {
    QFile in(runningLog);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = ScrambleLog(in.readAll(), kKey1, kKey2);
    in.close();
    QSaveFile out(exportFile);
    // QSaveFile replaces exportFile only on commit, so a failed write leaves any earlier export in
    // place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    QFile::remove(runningLog);
    return true;
}

bool StartRunningLog(const QString& runningLog, const QString& osVersion, const QString& winBit) {
    // Any existing running log is removed first, so each start begins with an empty file.
    QFile::remove(runningLog);
    QFile f(runningLog);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString id = QStringLiteral("[Log]\nID= %1 - %2 - %3 ,Version: %4 ,WinOS: %5 ( %6 )\n")
                           .arg(QStringLiteral("Clivora"), QStringLiteral("Linux"), QStringLiteral("desktop"))
                           .arg(20150119)
                           .arg(osVersion, winBit);
    // True once any bytes of the line were written.
    return f.write(id.toUtf8()) > 0;
}

} // namespace clivora
