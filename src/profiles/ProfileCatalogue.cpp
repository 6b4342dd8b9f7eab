/*
 * Loads the profile catalogue into a category list, a flat list of loaded profiles and a table of
 * profile strings, and writes single profile values back to the file. Load reads the file once,
 * counts damaged lines, decodes each profile value and skips what fails. A category keeps a table
 * column only when at least one of its profiles loaded, so column index and category index stay
 * equal. A category's Title holds its loaded profile count plus one; ProfileCount and ProfilesOf
 * read the count back from it. The write methods reload the file at the path given to the last
 * Load, change one key and save it.
 */
#include "profiles/ProfileCatalogue.h"

#include "common/IniFile.h"
#include "i18n/Language.h"
#include "profiles/ProfileStr.h"

#include <QFile>
#include <QFileInfo>

namespace clivora {

// Negative or out-of-range cells give an empty string. Columns can differ in length, so the row
// bound is checked against the column asked for.
QString TProfileTable::At(int col, int row) const {
    if (col < 0 || row < 0 || col >= Columns() || row >= static_cast<int>(cells_[col].size()))
        return {};
    return cells_[col][row];
}

// Grows the table on demand: writing column 3, row 5 of an empty table makes four columns and
// gives column 3 six rows, while the other columns stay empty. Negative indices are ignored.
void TProfileTable::Set(int col, int row, const QString& value) {
    if (col < 0 || row < 0)
        return;
    if (col >= Columns())
        cells_.resize(col + 1);
    auto& column = cells_[col];
    if (row >= static_cast<int>(column.size()))
        column.resize(row + 1);
    column[row] = value;
}

bool TProfileCatalogue::Load(const QString& path) {
    // All loaded state is reset before reading, so a failed load leaves an empty catalogue rather
    // than the previous one's data.
    path_ = path;
    Categories.clear();
    LoadedProfiles.clear();
    sgProfile.Clear();
    problems_.clear();
    lastError_.clear();
    // Read once, within a catalogue's limit, for the profiles and for the count of damaged lines.
    const TReadFile file = ReadWholeFile(path, TFileKind::Catalogue);
    if (!file.Ok()) {
        lastError_ = file.Problem == TFileProblem::Missing
                         ? QStringLiteral("The profile catalogue %1 is missing").arg(path)
                         : QStringLiteral("Cannot read the profile catalogue %1: %2").arg(path, file.Reason);
        return false;
    }
    TIniFile ini;
    ini.LoadBytes(file.Bytes);
    // Lines that are neither a section, a key with its value nor blank: a garbled or cut file.
    // Each costs the profile it held; they are counted so the user hears of them.
    {
        const QByteArray& bytes = file.Bytes;
        // The text is decoded a second time only to count lines. Bytes starting with FF FE are
        // read as UTF-16 code units from after those two bytes; anything else is read as UTF-8.
        const QString text = bytes.startsWith("\xFF\xFE")
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                      (bytes.size() - 2) / 2)
                                 : QString::fromUtf8(bytes);
        int number = 0;
        for (const QStringView line : QStringView(text).split(u'\n')) {
            ++number;
            // Trimming also drops a trailing carriage return, so CRLF files are judged the same
            // way as LF files; numbering starts at 1.
            const QStringView t = line.trimmed();
            if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.contains(u'=') ||
                (t.startsWith(u'[') && t.endsWith(u']')))
                continue;
            problems_ << QStringLiteral("Line %1 is damaged and was skipped").arg(number);
        }
    }
    // c is the column of the last listed category. It starts at -1, advances only when a category
    // is pushed and is pulled back when that category loses all its profiles.
    int c = -1;
    for (const QString& section : ini.Sections()) {
        const QStringList keys = ini.Keys(section);
        if (keys.size() < 2)
            continue; // a category without profiles is not listed and takes no column
        // The picture is read from the key named "ii", while the loop below passes over the first
        // key by position; a missing "ii" gives picture 0.
        const int image = static_cast<int>(ini.ReadInt(section, QStringLiteral("ii"), 0));
        ++c;
        // The title starts as the raw key count (profiles plus the picture key) and is corrected
        // after the loop.
        Categories.push_back({section, QString::number(keys.size()), image});
        int row = 0;
        // A profile needs both a value that decodes and an integer picture index inside that
        // value; failing either skips only that key.
        for (int j = 1; j < keys.size(); ++j) {
            const QString raw = ini.ReadString(section, keys[j], QString());
            const std::optional<QString> value = DecodeProfileValue(raw);
            const std::optional<int> picture = value ? ProfileValueImageIndex(*value) : std::nullopt;
            if (!value || !picture) {
                problems_ << QStringLiteral("Profile \"%1\" of \"%2\" does not decode and was skipped")
                                 .arg(keys[j], section);
                continue;
            }
            // row advances only for loaded profiles, so a skipped one leaves no gap in the column
            // and the rows stay dense.
            sgProfile.Set(c, row++, MakeProfileString(section, keys[j], *value));
            LoadedProfiles.push_back({keys[j], keys[j], *picture});
        }
        // The title carries the count of profiles that really loaded.
        Categories.back().Title = QString::number(row + 1);
        if (row == 0) {
            Categories.pop_back();
            --c;
        }
    }
    if (Categories.empty()) {
        // Nothing usable is no catalogue at all.
        lastError_ = QStringLiteral("The profile catalogue %1 is empty or damaged").arg(path);
        return false;
    }
    return true;
}

// The count covers every entry in problems_, damaged lines and undecodable values together.
QString TProfileCatalogue::SkippedText() const {
    if (problems_.isEmpty())
        return {};
    return QStringLiteral("The profile catalogue %1 is damaged: %2 profile(s) could not be read and were skipped.")
        .arg(path_)
        .arg(problems_.size());
}

int TProfileCatalogue::ProfileCount(int category) const {
    if (category < 0 || category >= static_cast<int>(Categories.size()))
        return 0;
    // Title "4" gives 3 profiles; a title that is not a number gives toInt 0, clamped to 0 rather
    // than -1.
    return std::max(0, Categories[category].Title.toInt() - 1);
}

// Built from the table rather than LoadedProfiles, so cells changed since loading show here.
std::vector<TProfileListItem> TProfileCatalogue::ProfilesOf(int category) const {
    std::vector<TProfileListItem> items;
    const int n = ProfileCount(category);
    for (int a = 0; a < n; ++a) {
        // The table holds Category||Key||value; section 2 onwards is the profile value whose
        // picture index is read below, and 0 is used when it does not parse.
        const QString str = sgProfile.At(category, a);
        const QString value = str.section(QStringLiteral("||"), 2);
        const QString name = ProfileName(str);
        items.push_back({name, name, ProfileValueImageIndex(value).value_or(0)});
    }
    return items;
}

// The section name follows the current language, so after a language change a different section is
// looked up.
QString TProfileCatalogue::UserDefinedName() { return Tr(LK::Main_Userdefined); }

int TProfileCatalogue::UserCategoryIndex() const {
    for (size_t i = 0; i < Categories.size(); ++i)
        if (Categories[i].Caption.compare(UserDefinedName(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Reads the file afresh instead of the loaded state, so it also sees keys written since Load and
// keys whose values did not decode.
QStringList TProfileCatalogue::UserKeys() const {
    TIniFile ini;
    ini.Load(path_, TFileKind::Catalogue);
    QStringList keys = ini.Keys(UserDefinedName());
    // The first key is dropped by position, as in Load, since it holds the picture.
    if (!keys.isEmpty())
        keys.removeFirst();
    return keys;
}

bool TProfileCatalogue::WriteUserProfile(const QString& title, const QString& value, const QString& oldTitle) {
    TIniFile ini;
    if (!ini.Load(path_, TFileKind::Catalogue)) {
        lastError_ = QStringLiteral("Cannot read the profile catalogue %1: %2").arg(path_, ini.LoadError());
        return false;
    }
    const QString section = UserDefinedName();
    // The section's first key is its picture, never a profile: a section new to the file (the
    // user category under another language's name) gets one first.
    if (ini.Keys(section).isEmpty())
        ini.Write(section, QStringLiteral("ii"), QStringLiteral("0"));
    // The old key is deleted and the new one written before a single Save, which is what keeps a
    // rename from being half done in the file.
    if (!oldTitle.isEmpty())
        ini.DeleteKey(section, oldTitle);
    // Stored scrambled with the program's fixed key, the form Load decodes.
    ini.Write(section, title, EncodeProfileValue(value));
    return ini.Save(path_, &lastError_);
}

bool TProfileCatalogue::WriteProfileValue(const QString& section, const QString& key, const QString& value) {
    TIniFile ini;
    if (!ini.Load(path_, TFileKind::Catalogue)) {
        lastError_ = QStringLiteral("Cannot read the profile catalogue %1: %2").arg(path_, ini.LoadError());
        return false;
    }
    ini.Write(section, key, EncodeProfileValue(value));
    return ini.Save(path_, &lastError_);
}

bool TProfileCatalogue::DeleteUserProfile(const QString& title) {
    TIniFile ini;
    if (!ini.Load(path_, TFileKind::Catalogue)) {
        lastError_ = QStringLiteral("Cannot read the profile catalogue %1: %2").arg(path_, ini.LoadError());
        return false;
    }
    // Only the user-defined section of the current language is touched.
    ini.DeleteKey(UserDefinedName(), title);
    return ini.Save(path_, &lastError_);
}

} // namespace clivora
