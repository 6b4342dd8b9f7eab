#include "tasks/AddSource.h"

#include "common/BoundedRead.h"
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"
#include "tasks/MediaInfoDll.h"
#include "tasks/MediaProbe.h"
#include "tasks/TaskTreeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace clivora {

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

TAddOutcome AddSourceFile(const QString& path, TTaskTreeModel& model, engine::TFFEncoder& probe,
                          engine::TFFDecoder& dec, const TAddContext& ctx) {
    TAddOutcome out;
    // A named pipe, socket or device would block the decoder forever (or read endlessly): the
    // file itself is looked at, opened without waiting.
    if (const QString why = RegularFileProblem(path); !why.isEmpty()) {
        out.Message = path + QStringLiteral(": ") + why;
        return out;
    }
    // The decoder must open it. (Any name works: paths are Unicode end to end here.)
    if (!dec.LoadFile(QFile::encodeName(path).toStdString())) {
        out.Message = QString::fromUtf8(dec.LastErrMsg().c_str());
        return out;
    }
    // A subtitle or data file opens too, but there is nothing in it to convert: it is a file
    // the list cannot load, like one the decoder cannot open.
    if (dec.VideoStreamCount() == 0 && dec.AudioStreamCount() == 0) {
        dec.CloseFile();
        out.Message = path + QStringLiteral(": no video or audio stream");
        return out;
    }
    // Settings with the current profile, then the probe.
    auto S = TOutFileSet::ForProfile(ctx.ProfileStr, ctx.Profile1, ctx.Profile2);
    S->FileName = path;
    TMediaInfo info; // one MediaInfo reading serves the probe and the audio labels
    if (QFileInfo(path).isFile())
        info.Open(path);
    ProbeSource(path, *S, dec, &info);
    // Options, accepted by the probe engine.
    engine::TInputOptions IO;
    engine::TOutputOptions OO;
    try {
        SetInputOptions(IO, *S);
        SetOutputOptions(OO, *S, ctx.Build);
    } catch (const std::exception& e) {
        dec.CloseFile();
        out.Result = TAddOutcome::Refused;
        out.Message = QStringLiteral("Cannot convert, error: ") + QString::fromUtf8(e.what());
        return out;
    }
    const int task = probe.AddTask(IO.FileName, IO);
    if (task < 0) {
        dec.CloseFile();
        out.Result = TAddOutcome::Refused;
        out.Message = QStringLiteral("File open error! ") + QString::fromUtf8(probe.LastErrMsg().c_str());
        return out;
    }
    if (probe.SetOutput(task, OO.FileName, OO) < 0) {
        const QString why = QString::fromUtf8(probe.LastErrMsg().c_str());
        probe.RemoveTask(task);
        dec.CloseFile();
        out.Result = TAddOutcome::Refused;
        out.Message = QStringLiteral("Cannot convert, error: ") + why;
        return out;
    }
    // The record.
    const int64_t fileDuration = std::max<int64_t>(0, dec.FileStreamInfo().Duration);
    const int64_t seconds = (OO.EnableCliped ? OO.mTimeLength : fileDuration) / 1000000;
    TMyRec t;
    t.InputFileName = path;
    const double bitRate = CopiesSourceVideo(S->ProfileStr)
                               ? OutputBitRateEstimate(S->ProfileStr, path, static_cast<double>(fileDuration))
                               : static_cast<double>(OO.mVideoBitrate) + OO.mAudioBitrate;
    t.OutputSize = SizeEstimateText(bitRate, seconds * 1000000.0);
    t.Length = static_cast<double>(fileDuration);
    t.FileExt = GetProfileFileExt(S->ProfileStr);
    t.ImageIndex = nkFile;
    t.TitleIndex = -1;
    S->OutputFileName =
        model.MakeUniqueOutputName(ctx.Build.OutPath + QFileInfo(path).completeBaseName() + t.FileExt);
    t.OutputFileName = S->OutputFileName;
    t.Caption = QFileInfo(S->OutputFileName).completeBaseName();
    // 0 audio only, 2 a picture, 1 video.
    t.FileType = OO.mDisableVideo ? 0 : dec.FormatName() == "image2" ? 2 : 1;
    TTaskNode* node = model.AddNode(t, nullptr);
    S->IFP_FileIndex = nkFile;
    // A subtitle of the same name beside the source comes along.
    if (ctx.AutoLoadSubtitle && ctx.FindSubtitle) {
        S->SubtitleFile = ctx.FindSubtitle(path);
        S->SubtitleEnabled = !S->SubtitleFile.isEmpty();
    }
    node->Rec.OutFileSet = std::move(S);
    // The audio tracks for the audio box.
    ReadAudioLabels(path, dec, node->Rec.Length, node->Rec.AudioList, &info);
    node->Rec.InputLength = node->Rec.Length;
    model.NodeChanged(node);
    // The probe engine and the decoder are done with it.
    probe.RemoveTask(task);
    dec.CloseFile();
    out.Result = TAddOutcome::Added;
    out.Node = node;
    return out;
}

QStringList ListFolderFiles(const QString& folder, bool recursive) {
    QStringList out;
    const QDir dir(folder.trimmed());
    if (folder.trimmed().isEmpty() || !dir.exists())
        return out;
    // Regular files only: pipes, sockets and devices are skipped (opening one could hang).
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files)
        if (IsRegularFile(f.filePath()))
            out << f.filePath();
    if (recursive) {
        const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo& d : subs)
            if (!d.isSymLink()) // a link back up the tree must not loop forever
                out << ListFolderFiles(d.filePath(), true);
    }
    return out;
}

} // namespace clivora
