#pragma once
// INI files the way the program's profile files behave: case-insensitive section and key names,
// file order kept, blanks around values dropped, enclosing quotes removed, values capped at 2047
// characters. Reads UTF-8 (with or without BOM) and UTF-16 in either byte order, with or without
// BOM; a save keeps the encoding the file had (UTF-16 always with its BOM, so the next read need not
// guess) and replaces the file atomically, so a full disk never leaves half a file behind.
#include "common/BoundedRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace clivora {

class TIniFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };
    static constexpr int kMaxValueLength = 2047;

    TIniFile();
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // A missing or unreadable file, or one refused (no regular file, beyond the limit of its
    // kind), leaves the object empty and returns false, with the reason in LoadError(); never
    // throws.
    bool Load(const QString& path, TFileKind kind = TFileKind::Settings);
    TFileProblem LoadProblem() const { return loadProblem_; }
    const QString& LoadError() const { return loadError_; }
    void LoadBytes(const QByteArray& bytes);

    std::optional<QString> Read(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Whole decimal numbers only; anything else (or a missing key) gives def.
    long long ReadInt(const QString& section, const QString& key, long long def) const;

    void Write(const QString& section, const QString& key, const QString& value);
    bool DeleteKey(const QString& section, const QString& key);
    bool DeleteSection(const QString& section);

    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    Encoding FileEncoding() const { return encoding_; }
    // The loaded bytes were not text in the encoding found (a UTF-16 file cut in the middle of a
    // character, a lone surrogate, NUL characters): what was read is a best effort, and a save
    // would replace the file with that guess.
    bool Damaged() const { return damaged_; }
    void SetFileEncoding(Encoding e) { encoding_ = e; }

    QByteArray ToBytes() const;
    // Writes through a temporary file and renames it over the target.
    bool Save(const QString& path, QString* error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    Encoding encoding_ = Encoding::Utf8;
    bool damaged_ = false;
    TFileProblem loadProblem_ = TFileProblem::None;
    QString loadError_;
};

// Decodes bytes of a text file: UTF-16 with a BOM of either order, UTF-16 without BOM (told by
// its zero bytes: ASCII text in UTF-16 has one in every pair, on the side of its byte order),
// UTF-8 (BOM optional), or Latin-1 when the bytes are not valid UTF-8 (so a legacy 8-bit file
// still reads instead of failing). damaged, when given, says whether the text had to be guessed
// (see TIniFile::Damaged).
QString DecodeTextFile(const QByteArray& bytes, TIniFile::Encoding* encoding = nullptr, bool* damaged = nullptr);

} // namespace clivora
