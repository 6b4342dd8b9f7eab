#pragma once
// Small system queries the rest of the program uses.
#include <QString>
#include <cstdint>

namespace clivora {

// Logical processors; 1 when the query fails. Capped at 255 (the count is kept in a byte).
uint8_t GetCPUCount();
// Free space of the file system holding path, in MiB rounded to nearest; 0 when unknown.
int64_t GetDiskFreeSize(const QString& path);
// Available physical memory in MiB; 256 when the query fails.
int64_t GetMemorySize();
// Parses /proc/meminfo text; -1 when it has no usable MemAvailable line.
int64_t ParseMemAvailableMiB(const QString& meminfo);
// "64 bit" or "32 bit".
QString WinBit();
// Kernel version as "major.minor", e.g. "6.1".
QString OSVersionText();
// For reports: system name, version and build.
QString LongOSVersionText();

} // namespace clivora
