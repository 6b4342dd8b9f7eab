// Every profile we ship, on three kinds of source, builds options that our engine and the ffmpeg
// command both accept and convert (half a second of output each).
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "engine/OptionParser.h"
#include "i18n/Language.h"
#include "options/OutputOptions.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "tasks/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace clivora;
using namespace std::chrono_literals;

namespace {

bool Ffmpeg(const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    if (!p.waitForFinished(120000))
        return false;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(ShippedProfiles, BuildOptionsBothConvertersAccept) {
    ResetLanguage();
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.mp4"), dvd = dir.filePath("tv.mpg"), song = dir.filePath("song.m4a");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1:sample_rate=48000", "-filter_complex",
                        "[1]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]", "-map", "0", "-map", "[a]", "-c:v",
                        "libx264", "-c:a", "aac", wide}));
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1", "-ac", "2", "-c:v", "mpeg2video", "-aspect", "4:3", "-c:a", "mp2", dvd}));
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-ac", "2", "-c:a", "aac", song}));

    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv")));
    TBuildContext ctx;
    ctx.OutPath = dir.path() + "/";
    ctx.CPUThreadsCount = 2;
    ctx.EncoderExists = [](const QString& n) { return avcodec_find_encoder_by_name(n.toLatin1().constData()); };

    int n = 0;
    QStringList failures;
    for (const QString& source : {wide, dvd, song}) {
        engine::TFFDecoder dec;
        ASSERT_TRUE(dec.LoadFile(source.toStdString()));
        TOutFileSet probed;
        ProbeSource(source, probed, dec);
        dec.CloseFile();
        probed.FileName = source;
        for (int c = 0; c < static_cast<int>(cat.Categories.size()); ++c) {
            for (int r = 0; r < cat.ProfileCount(c); ++r) {
                TOutFileSet S = probed;
                S.ProfileStr = cat.sgProfile.At(c, r);
                S.OutputFileName = ctx.OutPath + QString("out%1").arg(n++) + GetProfileFileExt(S.ProfileStr);
                S.MyExtOptions = " -t 0.5";
                engine::TInputOptions IO;
                engine::TOutputOptions OO;
                SetInputOptions(IO, S);
                SetOutputOptions(OO, S, ctx);
                const std::string what = ProfileName(S.ProfileStr).toStdString() + " on " +
                                         QFileInfo(source).fileName().toStdString() + ": " + OO.Options;

                engine::TFFEncoder e;
                const int t = e.AddTask(IO.FileName, IO);
                ASSERT_GE(t, 0) << e.LastErrMsg();
                ASSERT_GE(e.SetOutput(t, OO.FileName, OO), 0) << what << " -> " << e.LastErrMsg();
                std::promise<engine::TTerminateInfo> done;
                bool set = false;
                e.OnTerminate = [&](engine::TFFEncoder&, const engine::TTerminateInfo& i) {
                    if (!set) {
                        set = true;
                        done.set_value(i);
                    }
                };
                e.Start();
                auto fut = done.get_future();
                ASSERT_EQ(fut.wait_for(120s), std::future_status::ready) << what;
                const engine::TTerminateInfo info = fut.get();

                QStringList args = IO.Options.empty() ? QStringList()
                                                      : QString::fromStdString(IO.Options).split(' ', Qt::SkipEmptyParts);
                args << "-i" << source;
                for (const std::string& a : engine::SplitOptions(OO.Options))
                    args << QString::fromStdString(a);
                args << QString::fromStdString(OO.FileName) + ".ref" + GetProfileFileExt(S.ProfileStr);
                QString err;
                const bool ffOk = Ffmpeg(args, &err);
                // Both converters agree, and a failure says why.
                EXPECT_EQ(info.Finished, ffOk) << what << " -> ours: " << info.ExceptionMsg
                                               << " ffmpeg: " << err.toStdString();
                if (!info.Finished) {
                    EXPECT_FALSE(info.ExceptionMsg.empty());
                    failures << ProfileName(S.ProfileStr) + " on " + QFileInfo(source).fileName();
                }
            }
        }
    }
    // The PSP muxer needs a picture: a video-less source cannot become a PSP file.
    EXPECT_EQ(failures, QStringList({"PSP on song.m4a"}));
}
