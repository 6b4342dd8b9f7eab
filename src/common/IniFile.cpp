#include "common/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

// Debian's SimpleIni library is built with the ICU converter; match it.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

namespace clivora {

struct TIniFile::Impl {
    CSimpleIniA ini{false, false, false};
};

namespace {

QByteArray U8(const QString& s) { return s.toUtf8(); }

QString Unquote(QString v) {
    if (v.size() >= 2) {
        const QChar first = v.front();
        if ((first == u'"' || first == u'\'') && v.back() == first)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

} // namespace

namespace {

// Which side of its pairs a BOM-less UTF-16 text has its zero bytes on: most text in such files
// (keys, numbers, paths) is ASCII, so one byte of most pairs is zero, and only on one side. Text
// in an 8-bit encoding has no zero bytes at all.
std::optional<QStringConverter::Encoding> Utf16WithoutBom(const QByteArray& bytes) {
    const qsizetype pairs = std::min<qsizetype>(bytes.size() / 2, 4096);
    if (pairs == 0)
        return std::nullopt;
    qsizetype zeroLow = 0, zeroHigh = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        zeroLow += bytes[2 * i] == 0 ? 1 : 0;
        zeroHigh += bytes[2 * i + 1] == 0 ? 1 : 0;
    }
    if (zeroHigh * 4 >= pairs && zeroLow * 8 < zeroHigh)
        return QStringConverter::Utf16LE;
    if (zeroLow * 4 >= pairs && zeroHigh * 8 < zeroLow)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

QString DecodeTextFile(const QByteArray& bytes, TIniFile::Encoding* encoding, bool* damaged) {
    TIniFile::Encoding enc = TIniFile::Encoding::Utf8;
    QString text;
    bool guessed = false;
    auto utf16 = [&](QStringConverter::Encoding order, qsizetype skip) {
        enc = order == QStringConverter::Utf16LE ? TIniFile::Encoding::Utf16LE : TIniFile::Encoding::Utf16BE;
        QStringDecoder dec(order, QStringConverter::Flag::Stateless);
        const QByteArray body = bytes.mid(skip);
        text = dec(body);
        guessed = dec.hasError() || body.size() % 2 != 0;
    };
    if (bytes.startsWith("\xFF\xFE")) {
        utf16(QStringConverter::Utf16LE, 2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        utf16(QStringConverter::Utf16BE, 2);
    } else if (const auto order = Utf16WithoutBom(bytes)) {
        utf16(*order, 0);
    } else {
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF")) {
            enc = TIniFile::Encoding::Utf8Bom;
            body = body.mid(3);
        }
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = dec(body);
        if (dec.hasError())
            text = QString::fromLatin1(body);
    }
    if (encoding)
        *encoding = enc;
    if (damaged)
        *damaged = guessed || text.contains(QChar(0));
    return text;
}

TIniFile::TIniFile() : d(std::make_unique<Impl>()) { d->ini.SetSpaces(false); }
TIniFile::~TIniFile() = default;

bool TIniFile::Load(const QString& path, TFileKind kind) {
    d->ini.Reset();
    damaged_ = false;
    const TReadFile file = ReadWholeFile(path, kind);
    loadProblem_ = file.Problem;
    loadError_ = file.Reason;
    if (!file.Ok())
        return false;
    LoadBytes(file.Bytes);
    return true;
}

void TIniFile::LoadBytes(const QByteArray& bytes) {
    d->ini.Reset();
    const QString text = DecodeTextFile(bytes, &encoding_, &damaged_);
    // NUL characters would end parsing early; a broken file should still yield what it can.
    QString clean = text;
    clean.replace(QChar(0), u' ');
    // A byte-order mark inside the text is no character of a name or value; names read back
    // through QString::fromUtf8, which drops one at their start, would no longer be found.
    clean.remove(QChar(0xFEFF));
    // A "[" line without its "]" is a damaged line, skipped like one: the parser would otherwise
    // take the text from there to the next key for a section name, lines included, and a save
    // would write a section that reads back as another.
    for (qsizetype at = 0; at < clean.size();) {
        qsizetype end = at;
        while (end < clean.size() && clean[end] != u'\n' && clean[end] != u'\r')
            ++end;
        qsizetype first = at;
        while (first < end && (clean[first] == u' ' || clean[first] == u'\t'))
            ++first;
        if (first < end && clean[first] == u'[' &&
            QStringView(clean).sliced(first, end - first).indexOf(u']') < 0)
            clean[first] = u';';
        at = end + 1;
    }
    const QByteArray utf8 = clean.toUtf8();
    d->ini.LoadData(utf8.constData(), static_cast<size_t>(utf8.size()));
}

std::optional<QString> TIniFile::Read(const QString& section, const QString& key) const {
    const char* v = d->ini.GetValue(U8(section).constData(), U8(key).constData(), nullptr);
    if (!v)
        return std::nullopt;
    QString s = Unquote(QString::fromUtf8(v).trimmed());
    if (s.size() > kMaxValueLength)
        s.truncate(kMaxValueLength);
    return s;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return Read(section, key).value_or(def);
}

long long TIniFile::ReadInt(const QString& section, const QString& key, long long def) const {
    const auto v = Read(section, key);
    if (!v)
        return def;
    bool ok = false;
    const long long n = v->trimmed().toLongLong(&ok, 10);
    return ok ? n : def;
}

void TIniFile::Write(const QString& section, const QString& key, const QString& value) {
    d->ini.SetValue(U8(section).constData(), U8(key).constData(), U8(value).constData());
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
    return d->ini.Delete(U8(section).constData(), U8(key).constData(), true);
}

bool TIniFile::DeleteSection(const QString& section) { return d->ini.Delete(U8(section).constData(), nullptr); }

QStringList TIniFile::Sections() const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& e : names)
        out << QString::fromUtf8(e.pItem);
    return out;
}

QStringList TIniFile::Keys(const QString& section) const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(U8(section).constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& e : names)
        out << QString::fromUtf8(e.pItem);
    return out;
}

QByteArray TIniFile::ToBytes() const {
    std::string out;
    d->ini.Save(out, false);
    const QString text = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
    switch (encoding_) {
    case Encoding::Utf16LE: {
        QStringEncoder enc(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
    }
    case Encoding::Utf16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF", 2) + QByteArray(enc(text));
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool TIniFile::Save(const QString& path, QString* error) const {
    QSaveFile f(path);
    const QByteArray bytes = ToBytes();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace clivora
