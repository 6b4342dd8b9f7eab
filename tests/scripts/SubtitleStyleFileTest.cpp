// The style file written beside a subtitle copy, and the Big5 guess for its character set.
#include "scripts/SubtitleStyleFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace clivora;

namespace {

TOutFileSet Settings(const QString& res) {
    TOutFileSet S;
    S.ProfileStr = QStringLiteral("Cat||Key||Key||mp4||1&mp4@%1&libx264&25&1000&44100&aac&2&128").arg(res);
    S.IFP_VideoWidth = 720;
    S.IFP_VideoHeight = 576;
    S.SubtitleFontSize = 26;
    S.SubMarginV = 20;
    S.btnPrimaryColourValue = 16777215;
    S.btnOutlineColourValue = 255;
    S.edtCropBottomText = QStringLiteral("16");
    return S;
}

} // namespace

TEST(SubtitleStyle, TextOfBothModes) {
    const QStringList srt = SubtitleStyleText(Settings("1280*720"), 0, "1");
    EXPECT_EQ(srt.mid(0, 4), QStringList({"[Script Info]", "ScriptType: v4.00+", "PlayResX: 1280", "PlayResY: 720"}));
    EXPECT_EQ(srt.last(),
              "Style: Default,Tahoma,26,&H00FFFFFF,&H0000ffff,&H000000FF,&H000000FF,1,0,0,0,100,100,0,0,1,2,0,2,20,20,20,1");
    // SubStation: six colour digits, the bottom crop taken off the height, the source size
    // when the profile keeps it.
    const QStringList ssa = SubtitleStyleText(Settings(""), 1, "136");
    EXPECT_EQ(ssa.mid(0, 5),
              QStringList({"[Script Info]", "ScriptType: v4.00", "PlayResX: 720", "PlayResY: 560", "[V4 Styles]"}));
    EXPECT_EQ(ssa.last(), "Style: Default,Tahoma,26,&HFFFFFF,&H00ff00,&H00ff00,&H0000FF,0,0,1,2,0,2,20,20,20,0,136");
    EXPECT_EQ(SubtitleStyleText(Settings("640*480"), 1, "1").mid(2, 2), QStringList({"PlayResX: 640", "PlayResY: 464"}));
}

TEST(SubtitleStyle, Big5Guess) {
    QTemporaryDir dir;
    // "中文字幕測試一二三四五六" in Big5: twelve double-byte characters a line.
    const QByteArray big5Line = QByteArray::fromHex("a4a4a4e5a672b96fb4fab8d5a440a447a454a57ca4ada4bb");
    // Eleven double-byte characters, none of them a Big5 pair (GBK text).
    const QByteArray otherLine = QByteArray::fromHex("b0a1").repeated(11);
    struct Case {
        const char* name;
        QByteArray text;
        const char* code;
    } cases[] = {
        {"three Big5 lines",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + big5Line + "\r\n" + big5Line + "\r\n" + big5Line + "\r\n",
         "136"},
        {"two Big5 lines", big5Line + "\n" + big5Line + "\n", "1"},
        {"short lines do not count",
         QByteArray::fromHex("a4a4a4e5") + "\n" + QByteArray::fromHex("a4a4a4e5") + "\n" +
             QByteArray::fromHex("a4a4a4e5") + "\n",
         "1"},
        {"UTF-8",
         QString::fromUtf8(
             "中文字幕測試一二三四五六七\n中文字幕測試一二三四五六七\n中文字幕測試一二三四五六七\n")
             .toUtf8(),
         "1"},
        {"western text", "Hello there, this is a subtitle line\nand another long line of text\n", "1"},
        // Ten characters are never looked at, eleven are.
        {"ten characters", (big5Line.left(20) + "\n").repeated(3), "1"},
        {"eleven characters", (big5Line.left(22) + "\n").repeated(3), "136"},
        // Double-byte lines that are not Big5: the fourth ends the look before the Big5 lines.
        {"four other lines first", (otherLine + "\n").repeated(4) + (big5Line + "\n").repeated(3), "1"},
        {"three other lines first", (otherLine + "\n").repeated(3) + (big5Line + "\n").repeated(3), "136"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".srt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        EXPECT_EQ(GetEncoding(path), QString::fromLatin1(c.code)) << c.name;
    }
    EXPECT_THROW(GetEncoding(dir.filePath("missing.srt")), std::runtime_error);
}

TEST(SubtitleStyle, CopyAndStyleFileNeverOverwriteAnotherRunsFiles) {
    QTemporaryDir dir;
    const QString temp = dir.path() + "/tmp/";
    const QString sub = dir.filePath("movie.srt");
    QFile f(sub);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    f.close();
    TOutFileSet S = Settings("640*480");
    S.SubtitleFile = sub;
    S.SubtitleEncoding = 100;
    int count = 0;
    const QString first = SetStyleFile(S, 0, temp, count);
    EXPECT_EQ(first, temp + "1.srt");
    QFile style(first + ".style");
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    EXPECT_TRUE(style.readAll().contains("PlayResX: 640\r\nPlayResY: 480\r\n"));
    // Another run's 2.srt is passed over, not replaced.
    QFile other(temp + "2.srt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs");
    other.close();
    EXPECT_EQ(SetStyleFile(S, 0, temp, count), temp + "3.srt");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "theirs");
    // A subtitle that cannot be read: with the character set to detect, the reason; with a
    // fixed one, no copy (the script then fails on the empty name).
    S.SubtitleFile = dir.filePath("gone.srt");
    EXPECT_THROW(SetStyleFile(S, 0, temp, count), std::runtime_error);
    S.SubtitleEncoding = 0;
    EXPECT_TRUE(SetStyleFile(S, 0, temp, count).isEmpty());
}

TEST(SubtitleStyle, WhiteOnBlackAndAFixedCharacterSet) {
    TOutFileSet S = Settings("");
    S.btnPrimaryColourValue = 0xFFFFFF;
    S.btnOutlineColourValue = 0;
    EXPECT_TRUE(SubtitleStyleText(S, 0, "1").last().startsWith(
        "Style: Default,Tahoma,26,&H00FFFFFF,&H0000ffff,&H00000000,&H00000000,"));
    EXPECT_TRUE(SubtitleStyleText(S, 1, "1").last().startsWith(
        "Style: Default,Tahoma,26,&HFFFFFF,&H00ff00,&H00ff00,&H000000,"));
    // A character set chosen by hand is written without reading the subtitle, even one that is gone.
    QTemporaryDir dir;
    S.SubtitleFile = dir.filePath("gone.srt");
    S.SubtitleEncoding = 134;
    int count = 4;
    EXPECT_TRUE(SetStyleFile(S, 0, dir.path() + "/", count).isEmpty());
    EXPECT_EQ(count, 5);
    QFile style(dir.filePath("5.srt.style"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    EXPECT_TRUE(style.readAll().endsWith(",20,134\r\n"));
}
