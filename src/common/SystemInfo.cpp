/*
 * Small queries of the running Linux system: processor count, free disk space, available memory
 * and kernel version texts. Each call asks the system afresh, and a failed query gives a fixed
 * fallback (1, 0 or 256) rather than an error. GetMemorySize reads /proc/meminfo and hands the
 * text to ParseMemAvailableMiB, and LongOSVersionText builds on OSVersionText.
 */
#include "common/SystemInfo.h"

#include "common/Numbers.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>
#include <sys/statvfs.h>
#include <thread>

namespace clivora {

uint8_t GetCPUCount() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is not known.
    if (n == 0)
        return 1;
    return static_cast<uint8_t>(n > 255 ? 255 : n);
}

int64_t GetDiskFreeSize(const QString& path) {
    struct statvfs st {};
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; long double
    // keeps the product from overflowing. For example, 2 621 440 blocks of 4096 bytes give 10240
    // MiB.
    const long double bytes = static_cast<long double>(st.f_bavail) * st.f_frsize;
    return RoundHalfEven(static_cast<double>(bytes / 1048576.0L));
}

int64_t ParseMemAvailableMiB(const QString& meminfo) {
    static const QRegularExpression re(QStringLiteral("^MemAvailable:\\s+(\\d+)\\s*kB"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(meminfo);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const qint64 kb = m.captured(1).toLongLong(&ok);
    // Kilobytes become MiB by integer division, so 2 048 000 kB gives 2000.
    return ok ? kb / 1024 : -1;
}

int64_t GetMemorySize() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 256;
    const int64_t mib = ParseMemAvailableMiB(QString::fromLatin1(f.readAll()));
    return mib >= 0 ? mib : 256;
}

QString WinBit() { return QSysInfo::WordSize == 64 ? QStringLiteral("64 bit") : QStringLiteral("32 bit"); }

QString OSVersionText() {
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    if (parts.size() >= 2)
        return parts[0] + u'.' + parts[1].section(u'-', 0, 0);
    return QSysInfo::kernelVersion();
}

QString LongOSVersionText() {
    return QSysInfo::prettyProductName() + QStringLiteral(" Version ") + OSVersionText() +
           QStringLiteral("\r\n (Build ") + QSysInfo::kernelVersion() + QStringLiteral(": ") +
           QSysInfo::currentCpuArchitecture() + u')';
}

} // namespace clivora
