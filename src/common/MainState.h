#pragma once
// Values the description keeps "on the main window": in-memory preferences, counters and batch
// state. The main window owns one instance and hands it to the logic that reads it.
#include <QString>
#include <cstdint>

namespace clivora {

struct TMainState {
    // Preferences (loaded once at start-up, written one key at a time).
    uint8_t ThreadCount = 1;
    uint8_t ThreadPriority = 3;
    uint8_t AfterConversionDoneMode = 1;
    uint8_t ImageFormats = 0;
    bool ShowRTPreview = true;
    bool AutoCheckNewVer = true;
    bool SAW7 = false;
    bool AutoOpt = false;
    bool AutoLoadSubtitle = true;
    bool MultiThreadingEncoding = true;
    QString SnapshotFolder;  // always ends with '/'
    QString OutPath;         // the text of edOutPath; always ends with '/'
    int profile1 = 0;
    int profile2 = 0;
    // The captions of that category and profile: the choice is found again by them when a newer
    // catalogue has moved it (empty in preferences of older versions).
    QString profile1Name;
    QString profile2Name;
    QString LastOpenPath;
    int OpenDialogWidth = 0;
    int OpenDialogHeight = 0;
    QString LastOpenDir;
    int OpenDialogListViewStyle = 3;
    int OpenDialogFilterIndex = 2;
    int SubTitleFontSize = 26;
    uint8_t SubtitleEncoding = 100;
    int SubTitleMarginV = 20;
    uint32_t SubTitleColorValue = 16777215;
    uint32_t SubTitleOutlineColorValue = 0;

    // System facts.
    uint8_t CPUThreadsCount = 1;

    // Task list counters (only grow while the program runs).
    int ListID = 0;
    int NodeID = 0;
    int MergeCount = 0;
    int AVSFileCount = 0; // script names: -1 at each batch; a name still taken is passed over
    int SRTFileCount = 0; // subtitle copies and their style files

    // Scripts: the frame cache budget (MB) of this batch, and whether subtitles inside
    // Matroska sources are hidden (then such a source needs no script for them).
    int AVSMemoryMax = 64;
    bool DisableMKVInterSub = false;

    // Batch and UI state.
    bool Converting = false;
    bool PreviewOpenning = false;
    bool CanMerge = false;
    bool EnableThreadMode = true;
};

} // namespace clivora
