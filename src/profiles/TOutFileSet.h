#pragma once
// The per-task settings object. Every task node, merge member and clip owns its own copy.
// This holds the fields the task list reads today; the profile and editing fields join it as
// those parts of the program arrive.
#include <QString>
#include <cstdint>

namespace clivora {

class TOutFileSet {
public:
    // Paths and profile
    QString FileName;       // source the task reads
    QString toAVSFileName;  // script the task converts through, empty otherwise
    QString OutputFileName; // kept equal to TMyRec::OutputFileName
    int cbxProfile1ItemIndex = -1;
    int cbxProfile2ItemIndex = -1;

    // Trim (microseconds)
    int64_t trcPreviewSelStart = 0;
    int64_t trcPreviewSelEnd = 0;
    int64_t StartPositionFrames = 0;
    bool chkCutClipChecked = false;

    // Subtitle
    bool SubtitleEnabled = false;
    QString SubtitleFile;

    // Automatic pad or crop when the frame shape changes: 0 nothing, 1 pad top/bottom, 2 crop sides.
    bool hasAutoPadBlackBar = false;
    uint8_t AutoPadBlackBarOrCropLeftRight = 0;

    // Kind of node the object was made for: 4 file, 3 merge task (1, 2 reserved); 0 when new.
    uint8_t IFP_FileIndex = 0;
};

} // namespace clivora
