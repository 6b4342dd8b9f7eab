/*
 * Copies the edit window's values from one settings object into every task of the tree and renames
 * each task's output to fit its own profile. CopyEditValues is a field-by-field copy.
 * EditApplyToAll takes a snapshot of the source, walks every node and copies into each eligible
 * task's TOutFileSet. It then recomputes that task's extension and size estimate from the task's
 * own profile string, gives it a fresh unique output name, and sends one change notice for the
 * whole tree at the end.
 */
#include "editing/ApplyToAll.h"

#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"
#include "tasks/TaskTree.h"

namespace clivora {
namespace {

// a is the source and s the target; any field not assigned here keeps the target's own value: the
// trim range, the subtitle values, the set-PTS check and text, ProfileStr and the file names.
void CopyEditValues(const TOutFileSet& a, TOutFileSet& s) {
    s.grpNormItemIndex = a.grpNormItemIndex;
    s.grpAspectRatioItemIndex = a.grpAspectRatioItemIndex;
    s.chkAudioVolumeChecked = a.chkAudioVolumeChecked;
    s.edtAudioVolumeText = a.edtAudioVolumeText;
    s.chkCropChecked = a.chkCropChecked;
    s.chkCropAddBarChecked = a.chkCropAddBarChecked;
    s.edtCropTopText = a.edtCropTopText;
    s.edtCropBottomText = a.edtCropBottomText;
    s.edtCropLeftText = a.edtCropLeftText;
    s.edtCropRightText = a.edtCropRightText;
    s.chkPadChecked = a.chkPadChecked;
    s.edtPadTopText = a.edtPadTopText;
    s.edtPadBottomText = a.edtPadBottomText;
    s.edtPadLeftText = a.edtPadLeftText;
    s.edtPadRightText = a.edtPadRightText;
    s.chkVertFlipChecked = a.chkVertFlipChecked;
    s.chkHoriFlipChecked = a.chkHoriFlipChecked;
    s.chkNegateChecked = a.chkNegateChecked;
    s.RotateDegree = a.RotateDegree;
    s.chkScaleChecked = a.chkScaleChecked;
    s.chkRotateChecked = a.chkRotateChecked;
    s.edtScaleText = a.edtScaleText;
    s.edtRotateText = a.edtRotateText;
    s.trbBrightnessPosition = a.trbBrightnessPosition;
    s.trbHuePosition = a.trbHuePosition;
    s.trbSaturationPosition = a.trbSaturationPosition;
    s.AudioFilterChennls = a.AudioFilterChennls;
    s.chkAddImageChecked = a.chkAddImageChecked;
    s.edtImageFileText = a.edtImageFileText;
    s.edtAlphaBlendValue = a.edtAlphaBlendValue;
    s.sEdAddImageLeftValue = a.sEdAddImageLeftValue;
    s.sEdAddImageTopValue = a.sEdAddImageTopValue;
    s.btnTransparentColorColorValue = a.btnTransparentColorColorValue;
    // The picture goes with its file's name, the overlay on or off: a task that names one
    // picture and draws another would convert what its settings do not show.
    s.AddBitmap = a.AddBitmap;
    s.TextFontDalog = a.TextFontDalog;
    s.chkAddTextChecked = a.chkAddTextChecked;
    s.edtAddTextText = a.edtAddTextText;
    s.sEdAddTextLeftValue = a.sEdAddTextLeftValue;
    s.sEdAddTextTopValue = a.sEdAddTextTopValue;
    s.AddTextStartTimeValue = a.AddTextStartTimeValue;
    s.AddTextEndTimeValue = a.AddTextEndTimeValue;
    s.AddImgStartTimeValue = a.AddImgStartTimeValue;
    s.AddImgEndTimeValue = a.AddImgEndTimeValue;
    s.chkCopyTimestampChecked = a.chkCopyTimestampChecked;
    s.chkConvertToRGB32 = a.chkConvertToRGB32;
    s.chbUseExternaDecoderChecked = a.chbUseExternaDecoderChecked;
    s.AutoPadBlackBarOrCropLeftRight = a.AutoPadBlackBarOrCropLeftRight;
    s.EnabledCBR = a.EnabledCBR;
    s.MyExtOptions = a.MyExtOptions;
}

} // namespace

void EditApplyToAll(TTaskTree& tree, const TOutFileSet& edited) {
    // The values are taken once: edited may be one of the settings objects written below.
    const TOutFileSet values = edited;
    const QString out = tree.State().OutPath;
    // Every node at every level is visited; group nodes, merge members and nodes without a
    // settings object are left untouched, so they keep their own edit values and output names.
    tree.ForEachNode([&](TTaskNode* node) {
        TMyRec& r = node->Rec;
        if (r.ImageIndex == nkGroup || r.Merged || !r.OutFileSet) return;
        TOutFileSet& S = *r.OutFileSet;
        CopyEditValues(values, S);
        // The base name is read while the record still holds its old extension, so only the
        // extension part of the name changes.
        const QString base = TTaskTree::OutputBaseName(r); // before the extension changes
        // The extension and size come from the target's own ProfileStr, which CopyEditValues never
        // touches, so each task keeps its own output format.
        r.FileExt = GetProfileFileExt(S.ProfileStr);
        // The size estimate combines the profile's video bit rate with this task's own input
        // length, so tasks of different lengths get different estimates.
        r.OutputSize = SizeEstimateText(GetVedioBitRate(S.ProfileStr), r.InputLength);
        r.OutputFileName.clear(); // its own old name does not count as taken
        // The candidate name is the output folder text joined directly to the base name and the
        // new extension; node is passed along with it to MakeUniqueOutputName.
        r.OutputFileName = tree.MakeUniqueOutputName(out + base + r.FileExt, node);
        // The settings object gets the same name as the record, so the two never disagree about
        // where the task writes.
        S.OutputFileName = r.OutputFileName;
    });
    // One notice after the walk instead of one per node.
    tree.AllNodesChanged();
}

} // namespace clivora
