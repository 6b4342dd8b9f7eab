#pragma once
// Brings a user's working copy of the profile catalogue up to a newer shipped one (an upgraded
// package), keeping what the user made of it. Plain functions on files; nothing is owned.
#include <QString>

namespace clivora {

enum class TCatalogueUpgrade {
    Unchanged, // the shipped catalogue is the one the copy was made from
    Replaced,  // the copy was never changed: it is now the shipped one
    Merged,    // the shipped one with the user's own profiles and edits
    Failed     // the copy could not be written: it stays as it was (error says why)
};

// base keeps the bytes of the shipped catalogue the copy was last made from. When the shipped
// one differs, the result is the shipped catalogue (its categories, order and new profiles) with
// every profile the user added and every value the user changed (the settings editor, the
// user-defined category) taken from the copy, and a user-defined profile the user deleted left
// out. Without a base (a copy made before bases were kept) every profile of the copy counts as
// the user's. The copy is replaced atomically; base is written once the copy is.
TCatalogueUpgrade UpgradeCatalogueCopy(const QString& shipped, const QString& copy, const QString& base,
                                       QString* error = nullptr);

} // namespace clivora
