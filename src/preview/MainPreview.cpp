/*
 * Builds the preview panel, placing a stacked screen (the player's output area or a cover label)
 * between the caption and the controls below it. Those controls are a seek slider, the transport
 * and snapshot buttons with the folder menu, a time label and the realtime-preview box. Texts are
 * applied separately through ApplyTexts with a lookup function, so the panel holds no string table
 * of its own. The cover methods only change the label's content or the page the stack shows; they
 * start or stop no playback.
 */
#include "preview/MainPreview.h"

#include "i18n/Language.h"
#include "preview/PlayerView.h"
#include "ui/Icons.h"
#include "ui/SeekSlider.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace clivora {

TMainPreview::TMainPreview(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelPreview"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);
    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    v->addWidget(lblPreview);

    screen_ = new QStackedWidget(this);
    screen_->setObjectName(QStringLiteral("PanelScreen"));
    screen_->setMinimumSize(320, 200);
    PanelDisplay = new TPlayerView(screen_);
    PanelDisplay->setObjectName(QStringLiteral("PanelDisplay"));
    PanelFGPreview = new QLabel(screen_);
    PanelFGPreview->setObjectName(QStringLiteral("PanelFGPreview"));
    PanelFGPreview->setAlignment(Qt::AlignCenter);
    PanelFGPreview->setWordWrap(true);
    // Set before the pages are added, so the cover has its picture on the first paint.
    ShowCoverPicture();
    // The display becomes page 0 and the cover page 1. ShowCover selects pages by widget, not by
    // index.
    screen_->addWidget(PanelDisplay);
    screen_->addWidget(PanelFGPreview);
    ShowCover(true);
    v->addWidget(screen_, 1);

    spSkinSlider1 = new TSeekSlider(Qt::Horizontal, this);
    spSkinSlider1->setObjectName(QStringLiteral("spSkinSlider1"));
    // Starts disabled; nothing in this file enables it.
    spSkinSlider1->setEnabled(false);
    v->addWidget(spSkinSlider1);

    pupmenuSnapshop = new QMenu(this);
    pupmenuSnapshop->setObjectName(QStringLiteral("pupmenuSnapshop"));
    pupmenuOpenfolder = new QAction(this);
    pupmenuOpenfolder->setObjectName(QStringLiteral("pupmenuOpenfolder"));
    pupmenuSeletimgfolder = new QAction(this);
    pupmenuSeletimgfolder->setObjectName(QStringLiteral("pupmenuSeletimgfolder"));
    pupmenuSnapshop->addActions({pupmenuOpenfolder, pupmenuSeletimgfolder});

    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    // Each icon is rendered at 20 pixels and shown at 18.
    auto small = [this](const char* name, TIcon icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(MakeIcon(icon, 20));
        b->setIconSize(QSize(18, 18));
        b->setAutoRaise(true);
        return b;
    };
    btnPlay = small("btnPlay", TIcon::Play);
    btnStopPlay = small("btnStopPlay", TIcon::Stop);
    btnSnapShot = small("btnSnapShot", TIcon::Snapshot);
    btnSnapshotFolder = small("btnSnapshotFolder", TIcon::Folder);
    btnSnapshotFolder->setMenu(pupmenuSnapshop);
    // InstantPopup makes a click open the menu at once instead of acting as a plain button.
    btnSnapshotFolder->setPopupMode(QToolButton::InstantPopup);
    // Nothing can play before a task is focused.
    btnPlay->setEnabled(false);
    btnStopPlay->setEnabled(false);
    btnSnapShot->setEnabled(false);
    // The starting text, with both position and duration at zero.
    Label1 = new QLabel(QStringLiteral("0:00:00 / 0:00:00"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    controls->addWidget(btnPlay);
    controls->addWidget(btnStopPlay);
    controls->addWidget(btnSnapShot);
    controls->addWidget(btnSnapshotFolder);
    controls->addStretch(1);
    controls->addWidget(Label1);
    v->addLayout(controls);

    chkEnableRealtimePreview = new QCheckBox(this);
    chkEnableRealtimePreview->setObjectName(QStringLiteral("chkEnableRealtimePreview"));
    // Checked by default; nothing here ties it to the ShowRTPreview setting.
    chkEnableRealtimePreview->setChecked(true);
    v->addWidget(chkEnableRealtimePreview);
}

void TMainPreview::ApplyTexts(const std::function<QString(LK)>& T) {
    lblPreview->setText(T(LK::Main_Preview));
    chkEnableRealtimePreview->setText(T(LK::Main_EnableRealtimePreview));
    btnPlay->setToolTip(T(LK::Hint_PlayHint));
    btnStopPlay->setToolTip(T(LK::Hint_StopPreHint));
    btnSnapShot->setToolTip(T(LK::Hint_SnapShotHint));
    btnSnapshotFolder->setToolTip(T(LK::Hint_OpenSnapShoHint));
    pupmenuOpenfolder->setText(T(LK::Main_Open_Imageoutput_folder));
    pupmenuSeletimgfolder->setText(T(LK::Main_Selete_Imageoutput_folder));
}

void TMainPreview::ShowCover(bool on) {
    // The cast gives both branches of the conditional one pointer type.
    screen_->setCurrentWidget(on ? static_cast<QWidget*>(PanelFGPreview) : PanelDisplay);
}

void TMainPreview::ShowWaiting() {
    // Sets the picture without switching pages, so it shows only while the cover is the current
    // page.
    PanelFGPreview->setPixmap(MakeIcon(TIcon::Film, 72).pixmap(72, 72));
}

void TMainPreview::ShowCoverMessage(const QString& text) {
    // QLabel::setText replaces any pixmap the cover held, and the cover is then brought to the
    // front.
    PanelFGPreview->setText(text);
    ShowCover(true);
}

void TMainPreview::ShowCoverPicture() {
    PanelFGPreview->setPixmap(MakeIcon(TIcon::Play, 72).pixmap(72, 72));
}

bool TMainPreview::CoverShown() const {
    // True exactly when the cover page is the current page.
    return screen_->currentWidget() == PanelFGPreview;
}

} // namespace clivora
