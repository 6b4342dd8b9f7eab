// The check's request and answer, the installation identifiers, the same-day mark and the
// addresses of the preferences.
#include "update/UpdateCheck.h"
#include "common/IniFile.h"
#include "update/InstallerLaunch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace clivora;

// Each case gives an answer body and the fields it should yield. As the table shows, a rejected
// answer still reports 5 parts, version 0 and nothing else. A part count outside the range is
// clamped: tc=0 gives 1, tc=25 gives 10, and a non-numeric tc leaves 5. A size of 5000000000 needs
// the 64-bit Size.
TEST(UpdateCheck, AnswersAreRead) {
    // A digest of 64 hex digits, the length a SHA-256 hash has. It is written in upper case in the
    // body but expected back in lower case.
    const QString hash(64, u'a');
    struct Case {
        QString body;
        bool valid;
        int version, parts;
        QString url;
        qint64 size;
        QString sha;
    } cases[] = {
        {"xx20150119", true, 20150119, 5, "", 0, ""},
        {"ok20150120&tc=3&u=https://h.example/a.tar&s=900", true, 20150120, 3, "https://h.example/a.tar", 900,
         ""},
        // The address may hold "&" of its own and keys that look like ours.
        {"ok20150120&u=https://h.example/get?a=1&h=x&tc=9&s= 12345 ", true, 20150120, 5,
         "https://h.example/get?a=1&h=x&tc=9", 12345, ""},
        {"ok20150120&s=5000000000&u=https://h/x&s=5000000000&tc=abc&h=" + hash.toUpper(), true, 20150120, 5,
         "https://h/x", 5000000000LL, hash},
        {"ok20150120&tc=0&u=https://h/x&s=1", true, 20150120, 1, "https://h/x", 1, ""},
        {"ok20150120&tc=25&u=https://h/x&s=1", true, 20150120, 10, "https://h/x", 1, ""},
        {"ok20150120&u=https://h/x&s=1&h=abc", false, 0, 5, "", 0, ""}, // a hash that cannot be checked
        {"ok2015011", false, 0, 5, "", 0, ""},                          // too short
        {"ok2015x119", false, 0, 5, "", 0, ""},
        {"", false, 0, 5, "", 0, ""},
    };
    // The failing body is streamed with most checks, so a mismatch shows which case broke.
    for (const Case& c : cases) {
        const TCheckResponse r = ParseCheckResponse(c.body);
        EXPECT_EQ(r.Valid, c.valid) << c.body.toStdString();
        EXPECT_EQ(r.Version, c.version) << c.body.toStdString();
        EXPECT_EQ(r.ThreadCount, c.parts) << c.body.toStdString();
        EXPECT_EQ(r.Url, c.url);
        EXPECT_EQ(r.Size, c.size) << c.body.toStdString();
        EXPECT_EQ(r.Sha256, c.sha);
    }
    // A part count alone does not make an answer downloadable. An address together with a size
    // does.
    EXPECT_FALSE(ParseCheckResponse("ok20150120&tc=3").Downloadable());
    EXPECT_TRUE(ParseCheckResponse("ok20150120&u=https://h/x&s=1").Downloadable());
}

// Besides the field order, the test checks that the base address is joined to the service path
// without a doubled slash, and that the version, OS string and type id come through as given.
TEST(UpdateCheck, RequestCarriesEveryFieldInOrder) {
    const TInstallIds ids = MakeInstallIds("0123456789abcdef", 1000, "/opt/clivora/");
    const QString url = BuildCheckUrl("https://updates.example/", ids, "6.1", 1);
    EXPECT_TRUE(url.startsWith("https://updates.example/quarn/conv/update/index.php?id=1&aid=0&m="));
    const QUrlQuery q(QUrl(url).query());
    QStringList keys;
    for (const auto& item : q.queryItems())
        keys << item.first;
    EXPECT_EQ(keys, QStringList({"id", "aid", "m", "m1", "m2", "sn", "ver", "os", "tid"}));
    EXPECT_EQ(q.queryItemValue("m"), ids.m);
    // The serial is sent even when empty, so the key list keeps its fixed length of nine.
    EXPECT_EQ(q.queryItemValue("sn"), "");
    EXPECT_EQ(q.queryItemValue("ver"), "20150119");
    EXPECT_EQ(q.queryItemValue("os"), "6.1");
    EXPECT_EQ(q.queryItemValue("tid"), "1");
}

// The first machine id carries a trailing newline, yet it yields the same identifiers as the bare
// one. The input is therefore trimmed before hashing.
TEST(UpdateCheck, IdentifiersAreStableDistinctAndRevealNothing) {
    const TInstallIds a = MakeInstallIds("machine-a\n", 1000, "/home/alice/clivora/");
    const TInstallIds same = MakeInstallIds("machine-a", 1000, "/home/alice/clivora/");
    EXPECT_EQ(a.m, same.m);
    EXPECT_EQ(a.m1, same.m1);
    EXPECT_EQ(a.m2, same.m2);
    EXPECT_EQ(a.m.size(), 16);
    EXPECT_NE(a.m, a.m1);
    EXPECT_NE(a.m1, a.m2);
    // Another user on the machine: same m, other m1; another copy: other m2.
    const TInstallIds user = MakeInstallIds("machine-a", 1001, "/home/alice/clivora/");
    EXPECT_EQ(user.m, a.m);
    EXPECT_NE(user.m1, a.m1);
    EXPECT_NE(MakeInstallIds("machine-a", 1000, "/opt/clivora/").m2, a.m2);
    EXPECT_NE(MakeInstallIds("machine-b", 1000, "/home/alice/clivora/").m, a.m);
    // None of the three identifiers carries the user's folder name or the raw machine id in
    // readable form.
    for (const QString& id : {a.m, a.m1, a.m2})
        EXPECT_FALSE(id.contains("alice") || id.contains("machine"));
    EXPECT_TRUE(a.sn.isEmpty());
}

TEST(UpdateCheck, SameDayMarkAndAddressesInThePreferences) {
    QTemporaryDir dir;
    const QString prefs = dir.filePath("Options.qzs");
    const QDate day(2026, 12, 13);
    // Days are counted from 1899-12-30, so 2015-01-19 is day 42023.
    EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DayNumber(QDate(2015, 1, 19)), 42023);
    // The call returns 1 only when the stored mark equals the given day. Otherwise it stores that
    // day and returns 0.
    EXPECT_EQ(CheckSameDayMark(prefs, day), 0); // no mark yet: written
    EXPECT_EQ(CheckSameDayMark(prefs, day), 1);
    EXPECT_EQ(CheckSameDayMark(prefs, day.addDays(1)), 0);
    // The check for the next day overwrote the mark, so the first day counts as new again.
    EXPECT_EQ(CheckSameDayMark(prefs, day), 0); // another day was written in between

    // Nothing is set unless the user sets it.
    TUpdateSettings s = LoadUpdateSettings(prefs);
    EXPECT_TRUE(s.Primary.isEmpty() && s.Fallback.isEmpty() && s.HomePage.isEmpty());
    TIniFile ini;
    ini.Load(prefs);
    // The spaces around the address are trimmed on load, as the expectation for Primary shows.
    ini.Write("Options", "UpdateServer", " https://a.example ");
    ini.Write("Options", "UpdateServerFallback", "https://b.example");
    ASSERT_TRUE(ini.Save(prefs));
    s = LoadUpdateSettings(prefs);
    EXPECT_EQ(s.Primary, "https://a.example");
    EXPECT_EQ(s.Fallback, "https://b.example");
}

// The two files are told apart by their first bytes, not by a name or extension.
TEST(UpdateInstaller, PackageOrArchiveDecidesTheCommand) {
    QTemporaryDir dir;
    const QString deb = dir.filePath("a"), tar = dir.filePath("b");
    for (const auto& [path, bytes] :
         {std::pair{
              deb, QByteArray("!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n")},
          std::pair{tar, QByteArray("UPDATED.txt\0\0\0\0", 16)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString prog = "/opt/clivora/";
    struct Case {
        QString file;
        bool writable;
        QString program;       // the end of the program's path
        QStringList firstArgs; // the arguments' start
    } cases[] = {
        {tar, true, "/tar", {"--extract", "--file", tar, "--directory", prog}},
        {tar, false, "/pkexec", {}},
        {deb, true, "/pkexec", {}},
        {deb, false, "/pkexec", {}},
    };
    // Only an archive into a writable folder runs tar directly. Every other case goes through
    // pkexec, and all of them work in the program folder.
    for (const Case& c : cases) {
        const TInstallerCommand cmd = InstallerCommand(c.file, prog, c.writable);
        EXPECT_TRUE(cmd.Program.endsWith(c.program)) << cmd.Program.toStdString();
        EXPECT_EQ(cmd.Arguments.mid(0, c.firstArgs.size()), c.firstArgs);
        EXPECT_EQ(cmd.WorkingFolder, prog);
    }
    // Through pkexec: tar over the folder, or the package manager for a package.
    EXPECT_TRUE(InstallerCommand(tar, prog, false).Arguments.first().endsWith("/tar"));
    // Through pkexec, tar's path comes first and is followed by exactly the arguments of the
    // direct call.
    EXPECT_EQ(InstallerCommand(tar, prog, false).Arguments.mid(1),
              InstallerCommand(tar, prog, true).Arguments);
    // A package goes through pkexec even when the folder is writable, with dpkg installing the
    // file.
    const QStringList debArgs = InstallerCommand(deb, prog, true).Arguments;
    ASSERT_EQ(debArgs.size(), 3);
    EXPECT_TRUE(debArgs[0].endsWith("/dpkg"));
    EXPECT_EQ(debArgs.mid(1), QStringList({"--install", deb}));
}
