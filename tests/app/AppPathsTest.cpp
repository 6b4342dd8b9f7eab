#include "OddFiles.h"
#include "app/AppPaths.h"
#include "common/IniFile.h"
#include "common/SystemInfo.h"
#include "conversion/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace clivora;

TEST(AppPaths, TemporaryFolderFollowsTheAsciiRule) {
    // Outside the program's own folder the temporary folder is a private one per user: the
    // clean-up sweeps *.srt, *.avs ... there and must never reach the user's own files.
    const QString uid = QString::number(::geteuid());
    const struct {
        const char* base;
        const char* systemTemp;
        QString expected;
    } cases[] = {
        {"/opt/clivora/", "/tmp", "/opt/clivora/Temp/"},
        {"/opt/clivora", "/tmp", "/opt/clivora/Temp/"},
        {"/home/zoë/clivora/", "/tmp", "/tmp/clivora-" + uid + "/"},
        {"/home/zoë/clivora/", "/home/zoë/tmp", "/tmp/XunoTemp-" + uid + "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseTempFolder(QString::fromUtf8(c.base), QString::fromUtf8(c.systemTemp)), c.expected) << c.base;
}

TEST(AppPaths, TheTemporaryFolderIsPrivateAndNeverALinkSomeoneLeft) {
    QTemporaryDir sys, victim, prog;
    QTemporaryDir nonAscii(QDir::tempPath() + QStringLiteral("/zoë-XXXXXX"));
    // The user's own subtitle in a folder someone points the expected temporary name at.
    QFile own(victim.filePath("film.srt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    const QString expected = ChooseTempFolder(nonAscii.path(), sys.path());
    ASSERT_TRUE(QFile::link(victim.path(), QDir::cleanPath(expected)));

    const TAppPaths p = ResolveAppPaths(nonAscii.path(), prog.path(), sys.path());
    EXPECT_NE(QFileInfo(p.TempFolder).canonicalFilePath(), QFileInfo(victim.path()).canonicalFilePath());
    EXPECT_FALSE(QFileInfo(QDir::cleanPath(p.TempFolder)).isSymLink());
    EXPECT_TRUE(p.TempFolder.startsWith(sys.path())) << p.TempFolder.toStdString();
    DeleteTempFiles(p.TempFolder);
    EXPECT_TRUE(QFile::exists(victim.filePath("film.srt")));

    // A folder made afresh is the owner's alone.
    QFile::remove(QDir::cleanPath(expected));
    const TAppPaths q = ResolveAppPaths(nonAscii.path(), prog.path(), sys.path());
    EXPECT_EQ(q.TempFolder, expected);
    EXPECT_EQ(QFileInfo(q.TempFolder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                       QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

TEST(AppPaths, AnInstalledCopyKeepsItsWritableFilesInTheUserFolder) {
    QTemporaryDir user;
    // Nobody, not even root, can create files in /proc: it stands for a read-only install.
    const TAppPaths p = ResolveAppPaths("/proc", user.path(), QDir::tempPath());
    EXPECT_EQ(p.ProgramFolder, "/proc/");
    EXPECT_EQ(p.DataFolder, user.path() + "/");
    EXPECT_EQ(p.PreferencesFile, user.path() + "/Options.qzs");
    EXPECT_EQ(p.TempFolder, user.path() + "/Temp/");
    EXPECT_TRUE(QDir(p.TempFolder).exists());
    EXPECT_EQ(p.LanguageFile, "/proc/Languages/En.lang"); // read-only files stay with the program

    QTemporaryDir prog;
    const TAppPaths q = ResolveAppPaths(prog.path(), user.path(), QDir::tempPath());
    EXPECT_EQ(q.DataFolder, prog.path() + "/");
    EXPECT_TRUE(QDir(prog.filePath("Temp")).exists());

    // An installed copy that this user could write (root, or a prefix of their own) is still
    // left alone: nothing but what the install put there.
    QTemporaryDir installed;
    QFile marker(installed.filePath(kInstalledMarker));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const TAppPaths r = ResolveAppPaths(installed.path(), user.filePath("data"), QDir::tempPath());
    EXPECT_EQ(r.ProgramFolder, installed.path() + "/");
    EXPECT_EQ(r.DataFolder, user.filePath("data") + "/");
    EXPECT_EQ(r.PreferencesFile, user.filePath("data") + "/Options.qzs");
    EXPECT_TRUE(r.Unwritable.isEmpty());
    EXPECT_EQ(QDir(installed.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{kInstalledMarker});
}

// The user's working copy of the catalogue is made at the first start and follows an upgraded
// package's catalogue afterwards, without losing the user's own profiles.
TEST(AppPaths, TheCataloguesWorkingCopyFollowsAnUpgrade) {
    QTemporaryDir installed, user;
    QFile(installed.filePath(kInstalledMarker)).open(QIODevice::WriteOnly);
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    put(installed.filePath("QZVCP.qzv"), "[Video]\r\nii=1\r\nA=a1\r\n[User defined]\r\nii=0\r\n");
    const TAppPaths p = ResolveAppPaths(installed.path(), user.filePath("data"), QDir::tempPath());
    const QString copy = CataloguePath(p);
    EXPECT_EQ(copy, user.filePath("data/QZVCP.qzv"));
    TIniFile ini;
    ini.Load(copy);
    ini.Write("User defined", "Mine", "m1"); // the user saves a profile of their own
    ASSERT_TRUE(ini.Save(copy));
    put(installed.filePath("QZVCP.qzv"), "[Video]\r\nii=1\r\nA=a1\r\nB=b2\r\n[User defined]\r\nii=0\r\n");
    EXPECT_EQ(CataloguePath(p), copy);
    TIniFile upgraded;
    ASSERT_TRUE(upgraded.Load(copy));
    EXPECT_EQ(upgraded.Read("Video", "B").value_or(""), "b2");
    EXPECT_EQ(upgraded.Read("User defined", "Mine").value_or(""), "m1");
}

TEST(SystemInfo, Queries) {
    EXPECT_GE(GetCPUCount(), 1);
    QTemporaryDir dir;
    EXPECT_GT(GetDiskFreeSize(dir.path()), 0);
    EXPECT_EQ(GetDiskFreeSize(dir.filePath("does/not/exist")), 0);
    EXPECT_GT(GetMemorySize(), 0);
    EXPECT_EQ(ParseMemAvailableMiB("MemTotal: 100 kB\nMemAvailable:    2097152 kB\n"), 2048);
    EXPECT_EQ(ParseMemAvailableMiB("MemTotal: 100 kB\n"), -1);
    EXPECT_TRUE(OSVersionText().contains('.'));
}

TEST(TempFiles, SweepsScriptsAndSubtitleCopiesOnly) {
    QTemporaryDir dir;
    const QStringList made{"~temp1.avs", "a.srt", "a.srt.style", "b.ssa", "b.ssa.style", "keep.mp4",
                           "keep.style", "sub/x.avs"};
    QDir().mkpath(dir.filePath("sub"));
    for (const QString& n : made) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(DeleteTempFiles(dir.path()));
    QStringList left;
    for (const QString& n : made)
        if (QFile::exists(dir.filePath(n)))
            left << n;
    EXPECT_EQ(left, QStringList({"keep.mp4", "keep.style", "sub/x.avs"}));
    EXPECT_TRUE(DeleteTempFiles(dir.filePath("missing"))); // a missing folder is not an error
}

// The list of output folders in the temporary folder, when it is no regular file, is neither
// waited for (a pipe would hold the batch's start) nor read without end: it notes nothing.
TEST(TempFiles, AFolderListThatIsNoRegularFileIsPassedOverAtOnce) {
    QTemporaryDir odd, out;
    const std::string folder = QFile::encodeName(odd.path()).toStdString();
    const QString part = out.filePath(".film.mp4.2147483632.clivora-part");
    QFile(part).open(QIODevice::WriteOnly);
    for (const test::TOddFile& f : test::MakeOddFiles(folder, "list-")) {
        SCOPED_TRACE(f.What);
        QTemporaryDir temp;
        ASSERT_EQ(::rename(f.Path.c_str(), QFile::encodeName(temp.filePath("~outfolders.lst")).constData()), 0);
        test::Within(std::chrono::seconds(20), QFile::encodeName(temp.path()).toStdString(), [&] {
            RememberOutputFolder(temp.path(), out.path());
            DeleteLeftoverParts(temp.path());
        });
        EXPECT_TRUE(QFile::exists(part)); // never noted: the folder is not swept
    }
}

// A killed clivora-cli leaves its own temporary folder: the sweep removes the folders of runs that
// are gone, and nothing that only looks like one.
TEST(TempFiles, FoldersOfGoneCliRunsAreSweptAndNothingElse) {
    QTemporaryDir temp, elsewhere;
    const QString dead = "cli-2147483632"; // beyond pid_max: no process has it
    const QString own = "cli-" + QString::number(::getpid());
    auto make = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    for (const QString& folder : {dead, own, QString("cli-abc"), QString("cli-12x"), QString("xcli-2147483632"),
                                  QString("cli-0"), QString("cli-02147483632"), QString("cli-2147483633")}) {
        QDir().mkpath(temp.filePath(folder));
        make(temp.filePath(folder + "/1.avs"));
    }
    make(temp.filePath(dead + "/1.srt"));
    make(temp.filePath(dead + "/1.srt.style"));
    make(temp.filePath(dead + "/.hidden-subtitle-utf8-Ab12Cd.srt"));
    make(elsewhere.filePath("user.mp4"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("user.mp4"), temp.filePath(dead + "/link.mp4")));
    // A folder the program never makes inside a run's folder stays, and with it the run's folder.
    QDir().mkpath(temp.filePath("cli-2147483633/kept"));
    // A link with a run folder's name is no run folder: neither it nor what it points to goes.
    QDir().mkpath(elsewhere.filePath("theirs"));
    make(elsewhere.filePath("theirs/1.avs"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("theirs"), temp.filePath("cli-2147483631")));

    DeleteLeftoverRunFolders(temp.path());
    QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    QStringList kept{"cli-0", "cli-02147483632", "cli-12x", "cli-2147483631", "cli-2147483633", own, "cli-abc",
                     "xcli-2147483632"};
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(QDir(temp.filePath("cli-2147483633")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"kept"});
    EXPECT_TRUE(QFile::exists(temp.filePath(own + "/1.avs")));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("user.mp4")));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("theirs/1.avs")));
}

TEST(AppPaths, AReadOnlyInstallWithoutAWritableHomeNamesTheFolder) {
    // /proc stands for both: nobody, not even root, can create files there.
    const TAppPaths p = ResolveAppPaths("/proc", "/proc/clivora-home", QDir::tempPath());
    EXPECT_EQ(p.Unwritable, "/proc/clivora-home/");
    EXPECT_FALSE(p.TempFolder.startsWith("/proc")); // scratch files go to a private folder elsewhere
    QTemporaryDir user;
    EXPECT_TRUE(ResolveAppPaths("/proc", user.path(), QDir::tempPath()).Unwritable.isEmpty());
}

TEST(TempFiles, PartFilesOfAGoneRunAreSweptAndNothingElse) {
    QTemporaryDir temp, out;
    RememberOutputFolder(temp.path(), out.path());
    RememberOutputFolder(temp.path(), out.path() + "/"); // noted once
    // A dead writer (pid 0x7ffffff0 is beyond pid_max), a live one (ourselves), and user files.
    const QString own = QString::number(::getpid());
    const QStringList made{".film.mp4.2147483632.clivora-part", ".film.mp4.2147483632-2.clivora-part",
                           ".film.mp4." + own + ".clivora-part", "film.mp4", ".film.mp4.clivora-part",
                           ".notes.2147483632.clivora-partial", "x.2147483632.clivora-part"};
    for (const QString& n : made) {
        QFile f(out.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DeleteLeftoverParts(temp.path());
    QStringList left;
    for (const QString& n : made)
        if (QFile::exists(out.filePath(n)))
            left << n;
    EXPECT_EQ(left, QStringList({".film.mp4." + own + ".clivora-part", "film.mp4", ".film.mp4.clivora-part",
                                 ".notes.2147483632.clivora-partial", "x.2147483632.clivora-part"}));
    // The folder stays noted while a live run writes there, and goes once none does.
    QFile::remove(out.filePath(".film.mp4." + own + ".clivora-part"));
    DeleteLeftoverParts(temp.path());
    EXPECT_FALSE(QFile::exists(temp.filePath("~outfolders.lst")));
}
