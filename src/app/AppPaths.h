#pragma once
// Program-wide folders, fixed once at start-up.
#include <QString>

namespace clivora {

struct TAppPaths {
    QString ProgramFolder;   // folder of the executable, trailing '/'; holds Languages/ and QZVCP.qzv
    QString DataFolder;      // where writable files go: the program folder, or the user's data folder
    QString TempFolder;      // scripts, subtitle copies, style files, running log; trailing '/'
    QString PreferencesFile; // DataFolder + "Options.qzs"
    QString LanguageFile;    // ProgramFolder + "Languages/En.lang"
    QString LogExportFile;   // DataFolder + "Converter.Log"
    // Set when DataFolder cannot be written (a read-only install and no writable home): the
    // program still reads, but saves nothing there.
    QString Unwritable;
};

bool IsPureAscii(const QString& s);

// The temporary folder: base + "Temp/" when base is pure ASCII, else a per-user folder inside
// the system's temporary folder, else a per-user folder under /tmp. Not created here.
QString ChooseTempFolder(const QString& base, const QString& systemTemp);

// Creates folder with owner-only rights, or accepts an existing one only when it is a real
// folder (not a link) owned by this user. False when neither holds.
bool MakePrivateFolder(const QString& folder);

// True when a file can be created in folder (tried, not guessed from permission bits).
bool IsFolderWritable(const QString& folder);

// The file a package or `cmake --install` puts in the program folder it installs. Its writable
// files then go to the user's data folder even when the folder could be written (root, or an
// install under a user's own prefix): a shared copy is never written into.
inline constexpr char kInstalledMarker[] = "installed";
bool IsInstalledProgramFolder(const QString& folder);

// Fills the paths for a program folder. An installed copy (folder not writable, or marked as
// installed) keeps its writable files in userDataFolder instead. Creates the data and temporary
// folders; a temporary folder that is not privately ours is replaced by a fresh one in systemTemp.
TAppPaths ResolveAppPaths(const QString& programFolder, const QString& userDataFolder, const QString& systemTemp);

// The catalogue the program reads and writes: the shipped one, or for an installed copy a
// writable copy of it in the data folder (made on first use; the shipped one, read only, when
// that copy cannot be made).
QString CataloguePath(const TAppPaths& paths);

} // namespace clivora
