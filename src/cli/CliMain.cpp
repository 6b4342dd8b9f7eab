// clivora-cli: the program without a window.
//   clivora-cli --info FILE          the file information report as text
//   clivora-cli --probe FILE...      the probed source facts of each file
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "profiles/TOutFileSet.h"
#include "tasks/FileInfoReport.h"
#include "tasks/MediaProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

using namespace clivora;

namespace {

QTextStream& Out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& Err() {
    static QTextStream s(stderr);
    return s;
}

int Usage() {
    Err() << "usage: clivora-cli --info FILE\n"
             "       clivora-cli --probe FILE...\n";
    Err().flush();
    return 2;
}

QString B(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

void PrintProbe(const TOutFileSet& S, double Length, const QStringList& AudioList) {
    QTextStream& o = Out();
    o << "IFP_FileIndex=" << S.IFP_FileIndex << '\n';
    o << "IFP_VideoWidth=" << S.IFP_VideoWidth << '\n';
    o << "IFP_VideoHeight=" << S.IFP_VideoHeight << '\n';
    o << "IFP_VideoWidth_Original=" << S.IFP_VideoWidth_Original << '\n';
    o << "IFP_VideoHeight_Original=" << S.IFP_VideoHeight_Original << '\n';
    o << "IFP_VideoBitRate=" << S.IFP_VideoBitRate << '\n';
    o << "IFP_VideoFrameRate=" << QString::number(S.IFP_VideoFrameRate, 'g', 15) << '\n';
    o << "IFP_DisplayAspectRatio=" << S.IFP_DisplayAspectRatio << '\n';
    o << "IFP_AudioSampleRate=" << S.IFP_AudioSampleRate << '\n';
    o << "IFP_InputChannels=" << S.IFP_InputChannels << '\n';
    o << "IFP_AudioBitRate=" << QString::number(S.IFP_AudioBitRate, 'g', 15) << '\n';
    o << "IFP_InputAudioCodec=" << S.IFP_InputAudioCodec << '\n';
    o << "IFP_Caption=" << S.IFP_Caption << '\n';
    o << "IFP_IsRealVideo=" << B(S.IFP_IsRealVideo) << '\n';
    o << "IFP_IsMPEGVideo=" << B(S.IFP_IsMPEGVideo) << '\n';
    o << "IFP_IsMKVVideo=" << B(S.IFP_IsMKVVideo) << '\n';
    o << "IFP_IsAVIVideo=" << B(S.IFP_IsAVIVideo) << '\n';
    o << "IFP_IsTSVideo=" << B(S.IFP_IsTSVideo) << '\n';
    o << "IFP_IsMTSVideo=" << B(S.IFP_IsMTSVideo) << '\n';
    o << "IFP_IsAsfWVP2Video=" << B(S.IFP_IsAsfWVP2Video) << '\n';
    o << "IFP_AudioTrackIndex=" << S.IFP_AudioTrackIndex << '\n';
    o << "IFP_FirstVideoStreamIndex=" << S.IFP_FirstVideoStreamIndex << '\n';
    o << "IFP_FirstAudioStreamIndex=" << S.IFP_FirstAudioStreamIndex << '\n';
    o << "IFP_IOFileDuration=" << S.IFP_IOFileDuration << '\n';
    o << "IFP_ForceFormat=" << S.IFP_ForceFormat << '\n';
    o << "IFP_ACodecIslibfaad=" << B(S.IFP_ACodecIslibfaad) << '\n';
    o << "IFP_ACodecIswmalossless=" << B(S.IFP_ACodecIswmalossless) << '\n';
    o << "IFP_AudioCount=" << S.IFP_AudioCount << '\n';
    o << "IFP_ScanType=" << S.IFP_ScanType << '\n';
    o << "IFP_Format=" << S.IFP_Format << '\n';
    o << "SubTitleCount=" << S.AVSFile.SubTitleCount << '\n';
    o << "Length=" << static_cast<qint64>(Length) << '\n';
    for (const QString& label : AudioList)
        o << "AudioList=" << label << '\n';
}

int Probe(const QStringList& files) {
    int status = 0;
    bool first = true;
    for (const QString& file : files) {
        if (!first)
            Out() << '\n';
        first = false;
        Out() << "file: " << file << '\n';
        engine::TFFDecoder dec;
        if (!dec.LoadFile(QFile::encodeName(file).toStdString())) {
            Out() << "error: " << QString::fromUtf8(dec.LastErrMsg().c_str()) << '\n';
            status = 1;
            continue;
        }
        TOutFileSet S;
        S.IFP_FileIndex = 4;
        ProbeSource(file, S, dec);
        const int64_t d = dec.FileStreamInfo().Duration;
        double Length = d == engine::kNoTime ? 0 : static_cast<double>(d);
        QStringList AudioList;
        ReadAudioLabels(file, dec, Length, AudioList);
        dec.CloseFile();
        PrintProbe(S, Length, AudioList);
    }
    Out().flush();
    return status;
}

int Info(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        Err() << "error: " << file << ": no such file\n";
        Err().flush();
        return 1;
    }
    Out() << ReportAsText(BuildMediaInfoReport(file));
    Out().flush();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Clivora"));
    // The same texts as the window: the language file beside the program.
    LoadLanguage(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Languages/En.lang")));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString mode = args.takeFirst();
    if (mode == QStringLiteral("--info") && args.size() == 1)
        return Info(args.first());
    if (mode == QStringLiteral("--probe") && !args.isEmpty())
        return Probe(args);
    return Usage();
}
