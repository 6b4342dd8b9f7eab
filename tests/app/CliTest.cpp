// clivora-cli as a user runs it: a real process on files made here.
#include "OddFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <signal.h>

namespace {

struct TRun {
    int Code = -1;
    QString Out, Err;
};

// A user whose home is home: the program's writable files go there, not to the tester's.
void AsUser(QProcess& p, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    p.setProcessEnvironment(env);
}

// A run still going after `most` milliseconds has hung: it is killed, and its code is -1.
TRun Cli(const QStringList& args, const QString& home,
         const QString& program = QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"), int most = 120000) {
    QProcess p;
    AsUser(p, home);
    p.start(program, args);
    if (!p.waitForFinished(most)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

struct CliFixture : ::testing::Test {
    static QTemporaryDir* dir;
    static QString clip;
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        clip = dir->filePath("clip one.mp4");
        ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-f", "lavfi",
                                              "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", clip}));
        QDir().mkpath(dir->filePath("out"));
        QDir().mkpath(dir->filePath("home"));
    }
    static void TearDownTestSuite() { delete dir; }
};
QTemporaryDir* CliFixture::dir = nullptr;
QString CliFixture::clip;

} // namespace

TEST_F(CliFixture, ProbeAndInfo) {
    TRun r = Cli({"--probe", clip, dir->filePath("nothing.mp4")}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 1); // one file could not be opened
    const QStringList blocks = r.Out.split("\n\n");
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(blocks[0].startsWith("file: " + clip + "\n"));
    EXPECT_TRUE(blocks[0].contains("\nIFP_VideoWidth=320\n"));
    EXPECT_TRUE(blocks[0].endsWith("\nAudioList=aac, 1ch [x1]"));
    EXPECT_TRUE(blocks[1].contains("error: "));

    r = Cli({"--info", clip}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(r.Out.startsWith("General\n  File Name : " + clip + "\n"));
    EXPECT_TRUE(r.Out.contains("\nVideo\n  Resolution: 320 x 240"));

    EXPECT_EQ(Cli({"--bogus"}, dir->filePath("home")).Code, 2);
}

// Every file named on the command line that is no regular file (a pipe nobody writes to, a link
// to /dev/zero, a folder where a file belongs) is refused at once, by what it is, with the exit
// code of its kind of error: never waited for (a hung run is killed and fails), never read
// without end.
TEST_F(CliFixture, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
    QTemporaryDir odd, out;
    const std::string folder = QFile::encodeName(odd.path()).toStdString();
    const struct {
        const char* What;
        std::function<QStringList(const QString&)> Args;
        int Code;
        bool Folders; // a folder is refused too (a folder of sources is not)
        bool OnStdout; // --probe reports on standard output
    } cases[] = {
        {"--subtitle", [&](const QString& f) { return QStringList{"--output", out.path(), "--subtitle", f, clip}; }, 2,
         true, false},
        {"--edits", [&](const QString& f) { return QStringList{"--output", out.path(), "--edits", f, clip}; }, 2, true,
         false},
        {"--info", [](const QString& f) { return QStringList{"--info", f}; }, 1, true, false},
        {"--probe", [](const QString& f) { return QStringList{"--probe", f}; }, 1, true, true},
        {"a source", [&](const QString& f) { return QStringList{"--output", out.path(), f}; }, 1, false, false},
        // A script source whose source is the odd file.
        {"DirectShowSource in a script",
         [&](const QString& f) {
             const QString script = odd.filePath("reads-" + QFileInfo(f).fileName() + ".avs");
             QFile s(script);
             EXPECT_TRUE(s.open(QIODevice::WriteOnly));
             s.write("return DirectShowSource(\"" + f.toUtf8() + "\")\n");
             return QStringList{"--output", out.path(), script};
         },
         1, true, false},
    };
    for (const auto& c : cases)
        for (const clivora::test::TOddFile& f : clivora::test::MakeOddFiles(folder, c.What + std::string("-"), ".srt")) {
            if (!c.Folders && QFileInfo(QString::fromStdString(f.Path)).isDir()) continue;
            SCOPED_TRACE(std::string(c.What) + " of " + f.What);
            const TRun r = Cli(c.Args(QString::fromStdString(f.Path)), dir->filePath("home"),
                               QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"), 20000);
            EXPECT_EQ(r.Code, c.Code) << r.Err.toStdString();
            EXPECT_TRUE((c.OnStdout ? r.Out : r.Err).contains("not a regular file")) << r.Out.toStdString() << r.Err.toStdString();
        }
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(CliFixture, ListProfilesAndDryRun) {
    TRun list = Cli({"--list-profiles"}, dir->filePath("home"));
    ASSERT_EQ(list.Code, 0);
    const QStringList profiles = list.Out.split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(profiles.size(), 40);
    EXPECT_EQ(profiles.first(), "General Video/MP4 - H.264/AAC, source size");

    const QString out = dir->filePath("out");
    TRun r = Cli({"--dry-run", "--profile", "General Video/AVI - Xvid/MP3", "--output", out, clip, clip,
                  dir->filePath("nothing.mp4")},
                 dir->filePath("home"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("nothing.mp4"));
    const QStringList blocks = r.Out.trimmed().split("\n\n");
    ASSERT_EQ(blocks.size(), 2);
    const QStringList first = blocks[0].split('\n');
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0], "input: " + clip);
    EXPECT_EQ(first[1], "input options: ");
    EXPECT_EQ(first[2], "output: " + out + "/clip one.avi");
    EXPECT_TRUE(first[3].startsWith("output options:  -b:v 1200k -b:a 128k -s 640x480"));
    EXPECT_TRUE(first[3].contains("-c:v libxvid"));
    EXPECT_TRUE(blocks[1].contains("output: " + out + "/clip one_1.avi")); // the same source twice

    // A folder without media converts nothing, and says so.
    QDir().mkpath(dir->filePath("empty"));
    const TRun empty = Cli({"--dry-run", "--output", out, dir->filePath("empty")}, dir->filePath("home"));
    EXPECT_EQ(empty.Code, 1);
    EXPECT_TRUE(empty.Err.contains("nothing to convert")) << empty.Err.toStdString();
    // A subtitle opens as a file but holds nothing to convert: it is refused by name.
    QFile srt(dir->filePath("empty/only.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,100 --> 00:00:00,900\nHello\n\n");
    srt.close();
    const TRun subtitle = Cli({"--dry-run", "--output", out, srt.fileName()}, dir->filePath("home"));
    EXPECT_EQ(subtitle.Code, 1);
    EXPECT_TRUE(subtitle.Err.contains(srt.fileName() + ": no video or audio stream")) << subtitle.Err.toStdString();

    EXPECT_EQ(Cli({"--dry-run", "--profile", "Nope/Nothing", clip}, dir->filePath("home")).Code, 2);
    EXPECT_EQ(Cli({"--dry-run", "--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, clip},
                  dir->filePath("home")).Code, 0);
}

// What a killed run left (a part file in its output folder, its own temporary folder) is swept
// by the next run that converts; a dry run, a listing and a report delete nothing.
TEST_F(CliFixture, OnlyARunThatConvertsSweepsWhatKilledRunsLeft) {
    // A program folder of its own, so that its Temp/ is this test's.
    QTemporaryDir prog, outDir;
    for (const char* name : {"clivora-cli", "QZVCP.qzv"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/") + name, prog.filePath(name)));
    QFile::setPermissions(prog.filePath("clivora-cli"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    const QString program = prog.filePath("clivora-cli");
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QString temp = prog.filePath("Temp");
    ASSERT_TRUE(QDir().mkpath(temp + "/cli-2147483632")); // beyond pid_max: that run is gone
    write(temp + "/cli-2147483632/1.srt", "1\n00:00:00,000 --> 00:00:01,000\nx\n");
    write(temp + "/cli-2147483632/~temp0.avs", "return Blackness\n");
    write(temp + "/~outfolders.lst", QFile::encodeName(outDir.path()) + "\n");
    const QString part = outDir.filePath(".clip one.mp4.2147483632.clivora-part");
    write(part, "half");
    const QString out = outDir.filePath("out");
    const QList<QStringList> touchNothing{
        {"--list-profiles"},
        {"--info", clip},
        {"--probe", clip},
        {"--dry-run", "--output", out, clip},
    };
    for (const QStringList& args : touchNothing) {
        const TRun r = Cli(args, dir->filePath("home"), program);
        EXPECT_EQ(r.Code, 0) << args.join(' ').toStdString() << r.Err.toStdString();
        EXPECT_TRUE(QFile::exists(part)) << args.join(' ').toStdString();
        EXPECT_TRUE(QFile::exists(temp + "/cli-2147483632/1.srt")) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << args.join(' ').toStdString();
    }
    const TRun r = Cli({"--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, clip}, dir->filePath("home"),
                       program);
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFileInfo::exists(temp + "/cli-2147483632"));
    // Nor does the run leave a folder of its own.
    EXPECT_EQ(QDir(temp).entryList({"cli-*"}, QDir::AllEntries | QDir::System), QStringList());
}

TEST_F(CliFixture, ConvertsABatchAndReportsFailures) {
    QTemporaryDir outDir;
    const QString out = outDir.path();
    // A file that opens but cannot be decoded past its header costs only itself.
    const QString broken = dir->filePath("broken.mp4");
    {
        QFile src(clip), dst(broken);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly) && dst.open(QIODevice::WriteOnly));
        dst.write(src.read(600));
    }
    TRun r = Cli({"--threads", "2", "--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, clip, clip},
                 dir->filePath("home"));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    for (const QString& name : {QStringLiteral("clip one.mp3"), QStringLiteral("clip one_1.mp3")}) {
        EXPECT_TRUE(r.Out.contains("done: " + out + "/" + name)) << r.Out.toStdString();
        EXPECT_GT(QFileInfo(out + "/" + name).size(), 1000);
    }

    r = Cli({"--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, broken}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("broken.mp4")) << r.Err.toStdString();

    // A missing output folder is made, as the window makes its own; a dry run only says so.
    const QString made = out + "/made/here";
    r = Cli({"--dry-run", "--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", made, clip}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith("would create the output folder " + made + "/\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("output: " + made + "/clip one.mp3\n")) << r.Out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(made));
    r = Cli({"--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", made, clip}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("done: " + made + "/clip one.mp3")) << r.Out.toStdString();
    // A file where the folder should be is no folder to make.
    EXPECT_EQ(Cli({"--output", clip, clip}, dir->filePath("home")).Code, 2);
}

TEST_F(CliFixture, FFmpegsOwnWarningsStayOffTheTerminalUnlessVerbose) {
    // Raw ADTS audio has no duration of its own: FFmpeg warns while estimating it.
    const QString adts = dir->filePath("tone.aac");
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", adts}));
    const QString out = dir->filePath("out");
    TRun quiet = Cli({"--dry-run", "--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, adts},
                     dir->filePath("home"));
    EXPECT_EQ(quiet.Code, 0) << quiet.Err.toStdString();
    EXPECT_FALSE(quiet.Err.contains("Estimating duration")) << quiet.Err.toStdString();
    TRun loud = Cli({"--dry-run", "--verbose", "--profile", "Audio/MP3 - MPEG Layer-3 Audio", "--output", out, adts},
                    dir->filePath("home"));
    EXPECT_EQ(loud.Code, 0);
    EXPECT_TRUE(loud.Err.contains("Estimating duration")) << loud.Err.toStdString();

    TRun threads = Cli({"--threads", "99", clip}, dir->filePath("home"));
    EXPECT_EQ(threads.Code, 2);
    EXPECT_TRUE(threads.Err.contains("from 1 to 20")) << threads.Err.toStdString();
}

// A full disk (here a file-size limit) fails the task: no "done", nothing half-written left.
TEST_F(CliFixture, AFullDiskFailsTheTaskAndKeepsNothingHalfWritten) {
    QTemporaryDir outDir;
    QProcess p;
    AsUser(p, dir->filePath("home"));
    // 8 blocks of 512 bytes: the header fits, the first packets do not.
    p.start("bash", {"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"),
                     "--profile", "General Video/MP4 - H.264/AAC 640x360", "--output", outDir.path(), clip});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput()), err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_FALSE(out.contains("done:")) << out.toStdString();
    EXPECT_EQ(err.count("(ID:002)"), 1) << err.toStdString(); // said once, with the task's name
    EXPECT_TRUE(err.contains("clip one.mp4 -- (ID:002)")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(outDir.filePath("clip one.mp4")));
}

TEST_F(CliFixture, ADamagedCatalogueIsListedAsFarAsItGoesAndSaidToBeDamaged) {
    // A program folder of its own: the executable beside a catalogue cut in the middle.
    QTemporaryDir prog;
    ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"), prog.filePath("clivora-cli")));
    QFile::setPermissions(prog.filePath("clivora-cli"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    QFile shipped(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    QFile cut(prog.filePath("QZVCP.qzv"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.left(whole.indexOf('\n', whole.size() / 2) - 9));
    cut.close();
    auto run = [&](const QStringList& args) { return Cli(args, dir->filePath("home"), prog.filePath("clivora-cli")); };
    const TRun list = run({"--list-profiles"});
    EXPECT_EQ(list.Code, 1);
    EXPECT_TRUE(list.Err.contains("warning: The profile catalogue " + prog.filePath("QZVCP.qzv") + " is damaged"))
        << list.Err.toStdString();
    EXPECT_GT(list.Out.count('\n'), 5); // what decodes is still listed
    // An empty catalogue is no catalogue.
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.close();
    const TRun empty = run({"--list-profiles"});
    EXPECT_EQ(empty.Code, 1);
    EXPECT_TRUE(empty.Out.isEmpty());
    EXPECT_TRUE(empty.Err.contains("empty or damaged")) << empty.Err.toStdString();
}

// A sanitizer build runs several times slower, and checks for leaks after main: it gets longer.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kWithinASecond = 4000;
#else
constexpr qint64 kWithinASecond = 1000;
#endif

// Ctrl-C, a polite kill and a closed terminal stop the run alike, whatever it is doing: within a
// second it says "stopped" and exits with 1, and leaves no output, part file or temporary file.
// Each phase is made long enough to be caught in, and the signal goes once the phase shows.
TEST_F(CliFixture, AnInterruptStopsEveryPhaseAtOnceAndLeavesNothing) {
    const QString longClip = dir->filePath("long.mp4");
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x480:duration=30", "-f", "lavfi", "-i",
                                          "sine=duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                          longClip}));
    // Some hundred thousand lines: seconds to read and prepare.
    const QString bigSubtitle = dir->filePath("big.srt");
    {
        QFile f(bigSubtitle);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        auto time = [](int ms) {
            return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        };
        for (int i = 0; i < 300000; ++i)
            f.write(QString("%1\n%2 --> %3\nLine %1 of a long subtitle\n\n").arg(i + 1).arg(time(i * 50), time(i * 50 + 40)).toUtf8());
    }
    // Many sources (hard links: the process's open files show their names): seconds to probe.
    QTemporaryDir many;
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(::link(QFile::encodeName(clip).constData(),
                         QFile::encodeName(many.filePath(QString("clip%1.mp4").arg(i))).constData()),
                  0);
    // A program folder of its own, so that its Temp/ is this test's.
    QTemporaryDir prog;
    for (const char* name : {"clivora-cli", "QZVCP.qzv", "Plugins/DPF.pat"}) {
        QDir().mkpath(QFileInfo(prog.filePath(name)).path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/") + name, prog.filePath(name))) << name;
    }
    QFile::setPermissions(prog.filePath("clivora-cli"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    const QString temp = prog.filePath("Temp");

    // Whether the process holds a file under folder open now.
    auto reading = [](qint64 pid, const QString& folder) {
        for (const QFileInfo& fd : QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(folder + "/")) return true;
        return false;
    };
    // A progress line beyond 0 %.
    auto converting = [](const QString& out) {
        return QRegularExpression(" (?!0\\.00%)\\d+\\.\\d\\d% ").match(out).hasMatch();
    };
    const struct {
        const char* Phase;
        QStringList Args;
        std::function<bool(qint64, const QString&)> Shows; // the process, what it wrote
    } phases[] = {
        {"probing", {many.path()}, [&](qint64 pid, const QString&) { return reading(pid, many.path()); }},
        {"preparing a subtitle", {"--subtitle", bigSubtitle, longClip},
         // Its script is written, and read through with the subtitle.
         [&](qint64, const QString&) {
             return !QDir(temp).entryList({"cli-*"}, QDir::Dirs).isEmpty() &&
                    !QDir(temp + "/" + QDir(temp).entryList({"cli-*"}, QDir::Dirs).value(0))
                         .entryList({"*.avs"}, QDir::Files)
                         .isEmpty();
         }},
        {"converting", {longClip}, [&](qint64, const QString& out) { return converting(out); }},
        {"joining", {"--join", longClip, longClip}, [&](qint64, const QString& out) { return converting(out); }},
    };
    for (const auto& phase : phases)
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(phase.Phase) + ", signal " + std::to_string(sig));
            QTemporaryDir outDir;
            QProcess p;
            AsUser(p, dir->filePath("home"));
            p.start(prog.filePath("clivora-cli"),
                    QStringList{"--threads", "1", "--profile", "General Video/MP4 - H.264/AAC 854x480", "--output",
                                outDir.path()} +
                        phase.Args);
            ASSERT_TRUE(p.waitForStarted());
            QString out;
            QElapsedTimer waited;
            waited.start();
            while (!phase.Shows(p.processId(), out) && p.state() == QProcess::Running && waited.elapsed() < 60000) {
                p.waitForReadyRead(20);
                out += QString::fromUtf8(p.readAllStandardOutput());
            }
            ASSERT_EQ(p.state(), QProcess::Running) << "ended before it was seen " << phase.Phase << ": " << out.toStdString();
            ASSERT_TRUE(phase.Shows(p.processId(), out)) << out.toStdString();
            QElapsedTimer stopping;
            stopping.start();
            ::kill(static_cast<pid_t>(p.processId()), sig);
            const bool ended = p.waitForFinished(10000);
            const qint64 ms = stopping.elapsed();
            if (!ended) p.kill();
            ASSERT_TRUE(ended);
            EXPECT_LT(ms, kWithinASecond);
            out += QString::fromUtf8(p.readAllStandardOutput());
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
            EXPECT_TRUE(err.endsWith("stopped\n")) << err.toStdString();
            EXPECT_FALSE(out.contains("done:")) << out.toStdString();
            const QStringList left = QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
            const QStringList runFolders = QDir(temp).entryList({"cli-*"}, QDir::AllEntries | QDir::System);
            EXPECT_TRUE(runFolders.isEmpty()) << runFolders.join(", ").toStdString();
        }
}

using clivora::test::BandMean;
using clivora::test::GreyFrame;
using clivora::test::MeanDiff;
using clivora::test::Probe;
using clivora::test::Seconds;

// Three files of different sizes, rates and sound become one output with the profile's streams
// and the length of all three; a file that needs a script sends the join through one.
TEST_F(CliFixture, JoinsFilesThatDifferIntoOneOutput) {
    QTemporaryDir work;
    const QString a = work.filePath("a.mp4"), b = work.filePath("b.mkv"), c = work.filePath("c.avi");
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi",
                                          "-i", "sine=frequency=300:duration=2:sample_rate=44100", "-c:v", "libx264",
                                          "-c:a", "aac", a}));
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30000/1001:duration=1.5",
                                          "-f", "lavfi", "-i", "sine=frequency=600:duration=1.5:sample_rate=48000",
                                          "-ac", "6", "-c:v", "libx264", "-c:a", "aac", b}));
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "smptebars=size=176x144:rate=15:duration=1", "-c:v",
                                          "mpeg4", c}));
    const QString profile = "General Video/MP4 - H.264/AAC 640x360";
    QTemporaryDir outDir;
    const QString out = outDir.path();

    TRun dry = Cli({"--dry-run", "--join", "--profile", profile, "--output", out, a, b, c}, dir->filePath("home"));
    ASSERT_EQ(dry.Code, 0) << dry.Err.toStdString();
    EXPECT_TRUE(dry.Out.startsWith("input: " + a + "\ninput: " + b + "\ninput: " + c + "\n")) << dry.Out.toStdString();
    EXPECT_TRUE(dry.Out.contains("output: " + out + "/Merge1.mp4\n"));
    EXPECT_FALSE(dry.Out.contains("script:"));  // plain files: the engine joins them
    EXPECT_FALSE(dry.Out.contains("\n\n"));     // one task: the members are not converted apart

    // Joined by the engine, then (a subtitle beside the first file) through the merge script.
    QTemporaryDir joined[2];
    for (const bool viaScript : {false, true}) {
        if (viaScript) {
            QFile srt(work.filePath("a.srt"));
            ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
            srt.write("1\n00:00:00,200 --> 00:00:01,800\nJOINED\n\n");
        }
        QTemporaryDir& each = joined[viaScript];
        TRun r = Cli({"--verbose", "--join", "--profile", profile, "--output", each.path(), a, b, c}, dir->filePath("home"));
        const QString merged = each.path() + "/Merge1.mp4";
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains("done: " + merged)) << r.Out.toStdString();
        EXPECT_FALSE(r.Err.contains("Script error")) << r.Err.toStdString();
        EXPECT_EQ(QDir(each.path()).entryList(QDir::Files).size(), 1); // the members are not converted apart
        EXPECT_EQ(Probe(merged, "v:0", "width") + "x" + Probe(merged, "v:0", "height"), "640x360") << viaScript;
        EXPECT_EQ(Probe(merged, "a:0", "channels"), "2") << viaScript;
        EXPECT_EQ(Probe(merged, "a:0", "sample_rate"), "44100") << viaScript;
        EXPECT_NEAR(Seconds(merged, "v:0"), 4.5, 0.2) << viaScript;
        EXPECT_NEAR(Seconds(merged, "a:0"), Seconds(merged, "v:0"), 0.2) << viaScript;
    }
    // The subtitle is on the first member's pictures, at the bottom, and not on the second's:
    // against the same merge script with the subtitle shown only at the very start.
    QFile early(work.filePath("a.srt"));
    ASSERT_TRUE(early.open(QIODevice::WriteOnly));
    early.write("1\n00:00:00,000 --> 00:00:00,100\nJOINED\n\n");
    early.close();
    QTemporaryDir untitled;
    ASSERT_EQ(Cli({"--join", "--profile", profile, "--output", untitled.path(), a, b, c}, dir->filePath("home")).Code, 0);
    const int w = 160, h = 90;
    const QString plain = untitled.path() + "/Merge1.mp4", titled = joined[1].path() + "/Merge1.mp4";
    const QByteArray p1 = GreyFrame(plain, 1.0, w, h), t1 = GreyFrame(titled, 1.0, w, h);
    const QByteArray p2 = GreyFrame(plain, 3.0, w, h), t2 = GreyFrame(titled, 3.0, w, h);
    for (const QByteArray* f : {&p1, &t1, &p2, &t2})
        ASSERT_EQ(f->size(), w * h);
    EXPECT_GT(MeanDiff(p1, t1, w, h * 3 / 4, h), 1.5);
    EXPECT_LT(MeanDiff(p1, t1, w, 0, h / 2), 0.5);
    EXPECT_LT(MeanDiff(p2, t2, w, 0, h), 0.5);
    // --join with one file has nothing to join.
    EXPECT_EQ(Cli({"--join", "--output", out, a}, dir->filePath("home")).Code, 1);
}

// A subtitle beside a source, or one named with --subtitle, is burnt into the picture: the
// bottom of a frame changes, the top does not. A six-channel source comes out in stereo with
// sound on both sides.
TEST_F(CliFixture, BurnsInSubtitlesAndMixesSurroundDown) {
    QTemporaryDir work;
    QDir().mkpath(work.filePath("plain"));
    QDir().mkpath(work.filePath("beside"));
    const QString plain = work.filePath("plain/show.mkv"), beside = work.filePath("beside/show.mkv");
    // Six channels, each its own tone; the picture holds still so frames compare.
    ASSERT_TRUE(clivora::test::MakeMedia(
        {"-f", "lavfi", "-i", "color=c=0x406080:size=640x360:rate=25:duration=3", "-filter_complex",
         "sine=f=300:d=3[a];sine=f=400:d=3[b];sine=f=500:d=3[c];sine=f=60:d=3[d];sine=f=700:d=3[e];sine=f=800:d=3[f];"
         "[a][b][c][d][e][f]amerge=inputs=6[s]",
         "-map", "0:v", "-map", "[s]", "-c:v", "libx264", "-c:a", "aac", plain}));
    ASSERT_TRUE(QFile::copy(plain, beside));
    const QByteArray cue = "1\n00:00:00,000 --> 00:00:03,000\nWWWWWWWWWWWWWWWW\n\n";
    for (const QString& name : {work.filePath("beside/show.srt"), work.filePath("words.srt")}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cue);
    }
    const QString profile = "General Video/MP4 - H.264/AAC 640x360";
    QTemporaryDir o1, o2, o3;
    const TRun dry = Cli({"--dry-run", "--profile", profile, "--output", o2.path(), beside}, dir->filePath("home"));
    EXPECT_TRUE(dry.Out.contains("\nscript:\n  try{SetMemoryMax(")) << dry.Out.toStdString();
    EXPECT_TRUE(dry.Out.contains("\n  A=MiltChannels(A)\n"));
    EXPECT_TRUE(dry.Out.contains("\n  clip=TextSub(clip,\""));
    EXPECT_TRUE(dry.Out.endsWith("\n  " + QString::fromLatin1(
                                              "}Catch(err_msg){Blackness.Subtitle(\"Errors occur in the video file! Please "
                                              "contact us for help. \",text_color=$FF0000,size=23, x=5, y=280)"
                                              ".FlipVertical()}\n")));
    const TRun r1 = Cli({"--profile", profile, "--output", o1.path(), plain}, dir->filePath("home"));
    const TRun r2 = Cli({"--verbose", "--profile", profile, "--output", o2.path(), beside}, dir->filePath("home"));
    const TRun r3 = Cli({"--verbose", "--profile", profile, "--output", o3.path(), "--subtitle", work.filePath("words.srt"),
                         plain},
                        dir->filePath("home"));
    for (const TRun* r : {&r1, &r2, &r3}) {
        ASSERT_EQ(r->Code, 0) << r->Err.toStdString();
        EXPECT_FALSE(r->Err.contains("Script error")) << r->Err.toStdString();
    }
    // The dry run names the script as the batch does (each run has a folder of its own).
    const QRegularExpression dryInput("^input: (.*)$", QRegularExpression::MultilineOption),
        batchInput("^  input 0: (.*\\.avs)  options:", QRegularExpression::MultilineOption);
    const QString dryScript = QFileInfo(dryInput.match(dry.Out).captured(1)).fileName(),
                  batchScript = QFileInfo(batchInput.match(r2.Err).captured(1)).fileName();
    EXPECT_EQ(dryScript, "~temp0.avs") << dry.Out.toStdString();
    EXPECT_EQ(batchScript, dryScript) << r2.Err.toStdString();
    const int w = 160, h = 90;
    const QByteArray f1 = GreyFrame(o1.path() + "/show.mp4", 1.5, w, h), f2 = GreyFrame(o2.path() + "/show.mp4", 1.5, w, h),
                     f3 = GreyFrame(o3.path() + "/show.mp4", 1.5, w, h);
    ASSERT_EQ(f1.size(), w * h);
    ASSERT_EQ(f2.size(), w * h);
    ASSERT_EQ(f3.size(), w * h);
    for (const QByteArray* f : {&f2, &f3}) {
        EXPECT_LT(MeanDiff(f1, *f, w, 0, h / 2), 2.0);       // the picture itself is the same
        EXPECT_GT(MeanDiff(f1, *f, w, h * 3 / 4, h), 4.0);   // the text is in the bottom quarter
    }
    // Stereo out of six channels, with sound on both sides (the left and right mixes differ).
    for (const QString& file : {o1.path() + "/show.mp4", o2.path() + "/show.mp4"}) {
        EXPECT_EQ(Probe(file, "a:0", "channels"), "2") << file.toStdString();
        for (const char* side : {"FL", "FR"})
            EXPECT_GT(clivora::test::MeanVolume(file, std::string("pan=mono|c0=") + side), -40.0)
                << file.toStdString() << ' ' << side;
    }
    // --subtitle belongs to a single input and must exist.
    EXPECT_EQ(Cli({"--dry-run", "--subtitle", work.filePath("words.srt"), plain, beside}, dir->filePath("home")).Code, 2);
    EXPECT_EQ(Cli({"--dry-run", "--subtitle", work.filePath("none.srt"), plain}, dir->filePath("home")).Code, 2);
}

// A subtitle beside the source is read in the character set it is written in, or in the one
// --subtitle-charset names: each output shows what the ffmpeg command draws given that
// character set, and not what it draws given the other.
TEST_F(CliFixture, SubtitleCharsetNamesHowTheSubtitleIsRead) {
    QTemporaryDir work;
    const QString source = work.filePath("show.mkv");
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "color=c=0x406080:size=640x360:rate=25:duration=2",
                                          "-c:v", "libx264", "-pix_fmt", "yuv420p", source}));
    auto writeSubtitle = [&](const QString& utf8, const char* charset) {
        const std::string bytes = clivora::test::Capture("printf '1\\r\\n00:00:00,000 --> 00:00:02,000\\r\\n%s\\r\\n' '" +
                                                         utf8.toStdString() + "' | iconv -f UTF-8 -t " + charset);
        QFile f(work.filePath("show.srt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(bytes));
    };
    const QString profile = "General Video/MP4 - H.264/AAC 640x360";
    const int w = 640, h = 360;
    auto convert = [&](const QStringList& more) {
        QTemporaryDir out;
        const TRun r = Cli(QStringList{"--profile", profile, "--output", out.path()} + more + QStringList{source},
                           dir->filePath("home"));
        EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
        return GreyFrame(out.path() + "/show.mp4", 1.0, w, h);
    };
    // The ffmpeg command with the style the program writes and the character set given.
    auto reference = [&](const char* charenc, int encoding) {
        const std::string style = "PlayResX=640,PlayResY=360,Fontname=Tahoma,Fontsize=26,PrimaryColour=&H00FFFFFF,"
                                  "SecondaryColour=&H0000ffff,OutlineColour=&H00000000,BackColour=&H00000000,Bold=1,"
                                  "Italic=0,Underline=0,StrikeOut=0,ScaleX=1,ScaleY=1,Spacing=0,Angle=0,BorderStyle=1,"
                                  "Outline=2,Shadow=0,Alignment=2,MarginL=20,MarginR=20,MarginV=20,Encoding=" +
                                  std::to_string(encoding);
        return QByteArray::fromStdString(clivora::test::Capture(
            "ffmpeg -v error -i '" + source.toStdString() + "' -vf \"subtitles=filename='" +
            work.filePath("show.srt").toStdString() + "':charenc=" + charenc + ":force_style='" + style +
            "'\" -ss 1 -frames:v 1 -f rawvideo -pix_fmt gray -"));
    };

    writeSubtitle("Déjà vu à la façade, Ôô Üü Ææ Ññ", "CP1252");
    const QByteArray western = convert({}), russian = convert({"--subtitle-charset", "russian"});
    const QByteArray asWestern = reference("CP1252", 1), asRussian = reference("CP1251", 204);
    writeSubtitle("你好世界，這是繁體中文字幕", "BIG5");
    const QByteArray big5 = convert({});
    const QByteArray asBig5 = reference("BIG5", 136), asGbk = reference("GB18030", 136);
    for (const QByteArray* f : {&western, &russian, &asWestern, &asRussian, &big5, &asBig5, &asGbk})
        ASSERT_EQ(f->size(), w * h);
    const int band = h * 3 / 4;
    EXPECT_LT(MeanDiff(western, asWestern, w, band, h), 1.0);
    EXPECT_GT(MeanDiff(western, asRussian, w, band, h), 3.0);
    EXPECT_LT(MeanDiff(russian, asRussian, w, band, h), 1.0);
    EXPECT_GT(MeanDiff(russian, asWestern, w, band, h), 3.0);
    EXPECT_LT(MeanDiff(big5, asBig5, w, band, h), 1.0);
    EXPECT_GT(MeanDiff(big5, asGbk, w, band, h), 3.0);

    // A name that is not in the list is refused with the list.
    const TRun bad = Cli({"--dry-run", "--subtitle-charset", "KLINGON", source}, dir->filePath("home"));
    EXPECT_EQ(bad.Code, 2);
    EXPECT_TRUE(bad.Err.contains("--subtitle-charset takes one of AUTO, ANSI, DEFAULT, SYMBOL, SHIFTJIS, HANGEUL, "
                                 "GB2312, CHINESEBIG5, OEM, JOHAB, HEBREW, ARABIC, GREEK, TURKISH, VIETNAMESE, THAI, "
                                 "EASTEUROPE, RUSSIAN, MAC, BALTIC, not \"KLINGON\""))
        << bad.Err.toStdString();
}

namespace {

// A clip as the command line takes it and where its pictures lie in a source of `rate` pictures
// a second: from the picture at its start to the one at its end time.
struct TClipCase {
    const char* text;
    const char* output; // the clip's own output
    double start, end;
    int First(double rate) const { return static_cast<int>(std::lround(start * rate)); }
};

} // namespace

// Three clips cut out of one source, each to its own output or joined into one: every clip
// starts on the source's picture at its start time and lasts its length, whether the engine
// cuts it (-ss/-t) or the frame server does (Trim in the trim-merge script).
TEST_F(CliFixture, CutsClipsApartOrJoinedOnTheirPictures) {
    QTemporaryDir work;
    const QString source = work.filePath("numbered.mp4");
    // Pictures that show their number; key frames 50 apart, so the starts lie between them.
    ASSERT_TRUE(clivora::test::MakeMedia(
        {"-f", "lavfi", "-i", QString::fromStdString(clivora::test::NumberedPictures("25", 12)), "-f", "lavfi", "-i",
         "sine=duration=12", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac", source}));
    const TClipCase clips[] = {
        {"00:00:01.480-00:00:03.000", "Trim - numbered - Clip1(00_00_01.480-00_00_03.000).mp4", 1.48, 3.0},
        // The milliseconds may be left out.
        {"00:00:04.040-00:00:05", "Trim - numbered - Clip2(00_00_04.040-00_00_05.000).mp4", 4.04, 5.0},
        {"00:00:07.320-00:00:10.000", "Trim - numbered - Clip3(00_00_07.320-00_00_10.000).mp4", 7.32, 10.0}};
    const QString profile = "General Video/MP4 - H.264/AAC, source size";
    QStringList clipArgs;
    for (const TClipCase& c : clips)
        clipArgs << "--clip" << c.text;
    const QString home = dir->filePath("home");

    QTemporaryDir apart;
    TRun r = Cli(QStringList{"--profile", profile, "--output", apart.path()} + clipArgs + QStringList{source}, home);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(QDir(apart.path()).entryList(QDir::Files).size(), 3);
    for (const TClipCase& c : clips) {
        SCOPED_TRACE(c.output);
        const QString file = apart.path() + "/" + c.output;
        ASSERT_TRUE(QFileInfo::exists(file)) << QDir(apart.path()).entryList().join(", ").toStdString();
        const std::vector<int> numbers = clivora::test::PictureNumbers(file);
        const double pictures = (c.end - c.start) * 25;
        ASSERT_NEAR(static_cast<double>(numbers.size()), pictures, 1.0);
        EXPECT_NEAR(numbers.front(), c.First(25), 1);
        for (size_t i = 1; i < numbers.size(); ++i) // one rate: nothing repeated or left out
            ASSERT_EQ(numbers[i], numbers[0] + static_cast<int>(i)) << "picture " << i;
        EXPECT_NEAR(Seconds(file, "a:0"), c.end - c.start, 0.05);
    }

    // Joined: one output. The script keeps the picture at each clip's end time too, so each clip
    // holds one picture more than its length.
    QTemporaryDir joined;
    r = Cli(QStringList{"--join-clips", "--profile", profile, "--output", joined.path()} + clipArgs +
                QStringList{source},
            home);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains("Script error")) << r.Err.toStdString();
    const QString merged = joined.path() + "/Merge clips - numbered.mp4";
    EXPECT_EQ(QDir(joined.path()).entryList(QDir::Files), QStringList{"Merge clips - numbered.mp4"});
    const std::vector<int> numbers = clivora::test::PictureNumbers(merged);
    size_t at = 0;
    double total = 0;
    for (const TClipCase& c : clips) {
        SCOPED_TRACE(c.text);
        ASSERT_LT(at, numbers.size());
        EXPECT_NEAR(numbers[at], c.First(25), 1);
        const int count = static_cast<int>(std::lround(c.end * 25)) - c.First(25) + 1;
        for (int i = 1; i < count && at + i < numbers.size(); ++i)
            ASSERT_EQ(numbers[at + i], numbers[at] + i) << "picture " << i;
        at += count;
        total += c.end - c.start;
    }
    EXPECT_EQ(numbers.size(), at);
    EXPECT_NEAR(Seconds(merged, "v:0"), total, 3 / 25.0 + 1e-3);
    EXPECT_NEAR(Seconds(merged, "a:0"), Seconds(merged, "v:0"), 0.05);

    // The dry run shows each clip's cut, or the joined group with its script.
    r = Cli(QStringList{"--dry-run", "--profile", profile, "--output", apart.path()} + clipArgs + QStringList{source},
            home);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.count("input options:  -ss "), 3) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("input options:  -ss 00:00:04.040\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(" -t 00:00:00.960 -async 1 ")) << r.Out.toStdString();
    // The first clip's name is taken by the file converted above.
    EXPECT_TRUE(r.Out.contains("output: " + apart.path() + "/Trim - numbered - Clip1(00_00_01.480-00_00_03.000)_1.mp4\n"))
        << r.Out.toStdString();
    r = Cli(QStringList{"--dry-run", "--join-clips", "--profile", profile, "--output", joined.path()} + clipArgs +
                QStringList{source},
            home);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("output: " + joined.path() + "/Merge clips - numbered_1.mp4\n")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\n  clip2=Trim(clip1,37,75)\n  clip3=clip2 + Trim(clip1,101,125)\n"
                               "  clip4=clip3 + Trim(clip1,183,250)\n"))
        << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains("\n\n")); // one task
}

// A Windows Media file whose rate neither MediaInfo nor the container names (the stream's
// 1000/1 is the container's clock) converts at 25 pictures a second, not at a thousand. Its
// second picture's own length is not in the file: it ends the output, as with the ffmpeg
// command (-r 25).
TEST_F(CliFixture, AnAsfClockIsNoFrameRate) {
    QTemporaryDir work;
    const QString wmv = work.filePath("two.wmv");
    ASSERT_TRUE(clivora::test::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=1:duration=2", "-c:v", "wmv2", wmv}));
    const TRun r = Cli({"--profile", "General Video/MP4 - H.264/AAC, source size", "--output", work.path(), wmv},
                       dir->filePath("home"));
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const QString out = work.filePath("two.mp4");
    EXPECT_NEAR(Seconds(out, "v:0"), 1.0, 0.05);
    EXPECT_EQ(Probe(out, "v:0", "r_frame_rate"), "25/1");
    const QString frames = QString::fromStdString(clivora::test::Capture(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=nw=1:nk=1 '" + out.toStdString() + "'")).trimmed();
    EXPECT_EQ(frames, "25");
}

// Help asked for is no usage error; the terminal holds the program's own lines, not the
// toolkit's ("QStandardPaths: XDG_RUNTIME_DIR not set ...", said where that variable is unset).
TEST_F(CliFixture, HelpAndTheTerminalHoldOnlyTheProgramsLines) {
    const QString home = dir->filePath("home");
    for (const char* asked : {"--help", "-h"}) {
        const TRun help = Cli({asked}, home);
        EXPECT_EQ(help.Code, 0) << asked;
        EXPECT_TRUE(help.Out.startsWith("usage: clivora-cli --info FILE\n")) << help.Out.toStdString();
        EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();
    }
    const TRun wrong = Cli({"--frobnicate", clip}, home);
    EXPECT_EQ(wrong.Code, 2);
    EXPECT_TRUE(wrong.Err.startsWith("usage: clivora-cli --info FILE\n")) << wrong.Err.toStdString();
    EXPECT_TRUE(wrong.Out.isEmpty());

    QProcess p;
    AsUser(p, home);
    QProcessEnvironment env = p.processEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"),
            {"--dry-run", "--output", dir->filePath("out"), clip, dir->filePath("nothing.mp4")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(err, dir->filePath("nothing.mp4") + ": no such file or folder\n");
    EXPECT_EQ(p.exitCode(), 1);
}

// Clips as the trim editor makes them: overlapping, out of time order, running past the end of
// the source (cut there), on a source that tells its length and on one that does not (Matroska
// written live). A clip that starts after the end fails alone, named; in a joined group it
// fails the group, named.
TEST_F(CliFixture, ClipsOverlapComeInAnyOrderAndStopAtTheEndOfTheSource) {
    QTemporaryDir work;
    const struct {
        const char* name;
        QStringList format;
    } sources[] = {{"short.mp4", {}}, {"live.mkv", {"-f", "matroska", "-live", "1"}}};
    const struct {
        const char* text;
        int first, pictures; // cut apart: from the picture at the start, as many as the length has
    } clips[] = {
        {"00:00:02.000-00:00:03.000", 50, 25},
        {"00:00:01.000-00:00:02.400", 25, 35}, // earlier, and overlapping the clip before
        {"00:00:03.200-00:00:09.000", 80, 20}, // the source ends at 4 s
    };
    const char* late = "00:00:05.000-00:00:06.000";
    QStringList clipArgs;
    for (const auto& c : clips)
        clipArgs << "--clip" << c.text;
    const QString profile = "General Video/MP4 - H.264/AAC, source size";
    const QString home = dir->filePath("home");
    for (const auto& src : sources) {
        SCOPED_TRACE(src.name);
        const QString source = work.filePath(src.name);
        ASSERT_TRUE(clivora::test::MakeMedia(
            QStringList{"-f", "lavfi", "-i", QString::fromStdString(clivora::test::NumberedPictures("25", 4)), "-f",
                        "lavfi", "-i", "sine=duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                        "-shortest"} +
            src.format + QStringList{source}));
        const QString stem = QFileInfo(source).completeBaseName();

        QTemporaryDir apart;
        TRun r = Cli(QStringList{"--profile", profile, "--output", apart.path()} + clipArgs +
                         QStringList{"--clip", late, source},
                     home);
        EXPECT_EQ(r.Code, 1) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains("Clip 4 (00:00:05.000-00:00:06.000): " + source +
                                   " ends before the start time 00:00:05.000"))
            << r.Err.toStdString();
        EXPECT_EQ(QDir(apart.path()).entryList(QDir::Files).size(), 3);
        int n = 0;
        for (const auto& c : clips) {
            SCOPED_TRACE(c.text);
            const QString file = QString("%1/Trim - %2 - Clip%3(%4).mp4")
                                     .arg(apart.path(), stem)
                                     .arg(++n)
                                     .arg(QString::fromLatin1(c.text).replace(':', '_'));
            ASSERT_TRUE(QFileInfo::exists(file)) << QDir(apart.path()).entryList().join(", ").toStdString();
            const std::vector<int> numbers = clivora::test::PictureNumbers(file);
            ASSERT_FALSE(numbers.empty());
            EXPECT_NEAR(numbers.front(), c.first, 1);
            EXPECT_NEAR(static_cast<double>(numbers.size()), c.pictures, 1.0);
            EXPECT_NEAR(Seconds(file, "v:0"), c.pictures / 25.0, 0.05);
            EXPECT_NEAR(Seconds(file, "a:0"), c.pictures / 25.0, 0.05);
        }

        // Joined: each clip from its start picture up to and including the one at its end time,
        // the last one up to the source's last picture.
        QTemporaryDir joined;
        r = Cli(QStringList{"--join-clips", "--profile", profile, "--output", joined.path()} + clipArgs +
                    QStringList{source},
                home);
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
        const QString merged = joined.path() + "/Merge clips - " + stem + ".mp4";
        std::vector<int> expected;
        for (const auto& [from, to] : {std::pair{50, 75}, std::pair{25, 60}, std::pair{80, 99}})
            for (int i = from; i <= to; ++i)
                expected.push_back(i);
        EXPECT_EQ(clivora::test::PictureNumbers(merged), expected);
        EXPECT_NEAR(Seconds(merged, "a:0"), Seconds(merged, "v:0"), 0.05);

        // The clip past the end fails the joined group, which says which clip it is.
        QTemporaryDir failed;
        r = Cli(QStringList{"--join-clips", "--profile", profile, "--output", failed.path()} + clipArgs +
                    QStringList{"--clip", late, source},
                home);
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains("Clip 4 (00:00:05.000-00:00:06.000): " + source + ": the script failed: Trim"))
            << r.Err.toStdString();
        EXPECT_TRUE(QDir(failed.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Clip lists that do not read, and edit values from a file.
TEST_F(CliFixture, RefusesClipListsThatDoNotReadAndTakesEditValuesFromAFile) {
    const QString home = dir->filePath("home");
    QTemporaryDir outDir, two;
    const QString out = outDir.path();
    for (const char* name : {"a.mp4", "b.mp4"})
        ASSERT_TRUE(QFile::copy(clip, two.filePath(name)));
    const struct {
        QStringList args;
        const char* said;
    } refused[] = {
        {{"--clip", "00:00:00.800-00:00:00.300", clip}, "Clip 1 (00:00:00.800-00:00:00.300): the end is before the start"},
        {{"--clip", "00:00:00.200-00:00:00.200", clip}, "the clip is empty"},
        {{"--clip", "0:00:00.100-00:00:00.600", clip}, "--clip takes START-END"},
        // Read as 0 s by one reader and 2 s by another: no time at all.
        {{"--clip", "00:00:00,200-00:00:00.600", clip}, "--clip takes START-END"},
        {{"--clip", "00.00.00.200-00:00:00.600", clip}, "--clip takes START-END"},
        {{"--clip", "00:00:00.100", clip}, "--clip takes START-END"},
        {{"--clip", "00:00:00.100-00:00:00.600", clip, clip}, "--clip cuts clips out of one input file"},
        {{"--clip", "00:00:00.100-00:00:00.600", two.path()}, "--clip cuts clips out of one input file"},
        {{"--join-clips", "--clip", "00:00:00.100-00:00:00.600", clip}, "--join-clips needs at least two --clip"},
        {{"--edits", dir->filePath("none.qzs"), clip}, "none.qzs: no such file or folder"},
        {{"--edits", clip, clip}, "holds no [EditDefaultValue] section"},
    };
    for (const auto& c : refused) {
        const TRun r = Cli(QStringList{"--output", out} + c.args, home);
        EXPECT_EQ(r.Code, 2) << c.said;
        EXPECT_TRUE(r.Err.contains(c.said)) << r.Err.toStdString();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty()) << c.said;
    }

    // A program folder of its own, whose preferences give every task a volume of 300.
    QTemporaryDir prog;
    for (const char* name : {"clivora-cli", "QZVCP.qzv"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/") + name, prog.filePath(name)));
    QFile::setPermissions(prog.filePath("clivora-cli"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    ASSERT_TRUE(write(prog.filePath("Options.qzs"), "[EditDefaultValue]\n103=1\n104=300\n"));
    ASSERT_TRUE(write(outDir.filePath("edits.qzs"), "[EditDefaultValue]\n103=1\n104=512\n"));
    const QStringList clips{"--clip", "00:00:00.100-00:00:00.400", "--clip", "00:00:00.500-00:00:00.900"};
    const QString program = prog.filePath("clivora-cli");
    TRun r = Cli(QStringList{"--dry-run", "--output", out} + clips + QStringList{clip}, home, program);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.count(" -vol 300 "), 2) << r.Out.toStdString(); // every clip
    r = Cli(QStringList{"--dry-run", "--output", out, "--edits", outDir.filePath("edits.qzs")} + clips +
                QStringList{clip},
            home, program);
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out.count(" -vol 512 "), 2) << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains(" -vol 300 "));
}

// Overlays and the channel filter from an edit values file: the text is drawn into the output
// and the batch succeeds; an overlay picture that has gone is said, and the task converts
// without it.
TEST_F(CliFixture, OverlaysFromEditValuesAndAPictureThatIsGone) {
    QTemporaryDir outDir;
    const QString edits = outDir.filePath("edits.qzs");
    {
        QFile f(edits);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[EditDefaultValue]\n401=1\n402=" + QFile::encodeName(outDir.filePath("gone.png")) +
                "\n403=10\n404=10\n406=255\n407=0\n408=5000000\n501=1\n502=WW\n503=0\n504=0\n505=0\n506=5000000\n"
                "507=16777215\n508=DejaVu Sans\n509=30\n510=[fsBold]\n313=1\n");
    }
    const TRun r = Cli({"--output", outDir.path(), "--edits", edits, clip}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("warning: ") && r.Err.contains("gone.png")) << r.Err.toStdString();
    const QString out = outDir.filePath("clip one.mp4");
    ASSERT_TRUE(QFileInfo::exists(out)) << r.Out.toStdString();
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-ss", "0.5", "-i", out, "-frames:v", "1", "-vf", "crop=40:30:0:0", "-f",
                       "rawvideo", "-pix_fmt", "gray", "-"});
    p.waitForFinished(60000);
    const QByteArray corner = p.readAllStandardOutput();
    ASSERT_EQ(corner.size(), 40 * 30);
    EXPECT_GT(std::count_if(corner.begin(), corner.end(), [](char c) { return uchar(c) > 230; }), 60); // white text
}


// A merge whose saved edit values need a script of their own (automatic bars, a crop) reads the
// merge script through that script and converts: the crop reaches the whole merge, and the first
// member's subtitle shows over the first member's time only, drawn after the crop.
TEST_F(CliFixture, AMergeWithSavedEditValuesAndASubtitleConverts) {
    QTemporaryDir work;
    const QString a = work.filePath("a.mp4"), b = work.filePath("b.mp4");
    // Black pictures with a white bar along the bottom, which the crop takes away.
    for (const auto& [file, seconds] : {std::pair{a, "2"}, std::pair{b, "1"}})
        ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i",
                                              QStringLiteral("color=c=black:size=320x240:rate=25:duration=%1").arg(seconds),
                                              "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-vf",
                                              "drawbox=y=200:w=320:h=40:color=white:t=fill", "-c:v", "libx264",
                                              "-pix_fmt", "yuv420p", "-c:a", "aac", file}));
    QFile srt(work.filePath("a.SRT")); // found beside the member in capitals too
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:02,000\nWWWWWWWWWWWW\n\n");
    srt.close();
    const QString edits = work.filePath("edits.qzs");
    QFile e(edits);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("[EditDefaultValue]\n604=1\n201=1\n202=0\n203=80\n204=0\n205=0\n");
    e.close();
    const QString profile = "General Video/MP4 - H.264/AAC 640x360";
    QTemporaryDir out;
    const TRun dry = Cli({"--dry-run", "--join", "--edits", edits, "--profile", profile, "--output", out.path(), a, b},
                         dir->filePath("home"));
    ASSERT_EQ(dry.Code, 0) << dry.Err.toStdString();
    EXPECT_TRUE(dry.Out.contains("\n  files = \"")) << dry.Out.toStdString(); // the merge read through a script
    const TRun r = Cli({"--verbose", "--join", "--edits", edits, "--profile", profile, "--output", out.path(), a, b},
                       dir->filePath("home"));
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString() << r.Out.toStdString();
    const QString merged = out.path() + "/Merge1.mp4";
    EXPECT_NEAR(Seconds(merged, "v:0"), 3.0, 0.15);
    const int w = 160, h = 90;
    const QByteArray first = GreyFrame(merged, 1.0, w, h), second = GreyFrame(merged, 2.5, w, h);
    ASSERT_EQ(first.size(), w * h);
    ASSERT_EQ(second.size(), w * h);
    EXPECT_LT(BandMean(second, w, 0, h), 30.0);                        // the white bar is cropped away
    EXPECT_GT(BandMean(first, w, h * 3 / 4, h), BandMean(second, w, h * 3 / 4, h) + 4); // the subtitle
    EXPECT_LT(std::abs(BandMean(first, w, 0, h / 2) - BandMean(second, w, 0, h / 2)), 1.0);
}

// A Matroska source's own subtitle stream is burnt in.
TEST_F(CliFixture, AMatroskaSourcesOwnSubtitleIsBurntIn) {
    QTemporaryDir work;
    const QString srt = work.filePath("words.srt"), mkv = work.filePath("own.mkv"), plain = work.filePath("plain.mkv");
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:00,000 --> 00:00:02,000\nWWWWWWWWWWWW\n\n");
    f.close();
    const QStringList picture = {"-f", "lavfi", "-i", "color=c=0x406080:size=320x240:rate=25:duration=2",
                                 "-f", "lavfi", "-i", "sine=duration=2"};
    ASSERT_TRUE(clivora::test::MakeMedia(picture + QStringList{"-c:v", "libx264", "-c:a", "aac", plain}));
    ASSERT_TRUE(clivora::test::MakeMedia(picture + QStringList{"-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v",
                                                               "libx264", "-c:a", "aac", "-c:s", "srt", mkv}));
    const QString profile = "General Video/MP4 - H.264/AAC 640x360";
    QTemporaryDir o1, o2;
    for (const auto& [source, folder] : {std::pair{plain, o1.path()}, std::pair{mkv, o2.path()}}) {
        const TRun r = Cli({"--profile", profile, "--output", folder, source}, dir->filePath("home"));
        ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    }
    const int w = 160, h = 90;
    const QByteArray without = GreyFrame(o1.path() + "/plain.mp4", 1.0, w, h),
                     with = GreyFrame(o2.path() + "/own.mp4", 1.0, w, h);
    ASSERT_EQ(without.size(), w * h);
    ASSERT_EQ(with.size(), w * h);
    EXPECT_LT(MeanDiff(without, with, w, 0, h / 2), 2.0);
    EXPECT_GT(MeanDiff(without, with, w, h * 3 / 4, h), 4.0);
}

// A subtitle beside the source that is no subtitle fails its task by the user's file (not the
// copy the script reads) and FFmpeg's reason; nothing is written.
TEST_F(CliFixture, ASubtitleThatCannotBeReadFailsByTheUsersFile) {
    QTemporaryDir work, out;
    const QString source = work.filePath("show.mp4"), srt = work.filePath("show.srt");
    ASSERT_TRUE(QFile::copy(clip, source));
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Dear diary,\nthis is no subtitle.\n");
    f.close();
    const TRun r = Cli({"--output", out.path(), source}, dir->filePath("home"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains("the subtitle file \"" + srt + "\" cannot be read as a subtitle: Invalid data found"))
        << r.Err.toStdString();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
