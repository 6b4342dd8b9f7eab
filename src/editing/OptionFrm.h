#pragma once
// The edit window: one task's editing values on nine pages (trim, text and image overlays,
// picture filters, audio, crop, subtitle, norm, others) below a preview of its source. It loads a
// task's settings into its controls (InitOptions) and stores them back on Finish (SaveOptions);
// "Save as default" and "Apply to All" pass the values on. Created once by the main window and
// reused; it edits the settings object it was given in place and owns nothing of the task.
// It owns the preview's player (FFPlayer1), which plays the source (or its preview script) with
// the window's picture settings. UI thread, except the three player hooks, which run on the
// player's threads and share the window's state with it only through FLock and atomics, and the
// reading, script writing and opening of the source for the preview, which run on a worker with
// copies of what they need (PreviewOpening.h).
#include "editing/CropGeometry.h"
#include "engine/Decoder.h"
#include "engine/Player.h"
#include "profiles/TOutFileSet.h"
#include "scripts/AvsScript.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace clivora {

class TTaskTree;
class TTimeEdit;
struct TPreviewOpening;
class TColorButton;
class TRadioGroup;
class TTrimTrack;
class TPlayerView;
class TWaitSpinner;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    // tree: the task list "Apply to All" works on; preferencesFile: where "Save as default" writes.
    TfrmOption(TTaskTree& tree, QString preferencesFile, QWidget* parent = nullptr);
    ~TfrmOption() override;

    // --- Transfer ---
    // Remembers S (edited in place until the window is used again) and loads every control from it.
    void InitOptions(TOutFileSet& S);
    // Stores every control back into the remembered settings.
    void SaveOptions();

    // --- Buttons ---
    void btnOkClick();      // refuses a clip list that cannot be cut and stays open
    void btnCancelClick();  // nothing reaches the task
    void reject() override; // Cancel, Escape or the close box: the task's values as they were
    void btnSaveAsDefaultClick();
    void btnApplyToAllsClick();
    void btnReSetClick();

    // --- Trim page ---
    void btnAddClipClick();
    void btnModifyClipClick();
    void btnDeleteClipClick();
    void lbClipListItemClick(QTreeWidgetItem* item);
    void edtStartTimeExit();
    void edtEndTimeExit();
    void edtStartTimeChange(); // either box's text changed
    void btnStartTimeClick();
    void btnEndTimeClick();
    void ClearFrameView();
    // A marker or the thumb dragged to x (track coordinates); obj says which.
    void DragTrimAction(int x);
    // The captions of the clip list, in order.
    QStringList ClipTexts() const;
    // Appends a clip item (title "Clip n") with the given caption.
    void AddClipItem(const QString& caption);

    // --- Preview area ---
    // Shows position p: time label, and (unless the user holds the track or a marker) the track
    // and its thumb.
    void ShowPosition(int64_t p);
    // Seeks the preview to t and shows that position.
    void SeekPreview(int64_t t);
    // Seeks as the track does: the time of a track value.
    void SeekToTrackValue(int value);

    // --- Preview player ---
    void btnPlayClick(); // play, pause or resume
    void btnStopClick();
    // Plays again from the current position with the current settings (a new filter text or
    // script); nothing while the window is hidden. The source is opened on a worker: the cover
    // shows meanwhile.
    void RePlay();
    // A setting the running preview takes as it is (flip, aspect ratio): the picture on screen
    // is made again with it, playing or paused.
    void RefreshPreview();
    // After an edit the hooks or the filter show: a paused preview shows it at once (a playing
    // one shows it with its next picture). Changes made together are shown together.
    void RefreshPausedPicture();
    // Ready: the preview area and the bottom buttons usable, the buffering cover gone.
    void SetPreviewReady(bool ready);
    bool PreviewReady() const { return previewReady_; }
    void TimerPlayTimer(); // the automatic play shortly after the window shows
    // The play button's picture: 0 "play", 1 "pause".
    int PlayImage() const { return playImage_; }
    // The audio stream chosen for the task in the main window (its player's Tag; -1 the first):
    // the preview plays that one.
    void SetMainAudioStream(int streamIndex) { mainAudioStream_ = streamIndex; }
    // Where preview scripts are written and where the frame server's plug-ins lie; without a
    // temporary folder the preview plays the source itself.
    void SetScriptFolders(const QString& programFolder, const QString& tempFolder);
    // The player's events and hooks.
    void FFPlayer1FileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                           int& screenHeight);
    void FFPlayer1Position(int64_t pts);
    void FFPlayer1State(engine::TPlayState state);
    void FFPlayer1VideoHook(engine::TBitmap& picture, int64_t pts, bool& update); // display thread
    void FFPlayer1FrameHook(AVFrame* frame, int pixFmt, int width, int height,
                            int64_t pts); // decoding thread
    void FFPlayer1AudioHook(int64_t pts, uint8_t* samples, int bytes, int rate,
                            int channels); // decoding thread

    // Stops the preview; what is still being opened or read for it is dropped.
    void CloseSource();
    // The source is being read or opened for the preview on the worker.
    bool PreviewOpening() const { return opening_ || probing_; }

    // --- Subtitle page ---
    void chkEnableSubtitleChecked(); // after the group's check box changed
    void btnOpenSubtitleFileClick();
    void edtSubtitleFileChange(const QString& text);
    void EdtSubtitleFontSizeChange(int value);
    void EdtSubtitleFontSizeEditExit();
    void edtMarginVChange(int value);
    void edtMarginVEditExit();
    void btnPrimaryColourChangeColor(uint32_t value);
    void btnOutlineColourChangeColor(uint32_t value);
    void cbxEncodingChange(int index);
    void btnSubtitleSaveClick();
    void TimerAddSubtitleTimer();
    // 1 while the main window's Add Subtitle command opens the window: it then shows the subtitle
    // page shortly after it appears, and loading the task does not restart the preview.
    int SubtitleGroupTag = 0;
    QTimer* TimerAddSubtitle = nullptr; // 500 ms, one shot

    // --- Picture, crop and overlay pages (OptionFrmPicture.cpp) ---
    void chkCropClick();
    void edtCropTopChange();     // any of the four crop boxes changed
    void edtCropTopMouseEnter(); // the mouse or the focus entered a crop box
    void chkVertFlipClick();
    void DoUpdateHook(); // horizontal flip, negate and the overlay groups' checks
    void cmbRotateChange(int index);
    void trbBrightnessChange(int position);
    void trbSaturationChange(int position);
    void trbHueChange(int position);
    void grpAspectRatioClick(int index);
    void rgAudioFilterClick(int index);
    void chbUseExternaDecoderClick();
    void cboAutoPadBlackBarOrCropLeftRightChange();
    void sEdAddImageLeftChange();
    void sEdAddTextLeftChange();
    // Reads an overlay picture into the task at once; a file that cannot be decoded is refused
    // with a message and leaves the task's picture as it was. True when it was taken.
    bool LoadOverlayImage(const QString& path);
    // Places the crop frame and the markers over the picture shown now (tags 0 only).
    void LayoutFrameAndMarkers();
    void UpdateOverlayVisibility();
    // The crop values the frame stands for, as the crop boxes take them while it is dragged.
    void CropBoxesFromFrame();
    // Hands the settings the hooks read to them (under FLock) and switches the player's hooks.
    void SyncHooks();

    // The enabling and visibility rules of the pages and buttons.
    void UpdateEnabling();
    void UpdateLanguage();

    // --- Fields ---
    TOutFileSet* FOutFileSet = nullptr;
    QString fFileName;
    QString OpFileName;
    uint8_t EditFileIndex = 0;
    QString AProfileStr;
    QString AExtOptions;
    // Trim state (µs)
    int64_t FDuration = 0;
    int64_t FStartTime = std::numeric_limits<int64_t>::max();
    int64_t FEndTime = engine::kNoTime;
    int64_t StartPositionFrames = 0;
    int64_t FCurrentPTS = 0;
    int64_t FFirstPTS = std::numeric_limits<int64_t>::max();
    QString obj; // "thumb", "start" or "end" while one is dragged
    uint8_t ThumbX = 0, LeftX = 0, RigthX = 0;
    bool PlayingBefore = false;
    bool FTrackChanging = false;
    double percent = 0;
    // The raw volume value (256 = 100 %) kept with edtAudioVolume.
    QString AudioVolumeRaw;
    // The text overlay's font: name, size, colour (0x00BBGGRR) and style bits.
    TFontSpec TextFontDalog;
    // Crop frame and overlay markers (panel pixels of ScreenPreview).
    TEdgeRect VideoR;      // where the picture lies in the panel
    uint8_t iResizing = 0; // the frame's drag code while a button is held
    int Old_X = 0, Old_Y = 0;
    bool MouseCroping = false; // the crop boxes follow the frame (else the frame follows them)
    bool MouseDragImage = false, MouseDragText = false;
    // Guards the frame and the markers against the player's frame hook; the mouse only tries it.
    std::mutex FLock;
    // The preview's picture settings, in the player's units.
    float FBrightness = 0, FSaturation = 1, FHue = 0;
    int Degree = 0;
    bool VerticalFlip = false;
    float AspectRatio = 0;
    // Which of the player's hooks the settings need.
    bool VideoHook = false, FrameHook = false, AudioHook = false;

    // --- Controls ---
    QLabel* lblInputfile = nullptr;
    QLineEdit* edtInputfile = nullptr;
    QWidget* Panel4 = nullptr;
    TPlayerView* ScreenPreview = nullptr; // the player's output; holds the crop frame and markers
    QWidget* PanelBuffering = nullptr;    // black cover over ScreenPreview while not ready
    TWaitSpinner* ImagePW = nullptr;      // its animated wait picture
    QToolButton *btnPlay = nullptr, *btnStop = nullptr;
    QTimer* TimerPlay = nullptr; // 500 ms after the window shows
    TTrimTrack* TrimTrack = nullptr;
    QSlider* trcPreview = nullptr;
    QLabel *Image2 = nullptr, *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr;
    QLabel* lblCurrentPTS = nullptr;
    QLabel* Image1 = nullptr;                                         // the crop frame over the preview
    QLabel *ImageAddImageRect = nullptr, *ImageAddTextRect = nullptr; // overlay markers
    QTabWidget* TntPageControl1 = nullptr;
    QWidget *tabTrim = nullptr, *tabAddText = nullptr, *tabImage = nullptr, *tabFilter = nullptr,
            *TabAudio = nullptr, *tabCropPad = nullptr, *tabSutitle = nullptr, *tabNorm = nullptr,
            *tabOthers = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnSaveAsDefault = nullptr,
                *btnApplyToAlls = nullptr;
    // Trim
    QGroupBox* grpCutClip = nullptr;
    QLabel *lblStartTime = nullptr, *lblEndTime = nullptr;
    TTimeEdit *edtStartTime = nullptr, *edtEndTime = nullptr;
    QPushButton *btnStartTime = nullptr, *btnEndTime = nullptr; // hidden
    QCheckBox* chkCutClip = nullptr;                            // hidden
    QTreeWidget* lbClipList = nullptr;
    QPushButton *btnAddClip = nullptr, *btnModifyClip = nullptr, *btnDeleteClip = nullptr;
    QCheckBox* chbMergeOneFile = nullptr;
    // Add Text
    QGroupBox* chkAddTxt = nullptr;
    QLineEdit* edtDelphiHookTxt = nullptr;
    QPushButton* btnAddTextFont = nullptr;
    QLabel* lblTextFont = nullptr;
    TColorButton* btnTextColor = nullptr;
    QLabel *lblAddTextLeft = nullptr, *lblAddTextTop = nullptr, *lblAddTextTime = nullptr;
    QSpinBox *sEdAddTextLeft = nullptr, *sEdAddTextTop = nullptr;
    TTimeEdit *edtAddTextStartTime = nullptr, *edtAddTextEndTime = nullptr;
    // Add Image
    QGroupBox* chkAddImage = nullptr;
    QLabel* lblImageFile = nullptr;
    QLineEdit* edtImageFile = nullptr;
    QPushButton* btnAddImageBrower = nullptr;
    QLabel *lblAddImageLeft = nullptr, *lblAddImageTop = nullptr, *lblTransparentColor = nullptr,
           *lblAlphaBlendValue = nullptr, *lblAlphaBendDescription = nullptr, *lblAddImgTime = nullptr;
    QSpinBox *sEdAddImageLeft = nullptr, *sEdAddImageTop = nullptr;
    TColorButton* btnTransparentColor = nullptr;
    QSpinBox* edtAlphaBlendValue = nullptr;
    TTimeEdit *edtAddImgStartTime = nullptr, *edtAddImgEndTime = nullptr;
    // Filter
    QGroupBox* grpVideoFilter = nullptr;
    QCheckBox *chkVertFlip = nullptr, *chkHoriFlip = nullptr, *chkNegate = nullptr;
    QLabel* lblRotate = nullptr;
    QComboBox* cmbRotate = nullptr;
    QCheckBox *chkScale = nullptr, *chkRotate = nullptr, *chkSetPTS = nullptr; // hidden
    QLineEdit *edtScale = nullptr, *edtRotate = nullptr, *edtSetPTS = nullptr; // hidden
    QLabel *lblBrightness = nullptr, *lblHue = nullptr, *lblSaturation = nullptr;
    QSlider *trbBrightness = nullptr, *trbHue = nullptr, *trbSaturation = nullptr;
    QLabel *lblBrightnessValue = nullptr, *lblHueValue = nullptr, *lblSaturationValue = nullptr;
    QPushButton* btnReSet = nullptr;
    // Audio
    QGroupBox* grpAudioVolume = nullptr;
    QCheckBox* chkAudioVolume = nullptr;
    QSlider* tbAudioVolume = nullptr;
    QLineEdit* edtAudioVolume = nullptr;
    TRadioGroup* rgAudioFilter = nullptr;
    // Crop
    QGroupBox* chkCrop = nullptr;
    QLabel *lblCropTop = nullptr, *lblCropBottom = nullptr, *lblCropLeft = nullptr, *lblCropRight = nullptr;
    QSpinBox *edtCropTop = nullptr, *edtCropBottom = nullptr, *edtCropLeft = nullptr, *edtCropRight = nullptr;
    QCheckBox* chkCropAddBar = nullptr;
    QGroupBox* grpPad = nullptr; // hidden: its values are only carried with the task
    QCheckBox* chkPad = nullptr;
    QLineEdit *edtPadTop = nullptr, *edtPadBottom = nullptr, *edtPadLeft = nullptr, *edtPadRight = nullptr;
    // Subtitle
    QGroupBox* chkEnableSubtitle = nullptr;
    QLabel *lblSubtitleFile = nullptr, *lblSubtitleFontSize = nullptr, *lblPrimaryColour = nullptr,
           *lblOutlineColour = nullptr, *lblMarginV = nullptr, *lblEncoding = nullptr;
    QLineEdit* edtSubtitleFile = nullptr;
    QPushButton* btnOpenSubtitleFile = nullptr;
    QSpinBox* EdtSubtitleFontSize = nullptr;
    TColorButton *btnPrimaryColour = nullptr, *btnOutlineColour = nullptr;
    QSpinBox* edtMarginV = nullptr;
    QComboBox* cbxEncoding = nullptr;
    QPushButton* btnSubtitleSave = nullptr;
    // Norm
    TRadioGroup *grpNorm = nullptr, *grpAspectRatio = nullptr;
    // Others
    QCheckBox *chkCopyTimestamp = nullptr, *chkConvertToRGB32 = nullptr, *chbUseExternaDecoder = nullptr,
              *chkCBR = nullptr;
    QLabel* lblAutoPadBlackBarOrCropLeftRight = nullptr;
    QComboBox* cboAutoPadBlackBarOrCropLeftRight = nullptr;

signals:
    // A change that the running preview cannot take (a new script or filter text): the preview
    // plays again from where it is (RePlay listens).
    void PreviewRestartRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildUi();
    QWidget* BuildPreview();
    QWidget* BuildTrimPage();
    QWidget* BuildTextPage();
    QWidget* BuildImagePage();
    QWidget* BuildFilterPage();
    QWidget* BuildAudioPage();
    QWidget* BuildCropPage();
    QWidget* BuildSubtitlePage();
    QWidget* BuildNormPage();
    QWidget* BuildOthersPage();
    void ConnectTrim();
    void FormShow();
    void FormHide();
    void UpdateSaveButtons();
    void UpdateFontLabel();
    void ChooseTextFont();
    void ChooseImageFile();
    void BuildFrameAndMarkers();
    void PlaceFrame(const TFrameRect& f);
    TFrameRect FrameRect() const;
    void PlaceMarker(QLabel* marker, int x, int y);
    void UpdateMarkerLooks();
    // Mouse handling of the crop frame, the preview area and the markers; true when it was theirs.
    bool PictureMouseEvent(QObject* watched, QEvent* e);
    void tbAudioVolumeChange(int position);
    void edtAudioVolumeChange(const QString& text);
    void edtAudioVolumeEditExit();
    void OverlayTimeLeft(TTimeEdit* box);
    // The track's geometry.
    int TrackMax() const;
    int64_t TimeOfPixel(int p);
    void PlaceStartMarker();
    void PlaceEndMarker();
    void PlaceBar();
    void SetTrackValue(int value);
    void UpdateModifyEnabled();
    void UpdateMergeEnabled();
    void RenumberClips();
    void BuildPlayer();
    // Play: the source or its preview script opened on the worker, then played from seekTo
    // (when above 0).
    void StartPreview(int64_t seekTo);
    // Hands the worker what the preview needs read, written or opened (the probe when the
    // window shows; the open for Play and restarts), as copies; OpeningDone takes the result.
    void StartOpening(bool probe, bool open, bool restart, int64_t seekTo);
    void OpeningDone(const std::shared_ptr<TPreviewOpening>& job, uint64_t generation, bool restart);
    void ApplyProbe(const TPreviewOpening& job);
    void PreparePlayer();
    // The player's aspect ratio: the chosen one, or the turned picture's shape.
    float PlayerAspectRatio() const;
    void SendPictureCommands();
    // A picture slider's value to the running filter and to the filter text a seek builds.
    void SendPictureSetting(const char* command, float value);
    void SetPlayImage(int image);
    void LayoutAfterOpen();
    void PlaceFrameLocked(const TFrameRect& f); // FLock held
    TPoint OverlayAt(bool image) const;
    void DeletePreviewScripts();
    // Why the clip list cannot be confirmed (a clip that does not read); empty when it can.
    QString ClipListProblem() const;

    TTaskTree& tree_;
    QString preferencesFile_;
    int vw_ = 0, vh_ = 0;        // the source picture's size in pixels
    int layoutTags_ = 0;         // 1 frame, 2 text marker, 4 image marker: laid out for this picture
    bool trackSetting_ = false;  // the track's value is being set by the program
    bool dragging_ = false;      // a marker or the thumb is held
    bool typingVolume_ = false;  // the volume box's text is the user's: the bar does not rewrite it
    // The subtitle page writes to the task at once (the preview reads it there); Cancel puts
    // these back.
    struct TSubtitleFields {
        bool Enabled = false;
        QString File;
        int FontSize = 0, MarginV = 0;
        uint32_t Primary = 0, Outline = 0;
        uint8_t Encoding = 0;
    } subtitleBefore_;
    // The overlay picture is taken into the task when chosen (the preview draws it from there);
    // Cancel puts the task's own back, with the file name it goes with.
    QImage bitmapBefore_;
    QString imageFileBefore_;
    // What Cancel goes back to: the task as loaded, or as "Apply to All" last saved it.
    void KeepValuesForCancel();

    // The preview player's side.
    bool previewReady_ = true;
    int playImage_ = 0;
    int mainAudioStream_ = -1;
    TScriptEnv scriptEnv_;
    QStringList previewScripts_; // written by this window; deleted when it hides
    // The commands sent with a seek may reach the filter the seek replaces: sent again with the
    // next picture.
    bool resendFilter_ = false;
    bool playingBeforeTrack_ = false;
    // Opening on the worker: one job at a time, in order. A result whose generation is no
    // longer the newest (hidden since, or asked again) is dropped.
    QThreadPool opener_;
    uint64_t openGen_ = 0, probeGen_ = 0;
    bool opening_ = false, probing_ = false;
    int64_t openingSeek_ = -1;       // where the open in flight goes once it plays
    QString endTextsAtShow_[3];      // end, text end and image end boxes before the probe came
    QTimer* refreshTimer_ = nullptr; // gathers the edits of one moment into one refresh
    // What the hooks read, guarded by FLock (the hooks copy it; the UI thread writes it).
    struct THookState {
        bool HoriFlip = false, Negate = false;
        bool ImageOn = false, TextOn = false;
        QImage Overlay;
        TPoint ImageAt, TextAt; // picture pixels
        int64_t ImageStart = 0, ImageEnd = 0, TextStart = 0, TextEnd = 0;
        uint32_t Transparent = 0;
        int Alpha = 255;
        QString Text;
        QFont Font;
        QColor TextColor;
        TEdgeRect VideoR;
        TFrameRect Frame;
        bool MouseCroping = false;
    } hook_;
    std::atomic<int> channel_{0};          // the audio hook's channel item
    std::atomic<bool> boxesPosted_{false}; // the frame hook asked for the crop boxes once

public:
    // Declared last: destroyed first, so its threads (and hooks) end before anything they use.
    engine::TFFPlayer FFPlayer1;
};

} // namespace clivora
