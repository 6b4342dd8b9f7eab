// clivora-cli as a user runs it: a real process on files made here.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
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

TRun Cli(const QStringList& args, const QString& home,
         const QString& program = QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli")) {
    QProcess p;
    AsUser(p, home);
    p.start(program, args);
    p.waitForFinished(120000);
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
    EXPECT_TRUE(err.contains("(ID:002)")) << err.toStdString();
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

// Ctrl-C, a polite kill and a closed terminal stop the run alike: the running task's file goes,
// and nothing is left under the output's name or as a part file.
TEST_F(CliFixture, AnInterruptedRunLeavesNoFileThatLooksFinished) {
    const QString longClip = dir->filePath("long.mp4");
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x480:duration=30", "-f", "lavfi", "-i",
                                          "sine=duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                          longClip}));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        QTemporaryDir outDir;
        QProcess p;
        AsUser(p, dir->filePath("home"));
        p.start(QStringLiteral(CLIVORA_BIN_DIR "/clivora-cli"),
                {"--threads", "1", "--profile", "General Video/MP4 - H.264/AAC 854x480", "--output", outDir.path(),
                 longClip});
        ASSERT_TRUE(p.waitForStarted());
        // Interrupted once it has written something: its first progress line.
        QString out;
        while (!out.contains('%') && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        ASSERT_TRUE(out.contains('%')) << sig << out.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        out += QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 1) << sig;
        EXPECT_FALSE(out.contains("done:")) << sig << out.toStdString();
        const QStringList left = QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << sig << left.join(", ").toStdString();
    }
}
