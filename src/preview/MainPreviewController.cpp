#include "preview/MainPreviewController.h"

#include "preview/MainPreview.h"
#include "preview/PreviewPlayer.h"
#include "ui/Icons.h"

#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace clivora {

TMainPreviewController::TMainPreviewController(TMainPreview& view, const TMainState& state, QObject* parent)
    : QObject(parent), view_(view), state_(state) {
    connect(view_.btnStopPlay, &QToolButton::clicked, this, &TMainPreviewController::StopPreview);
}

bool TMainPreviewController::PlayEnabled(const TSelectionFacts& sel) const {
    return player_ && TCommandRules::Play(sel, state_);
}

void TMainPreviewController::SelectionChanged(const TSelectionFacts& sel) {
    if (!state_.Converting)
        StopPreview();
    view_.btnPlay->setEnabled(PlayEnabled(sel));
}

void TMainPreviewController::DisablePlay() { view_.btnPlay->setEnabled(false); }

void TMainPreviewController::StopPreview() {
    view_.ShowCover(true);
    if (!view_.btnStopPlay->isEnabled())
        return; // nothing plays
    if (player_)
        player_->Stop(true);
    view_.btnPlay->setIcon(MakeIcon(TIcon::Play, 20));
    view_.Label1->setText(QStringLiteral("0:00:00 / 0:00:00"));
    view_.spSkinSlider1->setValue(0);
    view_.btnStopPlay->setEnabled(false);
}

} // namespace clivora
