/*
 * Keeps the interface texts in an array indexed by LK. The array is seeded from the built-in
 * table, replaced by LoadLanguage and restored by ResetLanguage; BuildLanguageFile writes the same
 * table out as a template.
 */
#include "i18n/Language.h"

#include "common/IniFile.h"

#include <QStringEncoder>
#include <array>

namespace clivora {
namespace {

// Expanded from the same key list as LK, so entry i holds the default of LK value i.
constexpr std::array<TLangEntry, static_cast<size_t>(LK::Count)> kTable = {{
#define LANG_KEY(section, key, def) {#section, #key, def},
#include "i18n/LanguageKeys.def"
#undef LANG_KEY
}};

std::array<QString, kTable.size()>& Texts() {
    // Built on first use, so Tr works before any language file is loaded.
    static std::array<QString, kTable.size()> texts = [] {
        std::array<QString, kTable.size()> t;
        for (size_t i = 0; i < kTable.size(); ++i)
            t[i] = QString::fromUtf8(kTable[i].Default);
        return t;
    }();
    return texts;
}

} // namespace

std::span<const TLangEntry> LanguageTable() { return kTable; }

const QString& Tr(LK key) { return Texts()[static_cast<size_t>(key)]; }

void ResetLanguage() {
    auto& t = Texts();
    for (size_t i = 0; i < kTable.size(); ++i)
        t[i] = QString::fromUtf8(kTable[i].Default);
}

bool LoadLanguage(const QString& path) {
    TIniFile ini;
    const bool ok = ini.Load(path, TFileKind::Language);
    // A missing file is silent; any other failure is logged.
    if (!ok && ini.LoadProblem() != TFileProblem::Missing)
        qWarning("The language file %s is not read (%s): the built-in texts hold", qPrintable(path),
                 qPrintable(ini.LoadError()));
    auto& t = Texts();
    // Every key is set again, whether or not the file was read, with the built-in default passed
    // for any key the file lacks.
    for (size_t i = 0; i < kTable.size(); ++i)
        t[i] = ini.ReadString(QString::fromLatin1(kTable[i].Section), QString::fromLatin1(kTable[i].Key),
                              QString::fromUtf8(kTable[i].Default));
    return ok;
}

QByteArray BuildLanguageFile() {
    QString text;
    const char* section = nullptr;
    for (const auto& e : kTable) {
        // A new header starts whenever the section name changes from the previous entry, with a
        // blank line before it.
        if (!section || qstrcmp(section, e.Section) != 0) {
            if (section)
                text += QStringLiteral("\r\n");
            section = e.Section;
            text += QStringLiteral("[%1]\r\n").arg(QString::fromLatin1(section));
        }
        QString value = QString::fromUtf8(e.Default);
        // Blanks at either end survive only inside quotes.
        if (value != value.trimmed())
            value = u'"' + value + u'"';
        text += QString::fromLatin1(e.Key) + u'=' + value + QStringLiteral("\r\n");
    }
    QStringEncoder enc(QStringConverter::Utf16LE);
    // The byte-order mark precedes the encoded text so that readers can tell UTF-16LE apart from
    // UTF-8.
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
}

} // namespace clivora
