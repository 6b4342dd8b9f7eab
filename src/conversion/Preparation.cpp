#include "conversion/Preparation.h"

#include <QFile>
#include <exception>

namespace clivora {

TPreparedTask PrepareTask(TOutFileSet& S, const TBuildContext& ctx) {
    TPreparedTask p;
    S.hasAutoPadBlackBar = false;
    S.hasAutoCropLeftRight = false;
    S.ChangeToDisplayAspectRatio = S.IFP_DisplayAspectRatio;
    // Sources that need a script (subtitles, joins, automatic bars) get it here once scripts
    // exist; until then every task reads its source directly.
    S.toAVSFileName.clear();
    try {
        SetInputOptions(p.Input, S);
        SetOutputOptions(p.Output, S, ctx);
    } catch (const std::exception& e) {
        p.Error = QString::fromUtf8(e.what());
        return p;
    }
    p.InputFileName = QFile::decodeName(QByteArray::fromStdString(p.Input.FileName));
    p.OutputFileName = S.OutputFileName;
    p.NeedsHooks = p.Output.VideoInputHook || p.Output.VideoOutputHook || p.Output.AudioOutputHook;
    return p;
}

} // namespace clivora
