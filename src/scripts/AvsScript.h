#pragma once
// The frame-server scripts a task is converted or previewed through: the single-source script
// (down-mix, crop, bars, burnt-in subtitle, cut), the merge script that resizes, resamples and
// splices several files, and the trim-merge script that splices clips of one file; when a task
// needs one, and the memory budget they share. Each writer assembles its lines in a slot's text
// buffer (a QStringList) and saves it under a fresh "~temp<n>.avs" name in the temporary folder.
// UI thread (or the thread that owns the buffer and the records); no window involved.
#include "common/MainState.h"
#include "profiles/TOutFileSet.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace clivora {

struct TMyRec;
struct TTaskNode;

// Where the writers look and write. Folders end in '/'.
struct TScriptEnv {
    QString ProgramFolder; // holds Plugins/ with the frame server's library script
    QString TempFolder;    // scripts, subtitle copies, style files, index files
    TMainState* State = nullptr; // AVSMemoryMax, AVSFileCount, SRTFileCount, DisableMKVInterSub
    // When given, each subtitle copy a script reads is noted with the user's file it copies.
    QHash<QString, QString>* SubtitleOriginals = nullptr;
};

// Predicts, for the memory budget only, whether a checked task is converted through a script.
bool IsAVSFile(const TMyRec& Data, const TMainState& state);

// The budget (MB) for scripts: half the available memory shared by the tasks that go through
// scripts, a multiple of 4 from 16 to 64.
int ScriptMemoryBudget(int64_t availableMB, int scriptTasks);

// The preparation's decision: does the task (a file task or a clip) read its source through a
// single-source script?
bool TaskNeedsScript(const TMyRec& rec, const TMainState& state);

// Writes the conversion script of rec's settings into memo and saves it; returns its path.
// Updates the settings fields the option builders read (toAVSFile, the cut, the automatic
// pad and crop state, the display ratio), so nothing is done twice. Throws std::runtime_error
// with a message when a crop text is not a number or the file cannot be written.
QString AddSubTitle_AVSfile(TMyRec& rec, QStringList& memo, const TScriptEnv& env);

// The merge script of a merge node (members resized, resampled and spliced); the merge
// settings' FileName becomes its path, which is returned. Throws like AddSubTitle_AVSfile.
QString GetMergeAVSFile(TTaskNode& merge, QStringList& memo, const TScriptEnv& env);
// Appends member n (from 1) to the merge script; member 1 first writes the header.
void AddMergeAVSfile(int n, const TMyRec& member, QStringList& memo, TMyRec& mergeRec, const TScriptEnv& env);

// The trim-merge script of a checked trim group: its clips cut from the source and spliced.
// The group's settings' FileName becomes its path, which is returned.
QString GetTrimMergeAVSFile(TTaskNode& group, QStringList& memo, const TScriptEnv& env);
// The header and source part of the trim-merge script (n is always 1).
void AddTrimMergeAVSfile(int n, TMyRec& groupRec, QStringList& memo, const TScriptEnv& env);

// What the edit window's controls say when its preview asks for a script.
struct TPreviewControls {
    bool ExternalDecoder = false;     // the window's "External decoder" switch
    int AutoPadItem = 0;              // the automatic pad/crop combo's item
    bool SubtitleGroupChecked = false;
    QString SubtitleFileText;         // the subtitle file box
    bool CropGroupChecked = false;
};

// The preview's source: a preview script written from the settings and the controls when one is
// needed (its path is returned), otherwise S.FileName. memo is the window's own buffer.
QString GetAVSFileName(TOutFileSet& S, const TPreviewControls& controls, QStringList& memo, const TScriptEnv& env);

// The line every script ends with: a script that fails shows this message instead.
extern const char* const kScriptCatchLine;

} // namespace clivora
