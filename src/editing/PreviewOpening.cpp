/*
 * Carries out a preview-opening job on a worker thread. If asked, it first probes a file for its
 * duration and first video stream size. When Open is set, it then gets the preview script or the
 * source and prepares it for the player. Every result is written back into the job.
 */
#include "editing/PreviewOpening.h"

#include "engine/Decoder.h"
#include "engine/Logger.h"

#include <QFile>

namespace clivora {

QString GetPreviewFileName(TOutFileSet& S, const TPreviewControls& c, QStringList& memo,
                           const TScriptEnv& env) {
    // Without a place for scripts the source plays as it is.
    if (env.TempFolder.isEmpty()) return S.FileName;
    try {
        return GetAVSFileName(S, c, memo, env);
    } catch (const std::exception& e) {
        // The source itself is the next best preview.
        engine::TFFLogger::Instance().Log(engine::TLogLevel::llWarning,
                                          std::string("Edit preview: no preview script: ") + e.what());
        // Logged as a warning, because the preview still plays from the source.
        return S.FileName;
    }
}

void RunPreviewOpening(TPreviewOpening& job) {
    if (!job.ProbeFile.isEmpty()) {
        engine::TFFDecoder decoder;
        // encodeName gives the local 8-bit form of the path, which the decoder takes as
        // std::string.
        if (decoder.LoadFile(QFile::encodeName(job.ProbeFile).toStdString())) {
            // Probed and the size fields change only when the file loads; otherwise they keep the
            // values the job came with.
            job.Probed = true;
            const int64_t d = decoder.FileStreamInfo().Duration;
            // kNoTime becomes 0, which is the job's "length unknown".
            job.Duration = d == engine::kNoTime ? 0 : d;
            const engine::TVideoStreamInfo v = decoder.FirstVideoStreamInfo();
            job.Width = v.Width;
            job.Height = v.Height;
        }
    }
    if (!job.Open) return;
    TScriptEnv env;
    env.ProgramFolder = job.ProgramFolder;
    env.TempFolder = job.TempFolder;
    // This points into the job's own State copy, so counters the script moves travel back with the
    // job.
    env.State = &job.State;
    QStringList memo;
    job.PreviewName = GetPreviewFileName(job.Settings, job.Controls, memo, env);
    // An empty name leaves Prepared unset.
    if (job.PreviewName.isEmpty()) return;
    job.Prepared = std::make_shared<engine::TPreparedSource>(
        engine::TFFPlayer::PrepareOpen(QFile::encodeName(job.PreviewName).toStdString(), job.InputOptions));
}

} // namespace clivora
