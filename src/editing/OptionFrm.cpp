// The edit window: layout, the transfer between a task's settings and the controls, the buttons
// and the enabling rules. The trim page and the preview area are in OptionFrmTrim.cpp, the crop
// frame, the overlay markers and the picture settings in OptionFrmPicture.cpp.
#include "editing/OptionFrm.h"
#include "editing/PictureAdjust.h"
#include "scripts/SubtitleStyleFile.h"

#include "common/TimeText.h"
#include "editing/ApplyToAll.h"
#include "editing/ClipList.h"
#include "editing/ColorButton.h"
#include "editing/EditDefaultsFile.h"
#include "editing/PreviewHooks.h"
#include "editing/RadioGroup.h"
#include "editing/SubtitleFileDialog.h"
#include "editing/TimeEdit.h"
#include "editing/TrimTrack.h"
#include "editing/WaitSpinner.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "preview/PlayerView.h"
#include "tasks/TMyRec.h"
#include "tasks/TaskTree.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace clivora {

namespace {

// Styles of this window only; the program's style sheet draws the rest.
const char* const kWindowStyle = R"(
#PanelBuffering { background: #000000; }
#Panel4 { background: #ffffff; border: 1px solid #dfe4ea; border-radius: 8px; }
#lblCurrentPTS { color: #3b4655; font-family: monospace; font-size: 11px; }
QToolButton#btnPlay, QToolButton#btnStop { padding: 2px; }
QSpinBox { min-height: 24px; }
QTabBar::tab { padding: 6px 11px; }
QTreeWidget#lbClipList { background: #ffffff; border: 1px solid #dfe4ea; border-radius: 6px; }
QGroupBox#chkAddTxt, QGroupBox#chkAddImage, QGroupBox#chkCrop, QGroupBox#chkEnableSubtitle { font-weight: bold; }
#lblAlphaBendDescription, #lblTextFont { color: #5b6675; }
#lblBrightnessValue, #lblHueValue, #lblSaturationValue { color: #3b4655; min-width: 32px; }
#btnAddTextFont { font-family: serif; font-weight: bold; font-size: 12pt; padding: 2px 10px; }
)";

// Each factory gives the widget an object name; that name is what the #selectors in kWindowStyle
// and the program's style sheet match.
QLabel* Label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QCheckBox* Check(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLineEdit* LineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A spin box with its own range; setValue later clamps any value into this range.
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setMinimumWidth(80);
    return s;
}

TTimeEdit* TimeBox(QWidget* parent, const char* name) {
    auto* t = new TTimeEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    return t;
}

// A checkable group that starts unchecked; in Qt an unchecked checkable group also disables its
// child widgets.
QGroupBox* CheckedGroup(QWidget* parent, const char* name) {
    auto* g = new QGroupBox(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setCheckable(true);
    g->setChecked(false);
    return g;
}

QSlider* Slider(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(10);
    return s;
}

QWidget* Page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A form row: label, then widgets, then room.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
    // The stretch at the end keeps the widgets packed to the left when the row is wider than they
    // need.
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    for (QWidget* w : widgets)
        h->addWidget(w);
    if (stretch) h->addStretch(1);
    return h;
}

// Maps QFont flags onto the TFontStyle bits used by the task and the preferences file.
uint8_t StyleOf(const QFont& f) {
    uint8_t s = 0;
    if (f.bold()) s |= fsBold;
    if (f.italic()) s |= fsItalic;
    if (f.underline()) s |= fsUnderline;
    if (f.strikeOut()) s |= fsStrikeOut;
    return s;
}

// Text is trimmed first. Anything that is not a whole number, such as "12a" or "", gives the
// fallback.
int ToIntOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Position 256 is 100 %, rounded to whole percent: 384 gives "150%", 2560 gives "1000%" and 1
// gives "0%".
QString Percent(int position) {
    return QString::asprintf("%.0f%%", position * 100.0 / 256.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and layout

TfrmOption::TfrmOption(TTaskTree& tree, QString preferencesFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), tree_(tree),
      preferencesFile_(std::move(preferencesFile)), FFPlayer1(MakeQtDispatcher(this)) {
    setObjectName(QStringLiteral("TfrmOption"));
    setModal(true);
    // The script environment reads the tree's shared state through this pointer.
    scriptEnv_.State = &tree_.State();
    // The widgets must exist before the player is built, the style sheet applied and the texts
    // filled in by UpdateLanguage.
    BuildUi();
    BuildPlayer();
    setStyleSheet(QString::fromLatin1(kWindowStyle));
    UpdateLanguage();
    // The default caption of the text overlay, and the first page.
    edtDelphiHookTxt->setText(EditDefaults().edtAddTextText);
    TntPageControl1->setCurrentIndex(0);
    // The preview starts without a frame, before any task is loaded.
    ClearFrameView();
    UpdateEnabling();
}

TfrmOption::~TfrmOption() {
    // An opening still running ends first (it posts to this window), then the player's threads,
    // before the controls and settings their hooks and events read.
    opener_.clear();
    opener_.waitForDone();
    // The view lets go of the player before the player's threads are stopped.
    ScreenPreview->Detach();
    FFPlayer1.Stop(true);
}

void TfrmOption::BuildUi() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);

    lblInputfile = Label(this, "lblInputfile");
    edtInputfile = LineEdit(this, "edtInputfile");
    // Read-only with click focus only, so Tab skips the box while its text can still be selected
    // and copied.
    edtInputfile->setReadOnly(true);
    edtInputfile->setFocusPolicy(Qt::ClickFocus);
    auto* top = new QHBoxLayout;
    top->addWidget(lblInputfile);
    top->addWidget(edtInputfile, 1);
    v->addLayout(top);

    v->addWidget(BuildPreview());

    TntPageControl1 = new QTabWidget(this);
    TntPageControl1->setObjectName(QStringLiteral("TntPageControl1"));
    // Tabs start without titles; UpdateLanguage fills them by page through indexOf, so the order
    // here only decides where each page appears.
    TntPageControl1->addTab(tabTrim = BuildTrimPage(), QString());
    TntPageControl1->addTab(tabAddText = BuildTextPage(), QString());
    TntPageControl1->addTab(tabImage = BuildImagePage(), QString());
    TntPageControl1->addTab(tabFilter = BuildFilterPage(), QString());
    TntPageControl1->addTab(TabAudio = BuildAudioPage(), QString());
    TntPageControl1->addTab(tabCropPad = BuildCropPage(), QString());
    TntPageControl1->addTab(tabSutitle = BuildSubtitlePage(), QString());
    TntPageControl1->addTab(tabNorm = BuildNormPage(), QString());
    TntPageControl1->addTab(tabOthers = BuildOthersPage(), QString());
    TntPageControl1->setMinimumHeight(250);
    // Save as default and Apply to All are shown or hidden as the page changes.
    connect(TntPageControl1, &QTabWidget::currentChanged, this, [this] { UpdateSaveButtons(); });
    v->addWidget(TntPageControl1, 1);

    btnSaveAsDefault = Button(this, "btnSaveAsDefault");
    btnApplyToAlls = Button(this, "btnApplyToAlls");
    btnOk = Button(this, "btnOk");
    btnCancel = Button(this, "btnCancel");
    // Enter presses Finish, except in the two subtitle number boxes, whose event filter handles
    // Enter first.
    btnOk->setDefault(true);
    btnOk->setMinimumWidth(96);
    btnCancel->setMinimumWidth(96);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(btnSaveAsDefault);
    bottom->addWidget(btnApplyToAlls);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    v->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, &TfrmOption::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOption::btnCancelClick);
    connect(btnSaveAsDefault, &QPushButton::clicked, this, &TfrmOption::btnSaveAsDefaultClick);
    connect(btnApplyToAlls, &QPushButton::clicked, this, &TfrmOption::btnApplyToAllsClick);

    // These run last, after every page, the preview and the buttons are in place.
    ConnectTrim();
    BuildFrameAndMarkers();
}

QWidget* TfrmOption::BuildPreview() {
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setAttribute(Qt::WA_StyledBackground);
    auto* v = new QVBoxLayout(Panel4);
    v->setContentsMargins(10, 10, 10, 6);
    v->setSpacing(6);
    ScreenPreview = new TPlayerView(Panel4);
    ScreenPreview->setObjectName(QStringLiteral("ScreenPreview"));
    // The preview has a fixed size, so the cover placed from its rect stays aligned; FormShow
    // places the cover again anyway.
    ScreenPreview->setFixedSize(667, 300);
    v->addWidget(ScreenPreview, 0, Qt::AlignHCenter);
    // The buffering cover lies exactly over the preview, above the crop frame and the markers.
    PanelBuffering = new QWidget(ScreenPreview);
    // The cover is a child of the preview, so it moves with it and is stacked above the preview's
    // other children once raised.
    PanelBuffering->setObjectName(QStringLiteral("PanelBuffering"));
    PanelBuffering->setAttribute(Qt::WA_StyledBackground);
    PanelBuffering->setGeometry(ScreenPreview->rect());
    auto* cover = new QVBoxLayout(PanelBuffering);
    ImagePW = new TWaitSpinner(PanelBuffering);
    ImagePW->setObjectName(QStringLiteral("ImagePW"));
    cover->addWidget(ImagePW, 0, Qt::AlignCenter);
    PanelBuffering->hide();

    btnPlay = new QToolButton(Panel4);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnStop = new QToolButton(Panel4);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setIcon(MakeIcon(TIcon::Stop, 16));
    for (QToolButton* b : {btnPlay, btnStop}) {
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(26, 24);
        b->setAutoRaise(true);
        // No focus, so Space and Enter never reach the play and stop buttons by keyboard.
        b->setFocusPolicy(Qt::NoFocus);
    }

    TrimTrack = new TTrimTrack(Panel4);
    // These are plain aliases to the track's own widgets, so code here can use them by the names
    // it uses elsewhere.
    trcPreview = TrimTrack->trcPreview;
    Image2 = TrimTrack->Image2;
    Image3 = TrimTrack->Image3;
    Image4 = TrimTrack->Image4;
    Image5 = TrimTrack->Image5;
    lblCurrentPTS = Label(Panel4, "lblCurrentPTS");
    lblCurrentPTS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(btnPlay, 0, Qt::AlignTop);
    row->addWidget(btnStop, 0, Qt::AlignTop);
    row->addSpacing(4);
    row->addWidget(TrimTrack, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addWidget(lblCurrentPTS, 0, Qt::AlignTop);
    auto* rowBox = new QWidget(Panel4);
    // The row is as wide as the preview, so the right-aligned time label ends under the preview's
    // right edge.
    rowBox->setFixedWidth(ScreenPreview->width());
    rowBox->setLayout(row);
    row->setContentsMargins(0, 2, 0, 0);
    v->addWidget(rowBox, 0, Qt::AlignHCenter);
    return Panel4;
}

QWidget* TfrmOption::BuildTrimPage() {
    QWidget* page = Page("tabTrim");
    auto* outer = new QVBoxLayout(page);
    grpCutClip = new QGroupBox(page);
    grpCutClip->setObjectName(QStringLiteral("grpCutClip"));
    outer->addWidget(grpCutClip);
    auto* h = new QHBoxLayout(grpCutClip);
    h->setSpacing(16);

    auto* left = new QGridLayout;
    left->setHorizontalSpacing(8);
    left->setVerticalSpacing(8);
    lblStartTime = Label(grpCutClip, "lblStartTime");
    lblEndTime = Label(grpCutClip, "lblEndTime");
    edtStartTime = TimeBox(grpCutClip, "edtStartTime");
    edtEndTime = TimeBox(grpCutClip, "edtEndTime");
    btnStartTime = Button(grpCutClip, "btnStartTime");
    btnEndTime = Button(grpCutClip, "btnEndTime");
    // The two buttons and the trim check are never shown; the check's state is still loaded and
    // saved with the task.
    btnStartTime->setVisible(false);
    btnEndTime->setVisible(false);
    chkCutClip = Check(grpCutClip, "chkCutClip");
    chkCutClip->setVisible(false);
    left->addWidget(lblStartTime, 0, 0);
    left->addWidget(edtStartTime, 0, 1);
    left->addWidget(lblEndTime, 1, 0);
    left->addWidget(edtEndTime, 1, 1);
    btnAddClip = Button(grpCutClip, "btnAddClip");
    btnModifyClip = Button(grpCutClip, "btnModifyClip");
    btnDeleteClip = Button(grpCutClip, "btnDeleteClip");
    auto* buttons = Row({btnAddClip, btnModifyClip, btnDeleteClip});
    left->addLayout(buttons, 2, 0, 1, 2);
    left->setRowStretch(3, 1);
    h->addLayout(left);

    auto* right = new QVBoxLayout;
    lbClipList = new QTreeWidget(grpCutClip);
    lbClipList->setObjectName(QStringLiteral("lbClipList"));
    lbClipList->setColumnCount(2);
    lbClipList->setHeaderHidden(true);
    lbClipList->setRootIsDecorated(false);
    lbClipList->setUniformRowHeights(true);
    // Only one clip can be selected at a time, the one the modify and delete buttons act on.
    lbClipList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbClipList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lbClipList->header()->setStretchLastSection(true);
    right->addWidget(lbClipList, 1);
    chbMergeOneFile = Check(grpCutClip, "chbMergeOneFile");
    right->addWidget(chbMergeOneFile);
    h->addLayout(right, 1);
    return page;
}

QWidget* TfrmOption::BuildTextPage() {
    QWidget* page = Page("tabAddText");
    auto* outer = new QVBoxLayout(page);
    chkAddTxt = CheckedGroup(page, "chkAddTxt");
    outer->addWidget(chkAddTxt);
    outer->addStretch(1);
    auto* g = new QVBoxLayout(chkAddTxt);
    g->setSpacing(10);
    edtDelphiHookTxt = LineEdit(chkAddTxt, "edtDelphiHookTxt");
    btnAddTextFont = Button(chkAddTxt, "btnAddTextFont");
    // The button shows a fixed "A"; the style sheet draws it in a bold serif.
    btnAddTextFont->setText(QStringLiteral("A"));
    btnTextColor = new TColorButton(chkAddTxt);
    btnTextColor->setObjectName(QStringLiteral("btnTextColor"));
    lblTextFont = Label(chkAddTxt, "lblTextFont");
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(edtDelphiHookTxt, 1);
    first->addWidget(btnAddTextFont);
    first->addWidget(btnTextColor);
    first->addWidget(lblTextFont);
    g->addLayout(first);
    lblAddTextLeft = Label(chkAddTxt, "lblAddTextLeft");
    lblAddTextTop = Label(chkAddTxt, "lblAddTextTop");
    sEdAddTextLeft = Spin(chkAddTxt, "sEdAddTextLeft", 0, 10000);
    sEdAddTextTop = Spin(chkAddTxt, "sEdAddTextTop", 0, 10000);
    g->addLayout(Row({lblAddTextLeft, sEdAddTextLeft, lblAddTextTop, sEdAddTextTop}));
    lblAddTextTime = Label(chkAddTxt, "lblAddTextTime");
    edtAddTextStartTime = TimeBox(chkAddTxt, "edtAddTextStartTime");
    edtAddTextEndTime = TimeBox(chkAddTxt, "edtAddTextEndTime");
    auto* dash = new QLabel(QStringLiteral("–"), chkAddTxt);
    g->addLayout(Row({lblAddTextTime, edtAddTextStartTime, dash, edtAddTextEndTime}));
    connect(btnAddTextFont, &QPushButton::clicked, this, &TfrmOption::ChooseTextFont);
    // A colour chosen here goes into the font record, and UpdateFontLabel then refreshes the
    // label, the markers and the preview hooks.
    connect(btnTextColor, &TColorButton::ColorChanged, this, [this](uint32_t c) {
        TextFontDalog.Color = c;
        UpdateFontLabel();
    });
    return page;
}

QWidget* TfrmOption::BuildImagePage() {
    QWidget* page = Page("tabImage");
    auto* outer = new QVBoxLayout(page);
    chkAddImage = CheckedGroup(page, "chkAddImage");
    outer->addWidget(chkAddImage);
    outer->addStretch(1);
    auto* g = new QVBoxLayout(chkAddImage);
    g->setSpacing(10);
    lblImageFile = Label(chkAddImage, "lblImageFile");
    edtImageFile = LineEdit(chkAddImage, "edtImageFile");
    // Read-only: a picture is only chosen through the browse button, which loads the picture
    // together with its name.
    edtImageFile->setReadOnly(true);
    btnAddImageBrower = Button(chkAddImage, "btnAddImageBrower");
    btnAddImageBrower->setText(QStringLiteral("..."));
    auto* file = new QHBoxLayout;
    file->setSpacing(8);
    file->addWidget(lblImageFile);
    file->addWidget(edtImageFile, 1);
    file->addWidget(btnAddImageBrower);
    g->addLayout(file);
    lblAddImageLeft = Label(chkAddImage, "lblAddImageLeft");
    lblAddImageTop = Label(chkAddImage, "lblAddImageTop");
    sEdAddImageLeft = Spin(chkAddImage, "sEdAddImageLeft", 0, 10000);
    sEdAddImageTop = Spin(chkAddImage, "sEdAddImageTop", 0, 10000);
    lblTransparentColor = Label(chkAddImage, "lblTransparentColor");
    btnTransparentColor = new TColorButton(chkAddImage);
    btnTransparentColor->setObjectName(QStringLiteral("btnTransparentColor"));
    // The initial transparent colour is white, 0x00FFFFFF.
    btnTransparentColor->SetColorValue(16777215);
    g->addLayout(Row({lblAddImageLeft, sEdAddImageLeft, lblAddImageTop, sEdAddImageTop, lblTransparentColor,
                      btnTransparentColor}));
    lblAlphaBlendValue = Label(chkAddImage, "lblAlphaBlendValue");
    edtAlphaBlendValue = Spin(chkAddImage, "edtAlphaBlendValue", 0, 255);
    lblAlphaBendDescription = Label(chkAddImage, "lblAlphaBendDescription");
    g->addLayout(Row({lblAlphaBlendValue, edtAlphaBlendValue, lblAlphaBendDescription}));
    lblAddImgTime = Label(chkAddImage, "lblAddImgTime");
    edtAddImgStartTime = TimeBox(chkAddImage, "edtAddImgStartTime");
    edtAddImgEndTime = TimeBox(chkAddImage, "edtAddImgEndTime");
    auto* dash = new QLabel(QStringLiteral("–"), chkAddImage);
    g->addLayout(Row({lblAddImgTime, edtAddImgStartTime, dash, edtAddImgEndTime}));
    connect(btnAddImageBrower, &QPushButton::clicked, this, &TfrmOption::ChooseImageFile);
    // All four overlay time boxes are connected here; the text page was built first, so its boxes
    // already exist. Leaving any of them tidies what was typed.
    for (TTimeEdit* box : {edtAddImgStartTime, edtAddImgEndTime, edtAddTextStartTime, edtAddTextEndTime})
        connect(box, &TTimeEdit::Left, this, [this, box] { OverlayTimeLeft(box); });
    return page;
}

QWidget* TfrmOption::BuildFilterPage() {
    QWidget* page = Page("tabFilter");
    auto* outer = new QVBoxLayout(page);
    grpVideoFilter = new QGroupBox(page);
    grpVideoFilter->setObjectName(QStringLiteral("grpVideoFilter"));
    outer->addWidget(grpVideoFilter);
    outer->addStretch(1);
    auto* g = new QGridLayout(grpVideoFilter);
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(8);
    chkVertFlip = Check(grpVideoFilter, "chkVertFlip");
    chkHoriFlip = Check(grpVideoFilter, "chkHoriFlip");
    chkNegate = Check(grpVideoFilter, "chkNegate");
    lblRotate = Label(grpVideoFilter, "lblRotate");
    cmbRotate = new QComboBox(grpVideoFilter);
    cmbRotate->setObjectName(QStringLiteral("cmbRotate"));
    // Item 0 is a fixed label and the other two are filled by UpdateLanguage; the item index is
    // the task's RotateDegree, 0 to 2.
    cmbRotate->addItems({QStringLiteral("0°"), QString(), QString()});
    g->addLayout(Row({chkVertFlip, chkHoriFlip, chkNegate, lblRotate, cmbRotate}), 0, 0, 1, 4);
    // Carried with the task only; they change neither the preview nor the conversion.
    chkScale = Check(grpVideoFilter, "chkScale");
    chkRotate = Check(grpVideoFilter, "chkRotate");
    chkSetPTS = Check(grpVideoFilter, "chkSetPTS");
    edtScale = LineEdit(grpVideoFilter, "edtScale");
    edtRotate = LineEdit(grpVideoFilter, "edtRotate");
    edtSetPTS = LineEdit(grpVideoFilter, "edtSetPTS");
    // These start texts match the built-in edit defaults.
    edtScale->setText(QStringLiteral("320:240"));
    edtRotate->setText(QStringLiteral("90"));
    edtSetPTS->setText(QStringLiteral("0.5*PTS"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkScale, chkRotate, chkSetPTS, edtScale, edtRotate, edtSetPTS})
        w->setVisible(false);
    const std::pair<QCheckBox*, QLineEdit*> pairs[] = {
        {chkScale, edtScale}, {chkRotate, edtRotate}, {chkSetPTS, edtSetPTS}};
    // Each hidden text box is enabled only while its own check is on.
    for (auto [c, e] : pairs) {
        e->setEnabled(false);
        connect(c, &QCheckBox::toggled, e, &QWidget::setEnabled);
    }

    lblBrightness = Label(grpVideoFilter, "lblBrightness");
    lblHue = Label(grpVideoFilter, "lblHue");
    lblSaturation = Label(grpVideoFilter, "lblSaturation");
    // Each slider runs from -100 to 100, and its value label and tooltip follow it.
    trbBrightness = Slider(grpVideoFilter, "trbBrightness", -100, 100);
    trbHue = Slider(grpVideoFilter, "trbHue", -100, 100);
    trbSaturation = Slider(grpVideoFilter, "trbSaturation", -100, 100);
    lblBrightnessValue = Label(grpVideoFilter, "lblBrightnessValue");
    lblHueValue = Label(grpVideoFilter, "lblHueValue");
    lblSaturationValue = Label(grpVideoFilter, "lblSaturationValue");
    const std::tuple<QLabel*, QSlider*, QLabel*> rows[] = {
        {lblBrightness, trbBrightness, lblBrightnessValue},
        {lblHue, trbHue, lblHueValue},
        {lblSaturation, trbSaturation, lblSaturationValue}};
    int r = 1;
    for (auto [label, slider, value] : rows) {
        g->addWidget(label, r, 0);
        g->addWidget(slider, r, 1);
        g->addWidget(value, r, 2);
        // The label shows the slider's value before any change, since the connection below only
        // fires on changes.
        value->setText(QString::number(slider->value()));
        connect(slider, &QSlider::valueChanged, this, [slider, value](int p) {
            slider->setToolTip(QString::number(p));
            value->setText(QString::number(p));
        });
        ++r;
    }
    g->setColumnStretch(1, 1);
    btnReSet = Button(grpVideoFilter, "btnReSet");
    g->addWidget(btnReSet, 3, 3, Qt::AlignRight | Qt::AlignBottom);
    g->setColumnMinimumWidth(3, 110);
    connect(btnReSet, &QPushButton::clicked, this, &TfrmOption::btnReSetClick);
    // Set after the connection, so the saturation label shows 10, the same start value as the
    // reset button and the built-in default.
    trbSaturation->setValue(10);
    return page;
}

QWidget* TfrmOption::BuildAudioPage() {
    QWidget* page = Page("TabAudio");
    auto* outer = new QVBoxLayout(page);
    grpAudioVolume = new QGroupBox(page);
    grpAudioVolume->setObjectName(QStringLiteral("grpAudioVolume"));
    auto* g = new QHBoxLayout(grpAudioVolume);
    g->setSpacing(10);
    chkAudioVolume = Check(grpAudioVolume, "chkAudioVolume");
    // The bar runs from 0 to 2560, which is 0 % to 1000 % at 256 per 100 %; one page step is 100
    // %.
    tbAudioVolume = Slider(grpAudioVolume, "tbAudioVolume", 0, 2560);
    tbAudioVolume->setPageStep(256);
    // Set before the handlers are connected, so this start value writes nothing into
    // AudioVolumeRaw.
    tbAudioVolume->setValue(256);
    edtAudioVolume = LineEdit(grpAudioVolume, "edtAudioVolume");
    edtAudioVolume->setFixedWidth(80);
    edtAudioVolume->setAlignment(Qt::AlignRight);
    g->addWidget(chkAudioVolume);
    g->addWidget(tbAudioVolume, 1);
    g->addWidget(edtAudioVolume);
    outer->addWidget(grpAudioVolume);
    rgAudioFilter = new TRadioGroup(3, 3, page);
    rgAudioFilter->setObjectName(QStringLiteral("rgAudioFilter"));
    outer->addWidget(rgAudioFilter);
    outer->addStretch(1);
    // The bar and the box stay disabled until the volume check is on.
    for (QWidget* w : std::initializer_list<QWidget*>{tbAudioVolume, edtAudioVolume}) {
        w->setEnabled(false);
        connect(chkAudioVolume, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }
    // The bar's changes rewrite the box, the box's changes rewrite the bar, and leaving the box
    // puts the bar's percent back into it.
    connect(tbAudioVolume, &QSlider::valueChanged, this, &TfrmOption::tbAudioVolumeChange);
    connect(edtAudioVolume, &QLineEdit::textChanged, this, &TfrmOption::edtAudioVolumeChange);
    connect(edtAudioVolume, &QLineEdit::editingFinished, this, &TfrmOption::edtAudioVolumeEditExit);
    return page;
}

QWidget* TfrmOption::BuildCropPage() {
    QWidget* page = Page("tabCropPad");
    auto* outer = new QVBoxLayout(page);
    chkCrop = CheckedGroup(page, "chkCrop");
    outer->addWidget(chkCrop);
    auto* g = new QVBoxLayout(chkCrop);
    g->setSpacing(10);
    lblCropTop = Label(chkCrop, "lblCropTop");
    lblCropBottom = Label(chkCrop, "lblCropBottom");
    lblCropLeft = Label(chkCrop, "lblCropLeft");
    lblCropRight = Label(chkCrop, "lblCropRight");
    // The crop values run from 0 to 2000 picture pixels; InitOptions clamps bigger stored values
    // into this range.
    edtCropTop = Spin(chkCrop, "edtCropTop", 0, 2000);
    edtCropBottom = Spin(chkCrop, "edtCropBottom", 0, 2000);
    edtCropLeft = Spin(chkCrop, "edtCropLeft", 0, 2000);
    edtCropRight = Spin(chkCrop, "edtCropRight", 0, 2000);
    g->addLayout(Row({lblCropTop, edtCropTop, lblCropBottom, edtCropBottom, lblCropLeft, edtCropLeft,
                      lblCropRight, edtCropRight}));
    chkCropAddBar = Check(chkCrop, "chkCropAddBar");
    g->addWidget(chkCropAddBar);

    grpPad = new QGroupBox(page);
    grpPad->setObjectName(QStringLiteral("grpPad"));
    auto* p = new QHBoxLayout(grpPad);
    chkPad = Check(grpPad, "chkPad");
    edtPadTop = LineEdit(grpPad, "edtPadTop");
    edtPadBottom = LineEdit(grpPad, "edtPadBottom");
    edtPadLeft = LineEdit(grpPad, "edtPadLeft");
    edtPadRight = LineEdit(grpPad, "edtPadRight");
    p->addWidget(chkPad);
    for (QLineEdit* e : {edtPadTop, edtPadBottom, edtPadLeft, edtPadRight}) {
        p->addWidget(e);
        e->setEnabled(false);
        connect(chkPad, &QCheckBox::toggled, e, &QWidget::setEnabled);
    }
    // The pad group is never shown, but its values are still loaded and saved with the task.
    grpPad->setVisible(false);
    outer->addWidget(grpPad);
    outer->addStretch(1);
    return page;
}

QWidget* TfrmOption::BuildSubtitlePage() {
    QWidget* page = Page("tabSutitle");
    auto* outer = new QVBoxLayout(page);
    chkEnableSubtitle = CheckedGroup(page, "chkEnableSubtitle");
    outer->addWidget(chkEnableSubtitle);
    outer->addStretch(1);
    auto* g = new QGridLayout(chkEnableSubtitle);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(10);
    lblSubtitleFile = Label(chkEnableSubtitle, "lblSubtitleFile");
    edtSubtitleFile = LineEdit(chkEnableSubtitle, "edtSubtitleFile");
    edtSubtitleFile->setReadOnly(true);
    btnOpenSubtitleFile = Button(chkEnableSubtitle, "btnOpenSubtitleFile");
    btnOpenSubtitleFile->setText(QStringLiteral("..."));
    auto* file = new QHBoxLayout;
    file->addWidget(edtSubtitleFile, 1);
    file->addWidget(btnOpenSubtitleFile);
    g->addWidget(lblSubtitleFile, 0, 0);
    g->addLayout(file, 0, 1, 1, 5);
    lblSubtitleFontSize = Label(chkEnableSubtitle, "lblSubtitleFontSize");
    // The font size runs from 8 to 500 and the margin from 1 to 3000; values outside these ranges
    // are clamped when they are set.
    EdtSubtitleFontSize = Spin(chkEnableSubtitle, "EdtSubtitleFontSize", 8, 500);
    lblPrimaryColour = Label(chkEnableSubtitle, "lblPrimaryColour");
    btnPrimaryColour = new TColorButton(chkEnableSubtitle);
    btnPrimaryColour->setObjectName(QStringLiteral("btnPrimaryColour"));
    lblOutlineColour = Label(chkEnableSubtitle, "lblOutlineColour");
    btnOutlineColour = new TColorButton(chkEnableSubtitle);
    btnOutlineColour->setObjectName(QStringLiteral("btnOutlineColour"));
    lblMarginV = Label(chkEnableSubtitle, "lblMarginV");
    edtMarginV = Spin(chkEnableSubtitle, "edtMarginV", 1, 3000);
    lblEncoding = Label(chkEnableSubtitle, "lblEncoding");
    cbxEncoding = new QComboBox(chkEnableSubtitle);
    cbxEncoding->setObjectName(QStringLiteral("cbxEncoding"));
    // The item index is the index into kSubtitleCharsets, which InitOptions and cbxEncodingChange
    // use to turn an item into a code and back.
    for (const TSubtitleCharset& c : kSubtitleCharsets)
        cbxEncoding->addItem(QString::fromLatin1(c.Name));
    cbxEncoding->setCurrentIndex(0);
    g->addWidget(lblSubtitleFontSize, 1, 0);
    g->addWidget(EdtSubtitleFontSize, 1, 1);
    g->addWidget(lblPrimaryColour, 1, 2);
    g->addWidget(btnPrimaryColour, 1, 3);
    g->addWidget(lblOutlineColour, 1, 4);
    g->addWidget(btnOutlineColour, 1, 5, Qt::AlignLeft);
    g->addWidget(lblMarginV, 2, 0);
    g->addWidget(edtMarginV, 2, 1);
    g->addWidget(lblEncoding, 2, 2);
    g->addWidget(cbxEncoding, 2, 3);
    btnSubtitleSave = Button(chkEnableSubtitle, "btnSubtitleSave");
    g->addWidget(btnSubtitleSave, 2, 5, Qt::AlignRight);
    g->setColumnStretch(5, 1);
    connect(chkEnableSubtitle, &QGroupBox::toggled, this, &TfrmOption::chkEnableSubtitleChecked);
    connect(edtSubtitleFile, &QLineEdit::textChanged, this, &TfrmOption::edtSubtitleFileChange);
    connect(btnOpenSubtitleFile, &QPushButton::clicked, this, &TfrmOption::btnOpenSubtitleFileClick);
    connect(EdtSubtitleFontSize, &QSpinBox::valueChanged, this, &TfrmOption::EdtSubtitleFontSizeChange);
    connect(EdtSubtitleFontSize, &QSpinBox::editingFinished, this, &TfrmOption::EdtSubtitleFontSizeEditExit);
    connect(edtMarginV, &QSpinBox::valueChanged, this, &TfrmOption::edtMarginVChange);
    connect(edtMarginV, &QSpinBox::editingFinished, this, &TfrmOption::edtMarginVEditExit);
    connect(btnPrimaryColour, &TColorButton::ColorChanged, this, &TfrmOption::btnPrimaryColourChangeColor);
    connect(btnOutlineColour, &TColorButton::ColorChanged, this, &TfrmOption::btnOutlineColourChangeColor);
    // activated fires only on the user's choice, not on setCurrentIndex, so InitOptions can place
    // the item without writing the code or restarting the preview.
    connect(cbxEncoding, &QComboBox::activated, this, &TfrmOption::cbxEncodingChange);
    connect(btnSubtitleSave, &QPushButton::clicked, this, &TfrmOption::btnSubtitleSaveClick);
    // Enter in the two number boxes moves on (and so runs their leave rule) instead of Finish.
    EdtSubtitleFontSize->installEventFilter(this);
    // Enter in these boxes is filtered, so it neither presses Finish nor skips their leave
    // handlers.
    edtMarginV->installEventFilter(this);
    // A single-shot timer of 500 ms that FormShow starts when SubtitleGroupTag is 1, to switch to
    // the subtitle page a moment after the window shows.
    TimerAddSubtitle = new QTimer(this);
    TimerAddSubtitle->setObjectName(QStringLiteral("TimerAddSubtitle"));
    TimerAddSubtitle->setInterval(500);
    TimerAddSubtitle->setSingleShot(true);
    connect(TimerAddSubtitle, &QTimer::timeout, this, &TfrmOption::TimerAddSubtitleTimer);
    return page;
}

QWidget* TfrmOption::BuildNormPage() {
    QWidget* page = Page("tabNorm");
    auto* outer = new QVBoxLayout(page);
    grpNorm = new TRadioGroup(3, 3, page);
    grpNorm->setObjectName(QStringLiteral("grpNorm"));
    // Item 0's caption comes from UpdateLanguage; the item index is stored as the task's
    // grpNormItemIndex, as is the aspect ratio's below.
    grpNorm->SetItemCaptions({QString(), QStringLiteral("PAL"), QStringLiteral("NTSC")});
    grpAspectRatio = new TRadioGroup(5, 5, page);
    grpAspectRatio->setObjectName(QStringLiteral("grpAspectRatio"));
    grpAspectRatio->SetItemCaptions({QString(), QStringLiteral("4:3"), QStringLiteral("16:9"),
                                     QStringLiteral("37:20"), QStringLiteral("47:20")});
    outer->addWidget(grpNorm);
    outer->addWidget(grpAspectRatio);
    outer->addStretch(1);
    return page;
}

QWidget* TfrmOption::BuildOthersPage() {
    QWidget* page = Page("tabOthers");
    auto* v = new QVBoxLayout(page);
    v->setSpacing(10);
    chkCopyTimestamp = Check(page, "chkCopyTimestamp");
    chkConvertToRGB32 = Check(page, "chkConvertToRGB32");
    chbUseExternaDecoder = Check(page, "chbUseExternaDecoder");
    chkCBR = Check(page, "chkCBR");
    for (QCheckBox* c : {chkCopyTimestamp, chkConvertToRGB32, chbUseExternaDecoder, chkCBR})
        v->addWidget(c);
    lblAutoPadBlackBarOrCropLeftRight = Label(page, "lblAutoPadBlackBarOrCropLeftRight");
    cboAutoPadBlackBarOrCropLeftRight = new QComboBox(page);
    cboAutoPadBlackBarOrCropLeftRight->setObjectName(QStringLiteral("cboAutoPadBlackBarOrCropLeftRight"));
    // Three items whose index is the task's AutoPadBlackBarOrCropLeftRight, 0 to 2; the texts come
    // from UpdateLanguage.
    cboAutoPadBlackBarOrCropLeftRight->addItems({QString(), QString(), QString()});
    v->addLayout(Row({lblAutoPadBlackBarOrCropLeftRight, cboAutoPadBlackBarOrCropLeftRight}));
    v->addStretch(1);
    return page;
}

void TfrmOption::UpdateLanguage() {
    // A short name for the lookup, used throughout this method.
    auto T = [](LK k) { return Tr(k); };
    setWindowTitle(T(LK::OutputSettings_Title));
    lblInputfile->setText(T(LK::OutputSettings_Inputfile));
    btnOk->setText(T(LK::OutputSettings_Finish));
    btnCancel->setText(T(LK::OutputSettings_Cancel));
    btnSaveAsDefault->setText(T(LK::OutputSettings_SaveAsDefault));
    btnSaveAsDefault->setToolTip(T(LK::OutputSettings_DefaultHint));
    // This caption is fixed and does not come from the language table.
    btnApplyToAlls->setText(QStringLiteral("Apply to All"));
    const std::pair<QWidget*, LK> tabs[] = {
        {tabTrim, LK::OutputSettings_Trim},        {tabAddText, LK::OutputSettings_Text},
        {tabImage, LK::OutputSettings_Image},      {tabFilter, LK::OutputSettings_Filter},
        {TabAudio, LK::OutputSettings_Audio},      {tabCropPad, LK::OutputSettings_CropPad},
        {tabSutitle, LK::OutputSettings_Subtitle}, {tabNorm, LK::OutputSettings_Norm},
        {tabOthers, LK::OutputSettings_Other}};
    // Tabs are found by page, not by position, so changing the order in BuildUi cannot mismatch
    // the titles.
    for (auto [page, key] : tabs)
        TntPageControl1->setTabText(TntPageControl1->indexOf(page), T(key));
    // Trim
    grpCutClip->setTitle(T(LK::OutputSettings_Trimclip));
    lblStartTime->setText(T(LK::OutputSettings_StartTime));
    lblEndTime->setText(T(LK::OutputSettings_EndTime));
    chkCutClip->setText(T(LK::OutputSettings_EnableTrim));
    btnAddClip->setText(T(LK::OutputSettings_AddClip));
    btnModifyClip->setText(T(LK::OutputSettings_ModifyClip));
    btnDeleteClip->setText(T(LK::OutputSettings_DeleteClip));
    chbMergeOneFile->setText(T(LK::OutputSettings_MergeAllClips));
    // Text and image overlays
    chkAddTxt->setTitle(T(LK::OutputSettings_EnableText));
    btnAddTextFont->setToolTip(T(LK::OutputSettings_SetFont));
    lblAddTextLeft->setText(T(LK::OutputSettings_Left));
    lblAddTextTop->setText(T(LK::OutputSettings_Top));
    lblAddTextTime->setText(T(LK::OutputSettings_DisplayTime));
    chkAddImage->setTitle(T(LK::OutputSettings_EnableImage));
    lblImageFile->setText(T(LK::OutputSettings_ImageFile));
    lblAddImageLeft->setText(T(LK::OutputSettings_Left));
    lblAddImageTop->setText(T(LK::OutputSettings_Top));
    lblTransparentColor->setText(T(LK::OutputSettings_TransparentColor));
    lblAlphaBlendValue->setText(T(LK::OutputSettings_AlphaBlendValue));
    lblAlphaBendDescription->setText(T(LK::OutputSettings_AlphaBendDescription));
    lblAddImgTime->setText(T(LK::OutputSettings_DisplayTime));
    // Filter
    grpVideoFilter->setTitle(T(LK::OutputSettings_VideoFilter));
    chkVertFlip->setText(T(LK::OutputSettings_VerticallyFlip));
    chkHoriFlip->setText(T(LK::OutputSettings_HorizontallyFlip));
    chkNegate->setText(T(LK::OutputSettings_Negate));
    lblRotate->setText(T(LK::OutputSettings_Rotate));
    // Only items 1 and 2 are translated; item 0 keeps its fixed degree label.
    cmbRotate->setItemText(1, T(LK::OutputSettings_Rotate1));
    cmbRotate->setItemText(2, T(LK::OutputSettings_Rotate2));
    chkScale->setText(T(LK::OutputSettings_Scale));
    chkRotate->setText(T(LK::OutputSettings_Rotate));
    lblBrightness->setText(T(LK::OutputSettings_Brightness));
    lblHue->setText(T(LK::OutputSettings_Contrast));
    lblSaturation->setText(T(LK::OutputSettings_Saturation));
    btnReSet->setText(T(LK::OutputSettings_Reset));
    // Audio
    grpAudioVolume->setTitle(T(LK::OutputSettings_AdjustAudioVolume));
    chkAudioVolume->setText(T(LK::OutputSettings_EnabledAdjustAudioVolume));
    rgAudioFilter->setTitle(T(LK::OutputSettings_AudioFilter));
    // The caption order is the order of the stored AudioFilterChennls values: default, left,
    // right.
    rgAudioFilter->SetItemCaptions(
        {T(LK::OutputSettings_Default), T(LK::OutputSettings_Lchannel), T(LK::OutputSettings_Rchannel)});
    // Crop
    chkCrop->setTitle(T(LK::OutputSettings_EnableCrop));
    lblCropTop->setText(T(LK::OutputSettings_Top));
    lblCropBottom->setText(T(LK::OutputSettings_Bottom));
    lblCropLeft->setText(T(LK::OutputSettings_Left));
    lblCropRight->setText(T(LK::OutputSettings_Right));
    chkCropAddBar->setText(T(LK::OutputSettings_CropAddBar));
    grpPad->setTitle(T(LK::OutputSettings_Pad));
    chkPad->setText(T(LK::OutputSettings_EnablePad));
    // Subtitle
    chkEnableSubtitle->setTitle(T(LK::OutputSettings_EnableSubtitle));
    lblSubtitleFile->setText(T(LK::OutputSettings_SubtitleFile));
    lblSubtitleFontSize->setText(T(LK::OutputSettings_SubtitleFontSize));
    lblPrimaryColour->setText(T(LK::OutputSettings_PrimaryColor));
    lblOutlineColour->setText(T(LK::OutputSettings_OutlineColor));
    lblMarginV->setText(T(LK::OutputSettings_MarginV));
    lblEncoding->setText(T(LK::OutputSettings_Encoding));
    btnSubtitleSave->setText(T(LK::OutputSettings_SaveAsDefault));
    // Norm
    grpNorm->setTitle(T(LK::OutputSettings_VideoNorm));
    grpAspectRatio->setTitle(T(LK::OutputSettings_VideoAspectRatio));
    // Only item 0 of each group is translated; the standard and ratio names stay as set in
    // BuildNormPage.
    grpNorm->Item(0)->setText(T(LK::OutputSettings_Original));
    grpAspectRatio->Item(0)->setText(T(LK::OutputSettings_Original));
    // Others
    chkCopyTimestamp->setText(T(LK::OutputSettings_CopyTimestamp));
    chkConvertToRGB32->setText(T(LK::OutputSettings_ConvertToRGB32));
    chbUseExternaDecoder->setText(T(LK::OutputSettings_UseExtCodec));
    chkCBR->setText(T(LK::OutputSettings_CBR));
    lblAutoPadBlackBarOrCropLeftRight->setText(T(LK::OutputSettings_AspChanged));
    cboAutoPadBlackBarOrCropLeftRight->setItemText(0, T(LK::OutputSettings_AspChanged1));
    cboAutoPadBlackBarOrCropLeftRight->setItemText(1, T(LK::OutputSettings_AspChanged2));
    cboAutoPadBlackBarOrCropLeftRight->setItemText(2, T(LK::OutputSettings_AspChanged3));
}

// ---------------------------------------------------------------------------------------------
// Transfer

void TfrmOption::InitOptions(TOutFileSet& S) {
    // The frame view is cleared before the new task's values arrive.
    ClearFrameView();
    // The window keeps a pointer to the task's settings: the subtitle handlers and Cancel write
    // into it while the window is open, so S must outlive the editing session.
    FOutFileSet = &S;
    fFileName = S.FileName;

    // Trim state.
    FStartTime = S.trcPreviewSelStart;
    // A zero end time means no range was set, and the time boxes then keep what they showed.
    FEndTime = S.trcPreviewSelEnd;
    StartPositionFrames = S.StartPositionFrames;
    chkCutClip->setChecked(S.chkCutClipChecked);
    if (FEndTime != 0) {
        edtStartTime->setText(FormatTimeText(FStartTime));
        edtEndTime->setText(FormatTimeText(FEndTime));
        // The trim check is usable only for a real range, so start 5000 with end 3000 leaves it
        // disabled and unchecked.
        chkCutClip->setEnabled(FEndTime > 0 && FStartTime < FEndTime);
        if (!chkCutClip->isEnabled()) chkCutClip->setChecked(false);
    }

    grpNorm->SetItemIndex(S.grpNormItemIndex);
    grpAspectRatio->SetItemIndex(S.grpAspectRatioItemIndex);
    chkAudioVolume->setChecked(S.chkAudioVolumeChecked);
    {
        // The raw value stays as the task has it; the controls show what it means.
        const QSignalBlocker b1(tbAudioVolume), b2(edtAudioVolume);
        // The raw text is kept as it stands, while the bar and box show its reading: "300" shows
        // as 117 %, and "abc" shows as 100 % while the raw text stays "abc". Signals are blocked
        // so the handlers cannot overwrite the raw text.
        AudioVolumeRaw = S.edtAudioVolumeText;
        const int position = ToIntOr(S.edtAudioVolumeText, 256);
        tbAudioVolume->setValue(position);
        edtAudioVolume->setText(Percent(position));
        edtAudioVolume->setToolTip(AudioVolumeRaw);
        tbAudioVolume->setToolTip(Percent(position));
    }
    chkCrop->setChecked(S.chkCropChecked);
    chkCropAddBar->setChecked(S.chkCropAddBarChecked);
    chkPad->setChecked(S.chkPadChecked);
    // Crop texts become numbers; text that is not a number gives 0, and numbers above 2000 are
    // clamped by the spin box.
    edtCropTop->setValue(ToIntOr(S.edtCropTopText, 0));
    edtCropBottom->setValue(ToIntOr(S.edtCropBottomText, 0));
    edtCropLeft->setValue(ToIntOr(S.edtCropLeftText, 0));
    edtCropRight->setValue(ToIntOr(S.edtCropRightText, 0));
    edtPadTop->setText(S.edtPadTopText);
    edtPadBottom->setText(S.edtPadBottomText);
    edtPadLeft->setText(S.edtPadLeftText);
    edtPadRight->setText(S.edtPadRightText);
    chkVertFlip->setChecked(S.chkVertFlipChecked);
    chkHoriFlip->setChecked(S.chkHoriFlipChecked);
    chkNegate->setChecked(S.chkNegateChecked);
    chkScale->setChecked(S.chkScaleChecked);
    chkRotate->setChecked(S.chkRotateChecked);
    chkSetPTS->setChecked(S.chkSetPTSChecked);
    // A RotateDegree outside 0 to 2 leaves the combo on its current item.
    if (S.RotateDegree >= 0 && S.RotateDegree <= 2) cmbRotate->setCurrentIndex(S.RotateDegree);
    edtScale->setText(S.edtScaleText);
    edtRotate->setText(S.edtRotateText);
    edtSetPTS->setText(S.edtSetPTSText);
    trbBrightness->setValue(S.trbBrightnessPosition);
    trbHue->setValue(S.trbHuePosition);
    trbSaturation->setValue(S.trbSaturationPosition);
    rgAudioFilter->SetItemIndex(S.AudioFilterChennls);
    chkAddImage->setChecked(S.chkAddImageChecked);
    edtImageFile->setText(S.edtImageFileText);
    edtAlphaBlendValue->setValue(S.edtAlphaBlendValue);
    sEdAddImageLeft->setValue(S.sEdAddImageLeftValue);
    sEdAddImageTop->setValue(S.sEdAddImageTopValue);
    btnTransparentColor->SetColorValue(S.btnTransparentColorColorValue);
    chkAddTxt->setChecked(S.chkAddTextChecked);
    edtDelphiHookTxt->setText(S.edtAddTextText);
    sEdAddTextLeft->setValue(S.sEdAddTextLeftValue);
    sEdAddTextTop->setValue(S.sEdAddTextTopValue);
    // Overlay times are kept in milliseconds and shown as time text.
    edtAddTextStartTime->setText(FormatTimeText(S.AddTextStartTimeValue));
    edtAddTextEndTime->setText(FormatTimeText(S.AddTextEndTimeValue));
    edtAddImgStartTime->setText(FormatTimeText(S.AddImgStartTimeValue));
    edtAddImgEndTime->setText(FormatTimeText(S.AddImgEndTimeValue));
    // The font record is copied whole, and the colour button and label follow from it.
    TextFontDalog = S.TextFontDalog;
    btnTextColor->SetColorValue(TextFontDalog.Color);
    UpdateFontLabel();
    // The Cancel snapshot is taken before the subtitle controls are filled: their change handlers
    // write straight into S, and a font size outside 8 to 500 comes back clamped, so Cancel
    // restores what the task really had.
    KeepValuesForCancel();
    chkEnableSubtitle->setChecked(S.SubtitleEnabled);
    edtSubtitleFile->setText(S.SubtitleFile);
    EdtSubtitleFontSize->setValue(S.SubtitleFontSize);
    edtMarginV->setValue(S.SubMarginV);
    btnPrimaryColour->SetColorValue(S.btnPrimaryColourValue);
    btnOutlineColour->SetColorValue(S.btnOutlineColourValue);
    // The code is looked up among the 20 charsets; an equal code further on wins.
    for (int i = 0; i < 20; ++i)
        if (kSubtitleCharsets[i].Code == S.SubtitleEncoding)
            cbxEncoding->setCurrentIndex(i); // a code the list does not know leaves it as it was
    chkCopyTimestamp->setChecked(S.chkCopyTimestampChecked);
    chkConvertToRGB32->setChecked(S.chkConvertToRGB32);
    chbUseExternaDecoder->setChecked(S.chbUseExternaDecoderChecked);
    chkCBR->setChecked(S.EnabledCBR);
    // A stored value above 2 keeps the combo's current item instead of choosing none.
    cboAutoPadBlackBarOrCropLeftRight->setCurrentIndex(
        S.AutoPadBlackBarOrCropLeftRight <= 2 ? S.AutoPadBlackBarOrCropLeftRight
                                              : cboAutoPadBlackBarOrCropLeftRight->currentIndex());

    // The profile and extra options are not edited here; they are kept only to be written back
    // unchanged by SaveOptions.
    AProfileStr = S.ProfileStr;
    AExtOptions = S.MyExtOptions;
    // Enabling depends on the task's extra options and subtitle file, so it runs after every value
    // is in place.
    UpdateEnabling();
}

void TfrmOption::SaveOptions() {
    // Without a loaded task there is nowhere to write.
    if (!FOutFileSet) return;
    TOutFileSet& S = *FOutFileSet;
    S.grpNormItemIndex = grpNorm->ItemIndex();
    S.grpAspectRatioItemIndex = grpAspectRatio->ItemIndex();
    S.chkAudioVolumeChecked = chkAudioVolume->isChecked();
    // The raw volume text is saved, not the percent shown in the box.
    S.edtAudioVolumeText = AudioVolumeRaw;
    S.chkCropChecked = chkCrop->isChecked();
    S.chkCropAddBarChecked = chkCropAddBar->isChecked();
    S.chkPadChecked = chkPad->isChecked();
    // Crop values are saved as number text in picture pixels.
    S.edtCropTopText = QString::number(edtCropTop->value());
    S.edtCropBottomText = QString::number(edtCropBottom->value());
    S.edtCropLeftText = QString::number(edtCropLeft->value());
    S.edtCropRightText = QString::number(edtCropRight->value());
    S.edtPadTopText = edtPadTop->text();
    S.edtPadBottomText = edtPadBottom->text();
    S.edtPadLeftText = edtPadLeft->text();
    S.edtPadRightText = edtPadRight->text();
    S.chkVertFlipChecked = chkVertFlip->isChecked();
    S.chkHoriFlipChecked = chkHoriFlip->isChecked();
    S.chkNegateChecked = chkNegate->isChecked();
    S.chkScaleChecked = chkScale->isChecked();
    S.chkRotateChecked = chkRotate->isChecked();
    S.chkSetPTSChecked = chkSetPTS->isChecked();
    // The combo gives -1 when it has no current item; only 0 to 2 is saved, and otherwise the task
    // keeps its old RotateDegree.
    if (cmbRotate->currentIndex() >= 0 && cmbRotate->currentIndex() <= 2)
        S.RotateDegree = cmbRotate->currentIndex();
    S.edtScaleText = edtScale->text();
    S.edtRotateText = edtRotate->text();
    S.edtSetPTSText = edtSetPTS->text();
    S.trbBrightnessPosition = trbBrightness->value();
    S.trbHuePosition = trbHue->value();
    S.trbSaturationPosition = trbSaturation->value();
    // A negative index is saved as 0.
    S.AudioFilterChennls = static_cast<uint8_t>(std::max(0, rgAudioFilter->ItemIndex()));
    S.chkAddImageChecked = chkAddImage->isChecked();
    S.edtImageFileText = edtImageFile->text();
    S.edtAlphaBlendValue = edtAlphaBlendValue->value();
    S.sEdAddImageLeftValue = sEdAddImageLeft->value();
    S.sEdAddImageTopValue = sEdAddImageTop->value();
    S.btnTransparentColorColorValue = btnTransparentColor->ColorValue();
    S.chkAddTextChecked = chkAddTxt->isChecked();
    S.edtAddTextText = edtDelphiHookTxt->text();
    S.sEdAddTextLeftValue = sEdAddTextLeft->value();
    S.sEdAddTextTopValue = sEdAddTextTop->value();
    // Time boxes are parsed back into milliseconds; an unreadable text is saved as whatever
    // ParseTimeText returns for it.
    S.AddTextStartTimeValue = ParseTimeText(edtAddTextStartTime->TimeText());
    S.AddTextEndTimeValue = ParseTimeText(edtAddTextEndTime->TimeText());
    S.AddImgStartTimeValue = ParseTimeText(edtAddImgStartTime->TimeText());
    S.AddImgEndTimeValue = ParseTimeText(edtAddImgEndTime->TimeText());
    S.TextFontDalog = TextFontDalog;
    // The subtitle values are stored here too: nothing else writes them while the window is open.
    S.SubtitleEnabled = chkEnableSubtitle->isChecked();
    // The subtitle fields are also written live by the change handlers; here the control values
    // are written once more.
    S.SubtitleFile = edtSubtitleFile->text();
    S.SubtitleFontSize = EdtSubtitleFontSize->value();
    S.SubMarginV = edtMarginV->value();
    S.btnPrimaryColourValue = btnPrimaryColour->ColorValue();
    S.btnOutlineColourValue = btnOutlineColour->ColorValue();
    // The character set is stored when an item is chosen: a code the list does not know stays.
    S.chkCopyTimestampChecked = chkCopyTimestamp->isChecked();
    // Other page: checks and the aspect-change choice, the choice saved as 0 if no item is
    // current.
    S.chkConvertToRGB32 = chkConvertToRGB32->isChecked();
    S.chbUseExternaDecoderChecked = chbUseExternaDecoder->isChecked();
    S.EnabledCBR = chkCBR->isChecked();
    S.AutoPadBlackBarOrCropLeftRight =
        static_cast<uint8_t>(std::max(0, cboAutoPadBlackBarOrCropLeftRight->currentIndex()));
    // The file name goes back as InitOptions read it.
    S.FileName = fFileName;
    // Trim state.
    S.trcPreviewSelStart = FStartTime;
    // The trim range, start frames and trim check are saved from the window's own fields, not from
    // the time boxes.
    S.trcPreviewSelEnd = FEndTime;
    S.StartPositionFrames = StartPositionFrames;
    S.chkCutClipChecked = chkCutClip->isChecked();
    // Unchanged since InitOptions.
    S.ProfileStr = AProfileStr;
    S.MyExtOptions = AExtOptions;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TfrmOption::btnOkClick() {
    // The clip list is checked before anything is written.
    const QString problem = ClipListProblem();
    if (!problem.isEmpty()) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), problem);
        return; // the window stays open and the task as it was
    }
    // Values are written only once the clip list passes, and the dialog is accepted only after
    // that.
    SaveOptions();
    accept();
}

void TfrmOption::btnCancelClick() {
    reject();
}

// Cancel, Esc and closing the window all arrive here through QDialog's reject.
void TfrmOption::reject() {
    if (FOutFileSet) {
        TOutFileSet& S = *FOutFileSet;
        // Only the values written into the task while the window was open are put back: the
        // subtitle fields and the overlay picture. Everything else reaches the task only through
        // SaveOptions.
        const TSubtitleFields& b = subtitleBefore_;
        S.SubtitleEnabled = b.Enabled;
        S.SubtitleFile = b.File;
        S.SubtitleFontSize = b.FontSize;
        S.SubMarginV = b.MarginV;
        S.btnPrimaryColourValue = b.Primary;
        S.btnOutlineColourValue = b.Outline;
        S.SubtitleEncoding = b.Encoding;
        // The picture and its file's name go back together: a task never draws another picture
        // than the one it names.
        S.AddBitmap = bitmapBefore_;
        S.edtImageFileText = imageFileBefore_;
        // The preview hooks are refreshed so they stop showing the discarded values.
        SyncHooks();
    }
    QDialog::reject();
}

void TfrmOption::btnSaveAsDefaultClick() {
    // Only the current page's controls are copied into the process-wide defaults, and then the
    // whole section is saved; the other pages keep the defaults they already had.
    TEditDefaults& d = EditDefaults();
    QWidget* page = TntPageControl1->currentWidget();
    if (page == tabNorm) {
        d.grpNormItemIndex = grpNorm->ItemIndex();
        d.grpAspectRatioItemIndex = grpAspectRatio->ItemIndex();
    } else if (page == TabAudio) {
        d.AudioFilterChennls = static_cast<uint8_t>(std::max(0, rgAudioFilter->ItemIndex()));
        d.chkAudioVolumeChecked = chkAudioVolume->isChecked();
        // The raw volume text is saved, as in SaveOptions.
        d.edtAudioVolumeText = AudioVolumeRaw;
    } else if (page == tabCropPad) {
        d.chkCropChecked = chkCrop->isChecked();
        d.chkCropAddBarChecked = chkCropAddBar->isChecked();
        d.edtCropTopText = QString::number(edtCropTop->value());
        d.edtCropBottomText = QString::number(edtCropBottom->value());
        d.edtCropLeftText = QString::number(edtCropLeft->value());
        d.edtCropRightText = QString::number(edtCropRight->value());
        d.chkPadChecked = chkPad->isChecked();
        d.edtPadTopText = edtPadTop->text();
        d.edtPadBottomText = edtPadBottom->text();
        d.edtPadLeftText = edtPadLeft->text();
        d.edtPadRightText = edtPadRight->text();
    } else if (page == tabFilter) {
        d.chkVertFlipChecked = chkVertFlip->isChecked();
        d.chkHoriFlipChecked = chkHoriFlip->isChecked();
        d.chkNegateChecked = chkNegate->isChecked();
        d.chkScaleChecked = chkScale->isChecked();
        d.chkRotateChecked = chkRotate->isChecked();
        d.chkSetPTSChecked = chkSetPTS->isChecked();
        d.edtScaleText = edtScale->text();
        d.edtRotateText = edtRotate->text();
        d.edtSetPTSText = edtSetPTS->text();
        d.trbBrightnessPosition = trbBrightness->value();
        d.trbHuePosition = trbHue->value();
        d.trbSaturationPosition = trbSaturation->value();
    } else if (page == tabImage) {
        d.chkAddImageChecked = chkAddImage->isChecked();
        d.edtImageFileText = edtImageFile->text();
        d.sEdAddImageLeftValue = sEdAddImageLeft->value();
        d.sEdAddImageTopValue = sEdAddImageTop->value();
        d.edtAlphaBlendValue = edtAlphaBlendValue->value();
        d.btnTransparentColorColorValue = btnTransparentColor->ColorValue();
        // The image file name and times become defaults along with the rest of the page.
        d.AddImgStartTimeValue = ParseTimeText(edtAddImgStartTime->TimeText());
        d.AddImgEndTimeValue = ParseTimeText(edtAddImgEndTime->TimeText());
    } else if (page == tabAddText) {
        d.chkAddTextChecked = chkAddTxt->isChecked();
        d.edtAddTextText = edtDelphiHookTxt->text();
        d.sEdAddTextLeftValue = sEdAddTextLeft->value();
        d.sEdAddTextTopValue = sEdAddTextTop->value();
        d.AddTextStartTimeValue = ParseTimeText(edtAddTextStartTime->TimeText());
        d.AddTextEndTimeValue = ParseTimeText(edtAddTextEndTime->TimeText());
        // The font comes from the window's font record, which the font and colour buttons keep up
        // to date.
        d.TextFontColor = TextFontDalog.Color;
        d.TextFontName = TextFontDalog.Name;
        d.TextFontSize = TextFontDalog.Size;
        d.TextFontStyle = TextFontDalog.Style;
    } else if (page == tabOthers) {
        d.chkCopyTimestampChecked = chkCopyTimestamp->isChecked();
        d.chkConvertToRGB32 = chkConvertToRGB32->isChecked();
        d.chbUseExternaDecoderChecked = chbUseExternaDecoder->isChecked();
        d.AutoPadBlackBarOrCropLeftRight =
            static_cast<uint8_t>(std::max(0, cboAutoPadBlackBarOrCropLeftRight->currentIndex()));
        d.EnabledCBR = chkCBR->isChecked();
    } else {
        return; // the trim and subtitle pages have no defaults here
    }
    QString error;
    // The in-memory defaults are already changed when the save runs, so a failed save still leaves
    // them in force for new tasks.
    if (!SaveEditDefaults(preferencesFile_, &error))
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), error);
}

void TfrmOption::btnApplyToAllsClick() {
    if (!FOutFileSet) return;
    // The current task takes the window's values first, and EditApplyToAll copies from the task,
    // which is one of the tree's own settings objects.
    SaveOptions();
    EditApplyToAll(tree_, *FOutFileSet);
    // What was applied is the task's now: a later Cancel goes back to it, not to before.
    KeepValuesForCancel();
}

// A snapshot of the fields written live during editing: the overlay picture, its file name and the
// seven subtitle values. reject restores from it.
void TfrmOption::KeepValuesForCancel() {
    if (!FOutFileSet) return;
    const TOutFileSet& S = *FOutFileSet;
    bitmapBefore_ = S.AddBitmap;
    imageFileBefore_ = S.edtImageFileText;
    subtitleBefore_ = {S.SubtitleEnabled,       S.SubtitleFile,          S.SubtitleFontSize, S.SubMarginV,
                       S.btnPrimaryColourValue, S.btnOutlineColourValue, S.SubtitleEncoding};
}

void TfrmOption::btnReSetClick() {
    // Fixed values, not the saved defaults.
    trbBrightness->setValue(0);
    // Reset uses fixed values: brightness 0, contrast 0 and saturation 10.
    trbHue->setValue(0);
    trbSaturation->setValue(10);
    chkHoriFlip->setChecked(false);
    chkVertFlip->setChecked(false);
    chkNegate->setChecked(false);
    // The rotation combo is changed only when it is not already on item 0.
    if (cmbRotate->currentIndex() != 0) cmbRotate->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Page helpers

void TfrmOption::tbAudioVolumeChange(int position) {
    // Position 512, for example, shows as "200%".
    const QString text = Percent(position);
    // While the user types, the box keeps what was typed; it shows the bar's value when left.
    if (!typingVolume_ && edtAudioVolume->text() != text)
        edtAudioVolume->setText(text); // comes back through edtAudioVolumeChange
    // The raw value always follows the bar, even while the box shows typed text.
    AudioVolumeRaw = QString::number(position);
    edtAudioVolume->setToolTip(AudioVolumeRaw);
    tbAudioVolume->setToolTip(text);
}

void TfrmOption::edtAudioVolumeChange(const QString& text) {
    QString s = text;
    // isModified is true only for the user's own typing, because setText clears it, so program-set
    // texts skip the reshaping below.
    if (edtAudioVolume->isModified()) {
        // Typed: the "%" stays at the end of the number, with the cursor before it, wherever
        // the key went, so that the next digit lengthens the number.
        const int cursor = edtAudioVolume->cursorPosition();
        // Example: the box held "15%" and a 0 was typed after the sign, giving "15%0" with the
        // cursor at 4. One "%" lies before the cursor, so the text becomes "150%" with the cursor
        // at 3, just before the sign.
        const int marksBefore = static_cast<int>(text.left(cursor).count(u'%'));
        s.remove(u'%');
        s += u'%';
        if (s != text) {
            // The rewrite is silent, so it does not come back through this handler, and it is
            // marked modified again because setText cleared the flag.
            const QSignalBlocker quiet(edtAudioVolume);
            edtAudioVolume->setText(s);
            edtAudioVolume->setModified(true);
        }
        edtAudioVolume->setCursorPosition(std::min(cursor - marksBefore, static_cast<int>(s.size()) - 1));
    }
    // The trailing "%" is removed before the number is read.
    if (s.contains(u'%')) s.chop(1);
    const int a = ToIntOr(s, 100);
    // Percent to bar position: 150 gives 384. Text that is not a number reads as 100 %, which is
    // 256.
    const int position = a * 256 / 100;
    // The flag is on only during setValue, so tbAudioVolumeChange leaves the typed text alone
    // while the user types.
    typingVolume_ = edtAudioVolume->isModified();
    tbAudioVolume->setValue(position);
    typingVolume_ = false;
    // The raw value comes from the bar after its 0 to 2560 clamp: a typed 2000 % asks for 5120 and
    // is stored as 2560.
    AudioVolumeRaw = QString::number(tbAudioVolume->value());
    edtAudioVolume->setToolTip(AudioVolumeRaw);
    tbAudioVolume->setToolTip(Percent(tbAudioVolume->value()));
}

void TfrmOption::edtAudioVolumeEditExit() {
    // Left: the box shows the volume the bar took (a number beyond the limits is cut to them,
    // one that is none reads as 100 %).
    const QString text = Percent(tbAudioVolume->value());
    // Only a differing text is set, so an unchanged box causes no change round.
    if (edtAudioVolume->text() != text) edtAudioVolume->setText(text);
}

void TfrmOption::OverlayTimeLeft(TTimeEdit* box) {
    // Leaving a time box lets the box tidy the typed text into its own form.
    box->NormalizeTyped();
}

void TfrmOption::UpdateFontLabel() {
    // The label reads like "Tahoma, 28 pt, Bold", with the styles in bit order.
    QStringList parts{TextFontDalog.Name, QString::number(TextFontDalog.Size) + QStringLiteral(" pt")};
    const char* names[] = {"Bold", "Italic", "Underline", "Strikeout"};
    for (int i = 0; i < 4; ++i)
        if (TextFontDalog.Style & (1 << i)) parts << QString::fromLatin1(names[i]);
    lblTextFont->setText(parts.join(QStringLiteral(", ")));
    btnTextColor->SetColorValue(TextFontDalog.Color);
    QFont shown = OverlayFont(TextFontDalog);
    // The label uses the overlay's family and style at the window's own point size; a window font
    // set in pixels has no point size, so 10 is used.
    shown.setPointSize(font().pointSize() > 0 ? font().pointSize() : 10);
    lblTextFont->setFont(shown);
    // Changing the font or colour also refreshes the on-preview markers and the preview hooks.
    UpdateMarkerLooks();
    SyncHooks();
}

void TfrmOption::ChooseTextFont() {
    bool ok = false;
    const QFont f =
        QFontDialog::getFont(&ok, OverlayFont(TextFontDalog), this, Tr(LK::OutputSettings_SetFont));
    // A cancelled font dialog changes nothing.
    if (!ok) return;
    TextFontDalog.Name = f.family();
    // A font set in pixels reports no point size, so the old size is kept.
    TextFontDalog.Size = f.pointSize() > 0 ? f.pointSize() : TextFontDalog.Size;
    TextFontDalog.Style = StyleOf(f);
    UpdateFontLabel();
}

void TfrmOption::ChooseImageFile() {
    // The dialog opens in the folder of the current picture file.
    const QString path = QFileDialog::getOpenFileName(
        this, Tr(LK::Main_OpenDialogTitle), QFileInfo(edtImageFile->text()).path(),
        QStringLiteral(
            "All Images (*.bmp *.jpeg *.jpg *.jpe *.gif *.png *.tif *.tiff *.xpm);;Bitmaps (*.bmp);;"
            "JPEG (*.jpg *.jpeg *.jpe);;GIF (*.gif);;PNG (*.png);;TIFF (*.tif *.tiff);;XPM (*.xpm);;"
            "All Files (*)"));
    // A cancelled dialog changes nothing.
    if (path.isEmpty()) return;
    LoadOverlayImage(path);
}

// ---------------------------------------------------------------------------------------------
// Subtitle page

void TfrmOption::chkEnableSubtitleChecked() {
    // EditFileIndex 3 is the merge task, which cannot have subtitles of its own.
    if (chkEnableSubtitle->isChecked() && EditFileIndex == 3) {
        // A merge task takes the subtitles of its members; it has none of its own.
        {
            // The check is undone silently, so unchecking it does not run this handler again.
            const QSignalBlocker block(chkEnableSubtitle);
            chkEnableSubtitle->setChecked(false);
        }
        UpdateEnabling();
        MsgBox(this, QMessageBox::Information, QString::fromLatin1(kAppTitle),
               Tr(LK::OutputSettings_AddSubInfo));
        return;
    }
    UpdateEnabling();
    // The preview restarts only when the subtitle page is showing, no delayed page switch is
    // pending, and a subtitle file is named.
    if (TntPageControl1->currentWidget() == tabSutitle && SubtitleGroupTag == 0 &&
        !edtSubtitleFile->text().isEmpty())
        emit PreviewRestartRequested();
}

void TfrmOption::btnOpenSubtitleFileClick() {
    const QString current = edtSubtitleFile->text();
    // The dialog starts in the current subtitle's folder, or in the source file's folder when no
    // subtitle is set.
    const QString path = ChooseSubtitleFile(this, QFileInfo(current.isEmpty() ? fFileName : current).path());
    if (path.isEmpty()) return;
    const QString problem = SubtitleFileProblem(path);
    // A file with a problem is refused, and the box keeps its old file.
    if (!problem.isEmpty()) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), problem);
        return;
    }
    const bool differs = path != current;
    edtSubtitleFile->setText(path);
    UpdateEnabling();
    // The preview restarts only for a different file.
    if (differs && !edtSubtitleFile->text().isEmpty()) emit PreviewRestartRequested();
}

void TfrmOption::edtSubtitleFileChange(const QString& text) {
    // The file name is written straight into the task as it changes; reject restores it on Cancel.
    if (FOutFileSet) FOutFileSet->SubtitleFile = text;
    UpdateEnabling();
}

void TfrmOption::EdtSubtitleFontSizeChange(int value) {
    // The font size is written live, like the file name; the preview restarts only when the box is
    // left.
    if (FOutFileSet) FOutFileSet->SubtitleFontSize = value;
}

void TfrmOption::EdtSubtitleFontSizeEditExit() {
    // Leaving the box restarts the preview whenever a subtitle file is named, even if the value
    // did not change.
    if (!edtSubtitleFile->text().isEmpty()) emit PreviewRestartRequested();
}

void TfrmOption::edtMarginVChange(int value) {
    // The margin is written live, like the font size.
    if (FOutFileSet) FOutFileSet->SubMarginV = value;
}

void TfrmOption::edtMarginVEditExit() {
    if (!edtMarginV->text().isEmpty()) emit PreviewRestartRequested();
}

void TfrmOption::btnPrimaryColourChangeColor(uint32_t value) {
    // An unchanged colour neither writes nor restarts the preview.
    if (!FOutFileSet || FOutFileSet->btnPrimaryColourValue == value) return;
    FOutFileSet->btnPrimaryColourValue = value;
    emit PreviewRestartRequested();
}

void TfrmOption::btnOutlineColourChangeColor(uint32_t value) {
    if (!FOutFileSet || FOutFileSet->btnOutlineColourValue == value) return;
    FOutFileSet->btnOutlineColourValue = value;
    emit PreviewRestartRequested();
}

void TfrmOption::cbxEncodingChange(int index) {
    // An index outside the charset list is ignored; a valid one restarts the preview even when no
    // task is loaded.
    if (index < 0 || index >= 20) return;
    if (FOutFileSet) FOutFileSet->SubtitleEncoding = kSubtitleCharsets[index].Code;
    emit PreviewRestartRequested();
}

void TfrmOption::btnSubtitleSaveClick() {
    // The subtitle defaults change in memory first and are then written one key at a time.
    TSubtitleDefaults& d = SubtitleDefaults();
    d.SubTitleFontSize = EdtSubtitleFontSize->value();
    d.SubTitleMarginV = edtMarginV->value();
    d.SubTitleColorValue = btnPrimaryColour->ColorValue();
    d.SubTitleOutlineColorValue = btnOutlineColour->ColorValue();
    // The character set comes from the task, which may hold a code the combo does not list.
    if (FOutFileSet) d.SubtitleEncoding = FOutFileSet->SubtitleEncoding;
    TPreferencesFile prefs(preferencesFile_);
    // The chain stops at the first key that fails, so the keys after it are not written.
    const bool ok =
        prefs.SaveOptionInt(QStringLiteral("SubTitleFontSize"), d.SubTitleFontSize) &&
        prefs.SaveOptionInt(QStringLiteral("SubTitleMarginV"), d.SubTitleMarginV) &&
        prefs.SaveOptionInt(QStringLiteral("SubTitleColorValue"), d.SubTitleColorValue) &&
        prefs.SaveOptionInt(QStringLiteral("SubTitleOutlineColorValue"), d.SubTitleOutlineColorValue) &&
        prefs.SaveOptionInt(QStringLiteral("SubtitleEncoding"), d.SubtitleEncoding);
    if (!ok) MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), prefs.LastError());
}

void TfrmOption::TimerAddSubtitleTimer() {
    TimerAddSubtitle->stop();
    TntPageControl1->setCurrentWidget(tabSutitle);
    // Clearing the tag lets later changes of the subtitle check restart the preview.
    SubtitleGroupTag = 0;
}

// ---------------------------------------------------------------------------------------------
// Enabling rules, show and hide

void TfrmOption::UpdateEnabling() {
    // EditFileIndex above 2 shows the subtitle and other pages; only index 3, the merge task,
    // hides the crop page. Index 2, for example, shows crop but hides subtitles.
    const bool subtitlePage = EditFileIndex > 2;
    const bool cropPage = EditFileIndex != 3;
    TntPageControl1->setTabVisible(TntPageControl1->indexOf(tabSutitle), subtitlePage);
    TntPageControl1->setTabVisible(TntPageControl1->indexOf(tabOthers), subtitlePage);
    TntPageControl1->setTabVisible(TntPageControl1->indexOf(tabCropPad), cropPage);
    lblAutoPadBlackBarOrCropLeftRight->setVisible(cropPage);
    cboAutoPadBlackBarOrCropLeftRight->setVisible(cropPage);

    // All audio tracks kept: no subtitle can be burnt in.
    const QString ext = FOutFileSet ? FOutFileSet->MyExtOptions : QString();
    // The test is an exact string comparison with the task's extra options, so any other text
    // leaves subtitles available.
    chkEnableSubtitle->setEnabled(ext != QStringLiteral(" -map 0"));
    const bool on = chkEnableSubtitle->isChecked();
    edtSubtitleFile->setEnabled(on);
    btnOpenSubtitleFile->setEnabled(on);
    // Style settings apply only to .srt and .ssa files, in any letter case; a .ass file, for
    // example, leaves them disabled.
    const QString suffix = QFileInfo(edtSubtitleFile->text()).suffix().toLower();
    const bool styled = on && (suffix == QStringLiteral("srt") || suffix == QStringLiteral("ssa"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             EdtSubtitleFontSize, btnPrimaryColour, btnOutlineColour, edtMarginV, cbxEncoding,
             lblSubtitleFontSize, lblPrimaryColour, lblOutlineColour, lblMarginV, lblEncoding})
        w->setEnabled(styled);

    // The overlay groups stay enabled; their controls follow their checks.
    const bool image = chkAddImage->isChecked();
    // The image controls follow the image check; the text controls below follow the text check.
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtImageFile, btnAddImageBrower, sEdAddImageLeft, sEdAddImageTop,
                                         btnTransparentColor, edtAddImgStartTime, edtAddImgEndTime})
        w->setEnabled(image);
    const bool text = chkAddTxt->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edtDelphiHookTxt, btnAddTextFont, sEdAddTextLeft,
                                                      sEdAddTextTop, edtAddTextStartTime, edtAddTextEndTime})
        w->setEnabled(text);

    // The save buttons and the merge check are updated last, from the state set above.
    UpdateSaveButtons();
    UpdateMergeEnabled();
}

void TfrmOption::UpdateSaveButtons() {
    QWidget* page = TntPageControl1->currentWidget();
    // The trim and subtitle pages have no page defaults, matching btnSaveAsDefaultClick's early
    // return for those pages.
    const bool shown = page != tabTrim && page != tabSutitle;
    btnSaveAsDefault->setVisible(shown);
    btnApplyToAlls->setVisible(shown);
}

void TfrmOption::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Events from the window system, such as restoring a minimized window, do not reset the
    // preview; only the program's own show and hide do.
    if (!e->spontaneous()) FormShow();
}

void TfrmOption::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormHide();
}

void TfrmOption::FormShow() {
    UpdateEnabling();
    // A pending tag 1 opens the subtitle page half a second after the window shows.
    if (SubtitleGroupTag == 1) TimerAddSubtitle->start();
    edtInputfile->setText(OpFileName);
    edtInputfile->setCursorPosition(0);
    TrimTrack->SetStartLeft(-1);
    TrimTrack->SetEndLeft(467);
    TrimTrack->SetThumbLeft(3);
    PlaceBar();
    ScreenPreview->Clear();
    // Every drag and layout state starts fresh for each show.
    layoutTags_ = 0;
    VideoR = {};
    MouseCroping = false;
    MouseDragImage = MouseDragText = false;
    iResizing = 0;
    // The picture adjustments are read from the sliders, so the preview starts with what the task
    // holds.
    FBrightness = SliderBrightness(trbBrightness->value());
    FSaturation = SliderSaturation(trbSaturation->value());
    FHue = SliderHue(trbHue->value());
    // The combo gives -1 when it has no item, so the degree is kept within 0 to 2.
    Degree = std::clamp(cmbRotate->currentIndex(), 0, 2);
    VerticalFlip = chkVertFlip->isChecked();
    AspectRatio = PreviewAspectRatio(grpAspectRatio->ItemIndex());
    AudioHook = rgAudioFilter->ItemIndex() > 0;
    FrameHook = chkCrop->isChecked();
    // The video hook is on when any of these are set; vertical flip and rotation are passed
    // through their own fields instead.
    VideoHook = chkHoriFlip->isChecked() || chkNegate->isChecked() || chkAddTxt->isChecked() ||
                chkAddImage->isChecked() || chkCrop->isChecked();
    for (QSpinBox* box : {edtCropTop, edtCropBottom, edtCropLeft, edtCropRight})
        box->setEnabled(chkCrop->isChecked());
    // Without a task the picture size is 0, and the crop geometry then maps the frame to the whole
    // video area.
    vw_ = FOutFileSet ? FOutFileSet->IFP_VideoWidth : 0;
    vh_ = FOutFileSet ? FOutFileSet->IFP_VideoHeight : 0;
    Image1->hide();
    // The source's length (the end of the trim range and of overlays that run to the end) is
    // read on the worker; the boxes take it when it comes.
    endTextsAtShow_[0] = edtEndTime->text();
    // The end-time boxes' texts are kept as they were when the window showed.
    endTextsAtShow_[1] = edtAddTextEndTime->text();
    endTextsAtShow_[2] = edtAddImgEndTime->text();
    lblCurrentPTS->setText(QString());
    StartOpening(true, false, false, -1);
    UpdateMarkerLooks();
    UpdateOverlayVisibility();
    SyncHooks();
    // Covered and waiting until the preview plays, which it starts a moment after the window shows.
    PanelBuffering->setGeometry(ScreenPreview->rect());
    // The cover sits on top of the preview until playback is ready.
    PanelBuffering->raise();
    SetPlayImage(0);
    btnPlay->setEnabled(true);
    btnStop->setEnabled(true);
    SetPreviewReady(false);
    // The play timer starts the preview a moment after the window shows.
    TimerPlay->start();
}

void TfrmOption::FormHide() {
    // The timers stop first, so none of them fires into a closing window.
    TimerAddSubtitle->stop();
    TimerPlay->stop();
    refreshTimer_->stop();
    btnStopClick();
    layoutTags_ = 0;
    CloseSource();
    // The preview's scripts are removed when the window hides.
    DeletePreviewScripts();
    // The next show starts on the first page.
    TntPageControl1->setCurrentIndex(0);
}

void TfrmOption::CloseSource() {
    FFPlayer1.Stop(true);
    // Whatever the worker still reads or opens comes back to nobody.
    ++openGen_;
    // Whatever the worker still reads or opens after this is ignored, and both busy flags are
    // cleared.
    ++probeGen_;
    opening_ = probing_ = false;
}

QString TfrmOption::ClipListProblem() const {
    // An empty text means the clip list is fine and Finish may save the task.
    return ClipListError(ClipTexts());
}

} // namespace clivora
