#pragma once
// The profile catalogue QZVCP.qzv: one section per category, the first key of a section is its
// picture index ("ii"), every further key one profile with a scrambled value. Loaded once into
// the category list and the profile table; the user-defined category is written back at once.
#include <QString>
#include <QStringList>
#include <vector>

namespace clivora {

// An item of the category or profile list: only the caption and the picture are shown. The
// category's title is its profile count plus one.
struct TProfileListItem {
    QString Caption;
    QString Title;
    int ImageIndex = 0;
};

// The hidden profile table: column = category index, row = profile index within it.
class TProfileTable {
public:
    QString At(int col, int row) const;
    void Set(int col, int row, const QString& value);
    int Columns() const { return static_cast<int>(cells_.size()); }
    void Clear() { cells_.clear(); }

private:
    std::vector<std::vector<QString>> cells_;
};

class TProfileCatalogue {
public:
    // Reads the catalogue. False when the file cannot be read or holds no usable profile;
    // LastError() names it. A value that does not decode, or a damaged line, costs only that
    // profile (listed in Problems(); SkippedText() says it for the user).
    bool Load(const QString& path);
    const QString& Path() const { return path_; }
    const QString& LastError() const { return lastError_; }
    const QStringList& Problems() const { return problems_; }
    // "The profile catalogue PATH is damaged: N profile(s) ..."; empty when nothing was skipped.
    QString SkippedText() const;

    std::vector<TProfileListItem> Categories;
    // Every profile of every category, one after another, as the list holds them after loading.
    std::vector<TProfileListItem> LoadedProfiles;
    TProfileTable sgProfile;

    // The profiles of a listed category, built from the table (count from the category's title).
    std::vector<TProfileListItem> ProfilesOf(int category) const;
    int ProfileCount(int category) const;

    // --- The user-defined category (its section name is the language text Main.Userdefined) ---
    static QString UserDefinedName();
    // Index of the user-defined category in the category list, -1 when it is not listed.
    int UserCategoryIndex() const;
    // Keys of the user-defined section in file order, without its first key.
    QStringList UserKeys() const;
    // Writes (scrambled) or replaces the user profile title. With oldTitle, that key goes in the same write,
    // so a rename is never half done. False (LastError() says why) when the file cannot be written.
    bool WriteUserProfile(const QString& title, const QString& value, const QString& oldTitle = {});
    bool DeleteUserProfile(const QString& title);
    // Rewrites the (scrambled) value of profile key in section, whatever the category. False
    // (LastError() says why) when the file cannot be written; the file is then as it was.
    bool WriteProfileValue(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
    QString lastError_;
    QStringList problems_;
};

} // namespace clivora
