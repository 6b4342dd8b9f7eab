/*
 * Turns a line-based catalogue text into INI bytes. Lines are blank or '#' comments, "choices NAME
 * = ..." choice-set definitions, "[Category] ii = N" section headers, or profiles "key = twelve
 * ';'-separated fields" under the latest header. Each profile is flattened with its choice set
 * into one value, encoded and written under its key. Bad lines add a numbered error and are
 * skipped, so all errors of a source are reported in one pass; the catalogue bytes are built even
 * when errors exist, and the caller decides.
 */
#include "profiles/CatalogueSource.h"

#include "common/IniFile.h"
#include "profiles/ProfileStr.h"

#include <QHash>
#include <QRegularExpression>

namespace clivora {
namespace {

constexpr int kChoiceLists = 8;
constexpr int kProfileFields = 12;

// A choice set: eight lists of items. "@name" takes a list from another set and makes it the
// base for later "@" fields; "-" is an empty list.
using TChoices = QList<QStringList>;

} // namespace

TCatalogueSourceResult BuildCatalogueFromSource(const QString& sourceText) {
    TCatalogueSourceResult r;
    TIniFile ini;
    QHash<QString, TChoices> sets;
    QString section;
    const QStringList lines = sourceText.split(u'\n');
    // Header and ii on one line: "[Video] ii = 3" gives section "Video" and ii "3".
    static const QRegularExpression sectionRe(QStringLiteral("^\\[(.+)\\]\\s*ii\\s*=\\s*(\\d+)$"));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        // Messages use 1-based line numbers.
        auto fail = [&](const QString& why) { r.Errors << QStringLiteral("line %1: %2").arg(n + 1).arg(why); };
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QStringLiteral("choices "))) {
            // mid(8) skips "choices "; the name runs to the first '=', the lists follow separated
            // by ';'.
            const QString name = line.mid(8).section(u'=', 0, 0).trimmed();
            const QStringList fields = line.section(u'=', 1).split(u';');
            if (name.isEmpty() || fields.size() != kChoiceLists) {
                fail(QStringLiteral("a choice set needs a name and %1 lists").arg(kChoiceLists));
                continue;
            }
            TChoices set;
            QString base;
            for (int i = 0; i < kChoiceLists; ++i) {
                QString f = fields[i].trimmed();
                // "@hd" takes list i from set hd and makes hd the base; a bare "@" reuses the last
                // base at its own position, as in "@hd;@;-;...".
                if (f.startsWith(u'@')) {
                    if (f.size() > 1)
                        base = f.mid(1);
                    // An unknown set still adds an empty list, keeping the set at eight lists.
                    if (!sets.contains(base)) {
                        fail(QStringLiteral("unknown choice set \"%1\"").arg(base));
                        set << QStringList();
                        continue;
                    }
                    set << sets[base][i];
                } else if (f == u'-') {
                    set << QStringList();
                } else {
                    // Items are comma-separated and trimmed; an empty field gives one empty item,
                    // unlike "-".
                    QStringList items;
                    for (const QString& item : f.split(u','))
                        items << item.trimmed();
                    set << items;
                }
            }
            // A later set with the same name replaces the earlier one for the lines below it; only
            // sets defined above a line are visible to it.
            sets.insert(name, set);
            continue;
        }
        if (const auto m = sectionRe.match(line); m.hasMatch()) {
            section = m.captured(1).trimmed();
            ini.Write(section, QStringLiteral("ii"), m.captured(2));
            continue;
        }
        if (section.isEmpty()) {
            fail(QStringLiteral("a profile before the first category"));
            continue;
        }
        // With no '=' eq is -1, which the eq <= 0 check below rejects.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed();
        const QStringList f = line.mid(eq + 1).split(u';');
        if (eq <= 0 || f.size() != kProfileFields) {
            fail(QStringLiteral("a profile needs a name and %1 fields").arg(kProfileFields));
            continue;
        }
        // "||" separates parts of the value and brackets would clash with section headers.
        if (key.contains(QStringLiteral("||")) || key.contains(u'[') || key.contains(u']')) {
            fail(QStringLiteral("a profile name cannot hold \"||\", \"[\" or \"]\""));
            continue;
        }
        QStringList v;
        for (const QString& field : f)
            v << field.trimmed();
        bool pictureOk = false;
        v[1].toInt(&pictureOk);
        if (!pictureOk) {
            fail(QStringLiteral("the picture must be a number"));
            continue;
        }
        // The last field names the choice set whose lists are appended.
        if (!sets.contains(v[11])) {
            fail(QStringLiteral("unknown choice set \"%1\"").arg(v[11]));
            continue;
        }
        QStringList lists;
        for (const QStringList& items : sets[v[11]])
            lists << items.join(u'|');
        // Fields a;1;b;c3..c10;hd under key K give "K||a||1&b@c3&...&c10+" followed by hd's joined
        // lists; mid(3, 8) takes fields 3 to 10.
        const QString value = key + QStringLiteral("||") + v[0] + QStringLiteral("||") + v[1] + u'&' + v[2] + u'@' +
                              QStringList(v.mid(3, 8)).join(u'&') + u'+' + lists.join(u'&');
        ini.Write(section, key, EncodeProfileValue(value));
        // Only profiles that pass every check are counted.
        ++r.ProfileCount;
    }
    r.Catalogue = ini.ToBytes();
    return r;
}

} // namespace clivora
