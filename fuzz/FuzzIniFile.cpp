// The INI reader on arbitrary bytes: every section, key and value is read, and what a save
// writes must read back the same (the catalogue and the preferences are rewritten in place, so a
// save that loses or changes another entry loses the user's data).
#include "common/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using clivora::TIniFile;

namespace {

struct TEntry {
    QString Section, Key;
    std::optional<QString> Value;
    bool operator==(const TEntry&) const = default;
};

void Print(const char* title, const QList<TEntry>& entries) {
    std::fprintf(stderr, "%s:\n", title);
    for (const TEntry& e : entries)
        std::fprintf(stderr, "  [%s] \"%s\" = %s\n", qPrintable(e.Section), qPrintable(e.Key),
                     e.Value ? qPrintable(u'"' + *e.Value + u'"') : "(none)");
}

QList<TEntry> Entries(const TIniFile& ini) {
    QList<TEntry> out;
    for (const QString& section : ini.Sections())
        for (const QString& key : ini.Keys(section)) {
            out.push_back({section, key, ini.Read(section, key)});
            (void)ini.ReadInt(section, key, 0);
        }
    // Keys outside any section are written first whatever their place in the file; the order
    // of the named sections is what the catalogue's category list follows.
    std::stable_partition(out.begin(), out.end(), [](const TEntry& e) { return e.Section.isEmpty(); });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIniFile ini;
    ini.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QList<TEntry> first = Entries(ini);

    TIniFile again;
    again.LoadBytes(ini.ToBytes());
    if (again.FileEncoding() != ini.FileEncoding() || Entries(again) != first) {
        std::fprintf(stderr, "A saved INI file does not read back as it was loaded\n");
        Print("loaded", first);
        Print("saved and loaded again", Entries(again));
        std::abort();
    }
    return 0;
}
