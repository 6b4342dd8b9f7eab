#pragma once
// Reads the readable catalogue source (data/profiles.txt) and writes the catalogue the program
// loads, with every value scrambled. Used by the build and by tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace clivora {

struct TCatalogueSourceResult {
    QByteArray Catalogue; // the INI text of QZVCP.qzv
    QStringList Errors;   // "line N: what is wrong"
    int ProfileCount = 0;
};

TCatalogueSourceResult BuildCatalogueFromSource(const QString& sourceText);

} // namespace clivora
