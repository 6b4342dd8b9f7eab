/*
 * Turns the preferences file, the machine id and the service's text answer into the values the
 * update check needs. MakeInstallIds hashes the machine id with distinct prefixes, BuildCheckUrl
 * puts those ids into the request address, and ParseCheckResponse reads the answer back. Reads use
 * the "Options" section, and CheckSameDayMark also writes the file.
 */
#include "update/UpdateCheck.h"

#include "common/IniFile.h"
#include "prefs/Preferences.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

namespace clivora {
namespace {

const QString kSection = QStringLiteral("Options");

QString ShortHash(const QByteArray& text) {
    // Keeps the first 16 hex digits, that is 64 of the hash's 256 bits.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16));
}

QString Encoded(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// The value of "&key=" up to the next "&" (or the end). Occurrences inside [skipFrom, skipTo) are
// passed over: the download address may carry its own query.
bool FieldValue(const QString& body, const QString& key, qsizetype skipFrom, qsizetype skipTo,
                QString* value) {
    const QString tag = u'&' + key + u'=';
    qsizetype at = 0;
    while ((at = body.indexOf(tag, at)) >= 0) {
        if (at >= skipFrom && at < skipTo) {
            // Jumping to skipTo passes over the whole address. The range is half-open, so a "&s="
            // starting exactly at skipTo, the one that ends the address, is still found.
            at = skipTo;
            continue;
        }
        const qsizetype start = at + tag.size();
        qsizetype end = body.indexOf(u'&', start);
        // A field at the end of the answer runs to its last character.
        if (end < 0) end = body.size();
        *value = body.mid(start, end - start);
        return true;
    }
    return false;
}

} // namespace

TInstallIds MakeInstallIds(const QByteArray& machineId, unsigned userId, const QString& programFolder) {
    const QByteArray id = machineId.trimmed();
    TInstallIds ids;
    ids.m = ShortHash("clivora-m:" + id);
    // The different prefixes give three different hashes even of the same machine id; userId is
    // written in decimal.
    ids.m1 = ShortHash("clivora-m1:" + id + ':' + QByteArray::number(userId));
    ids.m2 = ShortHash("clivora-m2:" + id + ':' + programFolder.toUtf8());
    return ids;
}

QByteArray ReadMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            // At most 256 bytes are read; a file that is empty after trimming moves the search on
            // to the next path.
            const QByteArray id = f.read(256).trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return {};
}

QString BuildCheckUrl(const QString& server, const TInstallIds& ids, const QString& os, int tid) {
    QString base = server.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral(
                      "/quarn/conv/update/index.php?id=1&aid=0&m=%1&m1=%2&m2=%3&sn=%4&ver=%5&os=%6&tid=%7")
                      .arg(Encoded(ids.m), Encoded(ids.m1), Encoded(ids.m2), Encoded(ids.sn))
                      .arg(kBuildVersion)
                      .arg(Encoded(os))
                      .arg(tid);
}

TCheckResponse ParseCheckResponse(const QString& body) {
    TCheckResponse r;
    // Fewer than 10 characters cannot hold the version, so the invalid default comes back.
    if (body.size() < 10) return r;
    const QString digits = body.mid(2, 8);
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return r;
    r.Version = digits.toInt();

    // The address runs from "&u=" to "&s=" (it may hold "&" of its own).
    qsizetype urlFrom = body.size(), urlTo = body.size();
    const qsizetype u = body.indexOf(QStringLiteral("&u="));
    if (u >= 0) {
        urlFrom = u;
        // The search for "&s=" starts after "&u=", so the address ends at the first "&s=" that
        // follows it.
        const qsizetype s = body.indexOf(QStringLiteral("&s="), u + 3);
        urlTo = s >= 0 ? s : body.size();
        r.Url = body.mid(u + 3, urlTo - (u + 3)).trimmed();
    }
    QString value;
    if (FieldValue(body, QStringLiteral("tc"), urlFrom, urlTo, &value)) {
        bool ok = false;
        const int tc = value.trimmed().toInt(&ok);
        // Example: "&tc=20" gives 10 and "&tc=0" gives 1; a value that is not a number keeps the
        // default.
        if (ok) r.ThreadCount = std::clamp(tc, 1, kMaxUpdateParts);
    }
    if (FieldValue(body, QStringLiteral("s"), urlFrom, urlTo, &value)) {
        bool ok = false;
        const qint64 size = value.trimmed().toLongLong(&ok);
        // A size that is zero, negative or not a number becomes 0, which makes Downloadable()
        // false.
        r.Size = ok && size > 0 ? size : 0;
    }
    if (FieldValue(body, QStringLiteral("h"), urlFrom, urlTo, &value)) {
        const QString h = value.trimmed().toLower();
        bool hex = h.size() == 64;
        for (QChar c : h)
            hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
        if (!hex) return TCheckResponse{};
        r.Sha256 = h;
    }
    r.Valid = true;
    return r;
}

int DayNumber(const QDate& date) {
    return static_cast<int>(QDate(1899, 12, 30).daysTo(date));
}

int CheckSameDayMark(const QString& preferencesFile, const QDate& today) {
    TIniFile ini;
    ini.Load(preferencesFile);
    const int day = DayNumber(today);
    // A missing key reads as -1, so the first check of a fresh file returns 0 and writes the mark.
    if (ini.ReadInt(kSection, QStringLiteral("LastStartDay"), -1) == day) return 1;
    TPreferencesFile prefs(preferencesFile);
    prefs.SaveOptionInt(QStringLiteral("LastStartDay"), day); // a mark that cannot be kept only repeats tid 0
    return 0;
}

TUpdateSettings LoadUpdateSettings(const QString& preferencesFile) {
    TIniFile ini;
    ini.Load(preferencesFile);
    TUpdateSettings s;
    s.Primary = ini.ReadString(kSection, QStringLiteral("UpdateServer"), {}).trimmed();
    s.Fallback = ini.ReadString(kSection, QStringLiteral("UpdateServerFallback"), {}).trimmed();
    s.HomePage = ini.ReadString(kSection, QStringLiteral("HomePage"), {}).trimmed();
    return s;
}

} // namespace clivora
