/*
 * Tests the profile catalogue and the code around it. TProfileCatalogue loads an INI catalogue
 * into categories and a grid of profile strings, skipping and counting values that do not decode.
 * BuildCatalogueFromSource turns the text source into such a catalogue and reports bad lines by
 * number. ChooseEncoders maps a parsed profile to encoders, muxer and options, which are checked
 * against the linked FFmpeg. TOutFileSet starts from shared defaults and copies part of its state.
 * UpgradeCatalogueCopy merges a new shipped catalogue into the user's copy, using a base copy of
 * the previous shipped one to tell the user's changes apart.
 */
#include "OddFiles.h"
#include "common/IniFile.h"
#include "editing/EditDefaults.h"
#include "i18n/Language.h"
#include "options/EncoderChoice.h"
#include "profiles/CatalogueSource.h"
#include "profiles/CatalogueUpgrade.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "profiles/TOutFileSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace clivora;

namespace {

// Builds an encoded profile value named name with picture index picture; every other field is a
// fixed MP4/x264/aac setup.
QString Value(const QString& name, int picture) {
    return EncodeProfileValue(name + QStringLiteral("||mp4||%1&MP4@640*480&x264&25&1000&44100&aac&2&128+").arg(picture));
}

// Always writes QZVCP.qzv inside dir, so each catalogue needs its own folder.
QString WriteCatalogue(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("QZVCP.qzv");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Whether this FFmpeg build has an encoder of that name; a null result converts to false.
bool EncoderExists(const QString& name) { return avcodec_find_encoder_by_name(name.toLatin1().constData()); }

} // namespace

TEST(ProfileCatalogue, LoadsSectionsAndKeysInFileOrder) {
    QTemporaryDir dir;
    // Empty has only ii, so it is not listed as a category. In Video the first key, "image=2", is
    // skipped because it is the first, and with ii missing the picture is 0. Broken does not
    // decode and is skipped.
    const QByteArray text = "[Empty]\nii=4\n"                                  // only ii: not listed
                            "[Video]\nimage=2\nB=" + Value("B", 3).toLatin1() + // the first key never counts
                            "\nA=" + Value("A", 5).toLatin1() + "\nBroken=12345\nC=" + Value("C", 1).toLatin1() +
                            "\n[Audio]\nii=9\nMP3=" + Value("MP3", 18).toLatin1() + "\n";
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(WriteCatalogue(dir, text)));
    ASSERT_EQ(cat.Categories.size(), 2u);
    EXPECT_EQ(cat.Categories[0].Caption, "Video");
    EXPECT_EQ(cat.Categories[0].ImageIndex, 0); // ii missing: picture 0
    EXPECT_EQ(cat.Categories[0].Title, "4");    // three profiles loaded, plus one
    EXPECT_EQ(cat.Categories[1].ImageIndex, 9);
    // The broken value costs only itself: by choice, loading skips that profile and goes on
    // rather than ending there, so one bad line cannot empty the rest of the catalogue.
    ASSERT_EQ(cat.Problems().size(), 1);
    EXPECT_TRUE(cat.Problems()[0].contains("Broken"));
    // sgProfile.At takes the category first and the row second, and each cell begins with the
    // category caption and the profile name.
    EXPECT_EQ(cat.sgProfile.At(0, 0).left(12), "Video||B||B|");
    EXPECT_EQ(cat.sgProfile.At(0, 1).left(12), "Video||A||A|");
    EXPECT_EQ(cat.sgProfile.At(0, 2).left(12), "Video||C||C|");
    EXPECT_EQ(cat.sgProfile.At(1, 0).left(15), "Audio||MP3||MP3");
    // LoadedProfiles spans all categories in file order, so entry 0 is B (picture 3) and entry 1
    // is A (picture 5).
    EXPECT_EQ(cat.LoadedProfiles.size(), 4u);
    EXPECT_EQ(cat.LoadedProfiles[0].ImageIndex, 3);
    EXPECT_EQ(cat.LoadedProfiles[1].ImageIndex, 5);
    const auto audio = cat.ProfilesOf(1);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].Caption, "MP3");
    EXPECT_EQ(audio[0].ImageIndex, 18);
    // This file has no user section, so the index is -1.
    EXPECT_EQ(cat.UserCategoryIndex(), -1);
}

// A catalogue without the user section (or with it under another language's name): the first
// saved profile must not become the section's picture key and vanish at the next start.
TEST(ProfileCatalogue, FirstUserProfileInANewSectionLoadsAgain) {
    QTemporaryDir dir;
    // This catalogue has only Video. Writing a user profile must create the user section with an
    // ii key ahead of the profile, so that after a reload the user category is index 1 and Mine is
    // its first row.
    const QString path = WriteCatalogue(dir, "[Video]\nii=2\nA=" + Value("A", 5).toLatin1() + "\n");
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(path));
    ASSERT_TRUE(cat.WriteUserProfile("Mine", QStringLiteral("Mine||mp4||1&MP4@640*480&x264&25&1000&44100&aac&2&128+")));
    ASSERT_TRUE(cat.Load(path));
    ASSERT_EQ(cat.UserCategoryIndex(), 1);
    EXPECT_EQ(ProfileName(cat.sgProfile.At(1, 0)), "Mine");
    EXPECT_EQ(cat.UserKeys(), QStringList({"Mine"}));
}

TEST(ProfileCatalogue, MissingFileIsReportedByName) {
    QTemporaryDir dir;
    TProfileCatalogue cat;
    EXPECT_FALSE(cat.Load(dir.filePath("QZVCP.qzv")));
    EXPECT_TRUE(cat.LastError().contains(dir.filePath("QZVCP.qzv")));
}

// A catalogue, or a working copy of it, that is no regular file is refused at once and named
// with the reason; an upgrade leaves such a copy as it is.
TEST(ProfileCatalogue, ACatalogueThatIsNoRegularFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    // A regular catalogue with CRLF line ends, used as the upgrade's shipped source; each odd
    // entry plays the user's copy.
    const QString shipped = WriteCatalogue(dir, "[Video]\r\nii=1\r\nA=" + Value("A", 1).toUtf8() + "\r\n");
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "copy-", ".qzv")) {
        SCOPED_TRACE(odd.What);
        const QString path = QFile::decodeName(odd.Path.c_str());
        TProfileCatalogue cat;
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), folder, [&] { return cat.Load(path); }));
        EXPECT_EQ(cat.LastError(), "Cannot read the profile catalogue " + path + ": not a regular file");
        struct stat before {};
        ASSERT_EQ(::lstat(odd.Path.c_str(), &before), 0);
        EXPECT_EQ(test::Within(std::chrono::seconds(20), folder,
                               [&] { return UpgradeCatalogueCopy(shipped, path, path + ".shipped"); }),
                  TCatalogueUpgrade::Unchanged);
        struct stat after {};
        ASSERT_EQ(::lstat(odd.Path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST(CatalogueSource, ReportsBadLinesByNumber) {
    const auto r = BuildCatalogueFromSource("choices s = a ; - ; - ; - ; - ; - ; - ; -\n"
                                            "Orphan = mp4 ; 1 ; MP4 ; ; ; ; 0 ; 44100 ; aac ; 2 ; 128 ; s\n"
                                            "[Cat] ii=1\n"
                                            "Short = mp4 ; 1\n"
                                            "Pic = mp4 ; x ; MP4 ; ; ; ; 0 ; 44100 ; aac ; 2 ; 128 ; s\n"
                                            "Set = mp4 ; 1 ; MP4 ; ; ; ; 0 ; 44100 ; aac ; 2 ; 128 ; nope\n"
                                            "Good = mp4 ; 1 ; MP4 ; ; ; ; 0 ; 44100 ; aac ; 2 ; 128 ; s\n");
    ASSERT_EQ(r.Errors.size(), 4);
    EXPECT_TRUE(r.Errors[0].startsWith("line 2:"));
    EXPECT_TRUE(r.Errors[1].startsWith("line 4:"));
    EXPECT_TRUE(r.Errors[2].startsWith("line 5:"));
    EXPECT_TRUE(r.Errors[3].startsWith("line 6:"));
    EXPECT_EQ(r.ProfileCount, 1);
    TIniFile ini;
    ini.LoadBytes(r.Catalogue);
    EXPECT_EQ(ini.Keys("Cat"), QStringList({"ii", "Good"}));
    EXPECT_EQ(DecodeProfileValue(ini.ReadString("Cat", "Good", "")),
              QStringLiteral("Good||mp4||1&MP4@&&&0&44100&aac&2&128+a&&&&&&&"));
}

// Every profile we ship must decode and lead to an encoder and a muxer this FFmpeg build has.
TEST(ShippedCatalogue, EveryProfileDecodesAndCanBeProduced) {
    ResetLanguage();
    QFile source(QStringLiteral(CLIVORA_SOURCE_DIR "/data/profiles.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const auto built = BuildCatalogueFromSource(QString::fromUtf8(source.readAll()));
    EXPECT_TRUE(built.Errors.isEmpty()) << built.Errors.join('\n').toStdString();

    TProfileCatalogue cat;
    // The build folder's QZVCP.qzv must match this source: no problems, the same profile count, at
    // least five categories, and an empty user section (only ii) last.
    ASSERT_TRUE(cat.Load(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv")));
    EXPECT_TRUE(cat.Problems().isEmpty());
    EXPECT_GE(cat.Categories.size(), 5u);
    EXPECT_EQ(static_cast<int>(cat.LoadedProfiles.size()), built.ProfileCount);
    TIniFile ini;
    ASSERT_TRUE(ini.Load(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv")));
    EXPECT_EQ(ini.Sections().last(), TProfileCatalogue::UserDefinedName());
    EXPECT_EQ(ini.Keys(TProfileCatalogue::UserDefinedName()), QStringList({"ii"}));

    int checked = 0;
    for (int c = 0; c < static_cast<int>(cat.Categories.size()); ++c) {
        for (int r = 0; r < cat.ProfileCount(c); ++r) {
            const QString str = cat.sgProfile.At(c, r);
            const TOutputProfileOptions p = ParseProfileStr(str);
            const std::string name = str.section("||", 1, 1).toStdString();
            EXPECT_FALSE(p.Formats.isEmpty()) << name;
            // Each profile is tried under norm 1 and norm 2, which the rules test below shows
            // select PAL and NTSC disc targets.
            for (int norm : {1, 2}) {
                const TEncoderChoice ch = ChooseEncoders(p, norm, EncoderExists);
                if (!ch.mDisableVideo) {
                    // An empty venc means the video options name the codec themselves (DivX gives
                    // "-c:v mpeg4 ..." below), so mpeg4 is the encoder checked.
                    const QString venc = ch.venc.isEmpty() ? QStringLiteral("mpeg4") : ch.venc; // DivX
                    EXPECT_TRUE(EncoderExists(venc)) << name << " video " << venc.toStdString();
                }
                if (ch.mDisableAudio) // a format without sound (GIF) names no audio encoder
                    EXPECT_TRUE(ch.aenc.isEmpty()) << name << " audio " << ch.aenc.toStdString();
                else
                    EXPECT_TRUE(EncoderExists(ch.aenc)) << name << " audio " << ch.aenc.toStdString();
                // A disc target decides the muxer through TargetMuxer, otherwise fmt does. When
                // both are empty, the format is guessed from a dummy file name made from the
                // extension.
                QString muxer = ch.fmt;
                if (!ch.target.isEmpty())
                    muxer = TargetMuxer(ch.target);
                const AVOutputFormat* of =
                    muxer.isEmpty() ? av_guess_format(nullptr, ("x" + ch.ext).toLatin1().constData(), nullptr)
                                    : av_guess_format(muxer.toLatin1().constData(), nullptr, nullptr);
                EXPECT_NE(of, nullptr) << name << " muxer " << muxer.toStdString();
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, built.ProfileCount);
}

TEST(EncoderChoice, Rules) {
    // Builds a minimal profile. V_BitRate 1000 is what the disc cases below turn into -maxrate and
    // -bufsize.
    auto P = [](const char* ff, const char* formats, const char* venc, const char* aenc, int rate = 44100) {
        TOutputProfileOptions p;
        p.FileFormats = ff;
        p.Formats = formats;
        p.V_Encoder = venc;
        p.A_Encoder = aenc;
        p.A_SampleRate = rate;
        p.V_BitRate = 1000;
        return p;
    };
    // none reports no encoder as available; fdk reports only libvo_aacenc.
    const auto none = [](const QString&) { return false; };
    const auto fdk = [](const QString& n) { return n == "libvo_aacenc"; };

    // DivX leaves venc empty and puts the codec and tag into the options, and mp3 becomes
    // libmp3lame.
    TEncoderChoice c = ChooseEncoders(P("avi", "AVI", "DivX", "mp3"), 0, none);
    EXPECT_EQ(c.venc, "");
    EXPECT_EQ(c.VideoOptions, QStringList({"-c:v mpeg4 -tag:v DIVX -vstrict unofficial"}));
    EXPECT_EQ(c.aenc, "libmp3lame");

    // ipad2 uses the ipod muxer with fixed H.264 profile options. aac stays the built-in encoder
    // unless libvo_aacenc exists.
    c = ChooseEncoders(P("ipad2", "MP4", "x264", "aac"), 0, none);
    EXPECT_EQ(c.fmt, "ipod");
    EXPECT_EQ(c.VideoOptions, QStringList({"-vprofile high -level 31"}));
    EXPECT_EQ(c.aenc, "aac");
    EXPECT_EQ(ChooseEncoders(P("mp4", "MP4", "x264", "aac"), 0, fdk).aenc, "libvo_aacenc");
    bool ipod = false;
    EXPECT_EQ(H264DeviceOptions("ipod130", &ipod), "-vprofile main -level 30");
    EXPECT_TRUE(ipod);
    EXPECT_EQ(H264DeviceOptions("ipod4", &ipod), "-vprofile main  -level 31");

    // FLV forces 48000 Hz down to 22050, while 44100 is kept; an empty rate means no override.
    EXPECT_EQ(ChooseEncoders(P("flv", "FLV", "flv video", "mp3", 48000), 0, none).rate, "22050");
    EXPECT_EQ(ChooseEncoders(P("flv", "FLV", "flv video", "mp3", 44100), 0, none).rate, "");

    // dvd takes the NTSC target under norms 0 and 2 and PAL under norm 1, and fmt is empty because
    // the target picks the muxer. ndvd is NTSC even under norm 1, at 29.97 fps, with rate options
    // from the 1000 bitrate, while pdvd gets no disc options.
    c = ChooseEncoders(P("dvd", "MPG", "mpeg2video", "ac3"), 0, none);
    EXPECT_EQ(c.target, "ntsc-dvd");
    EXPECT_EQ(c.fmt, "");
    EXPECT_EQ(ChooseEncoders(P("dvd", "MPG", "mpeg2video", "ac3"), 2, none).target, "ntsc-dvd");
    EXPECT_EQ(ChooseEncoders(P("dvd", "MPG", "mpeg2video", "ac3"), 1, none).target, "pal-dvd");
    c = ChooseEncoders(P("ndvd", "MPG", "mpeg2video", "ac3"), 1, none);
    EXPECT_EQ(c.target, "ntsc-dvd");
    EXPECT_EQ(c.fps, "29.97");
    EXPECT_EQ(c.DiscOptions, QStringList({"-maxrate 1000k", "-bufsize 1000k"}));
    EXPECT_TRUE(ChooseEncoders(P("pdvd", "MPG", "mpeg2video", "ac3"), 1, none).DiscOptions.isEmpty());

    // Ogg without a video encoder disables video. Matroska with mpeg4 is moved to libx264, 3GP
    // with h263 becomes mono at 8000 Hz, "fix" names no muxer, and TargetMuxer drops the norm from
    // "pal-svcd".
    EXPECT_TRUE(ChooseEncoders(P("ogg", "OGG", "", "ogg"), 0, none).mDisableVideo);
    EXPECT_EQ(ChooseEncoders(P("matroska", "MKV", "mpeg4", "aac"), 0, none).venc, "libx264");
    c = ChooseEncoders(P("3gp", "3GP", "h263", "aac"), 0, none);
    EXPECT_EQ(c.channels, "1");
    EXPECT_EQ(c.rate, "8000");
    EXPECT_EQ(ChooseEncoders(P("fix", "AVI", "xvid", "mp3"), 0, none).fmt, "");
    EXPECT_EQ(TargetMuxer("pal-svcd"), "svcd");
}

TEST(TOutFileSet, StartsFromTheDefaults) {
    const TOutFileSet s;
    EXPECT_EQ(s.IFP_AudioTrackIndex, -1);
    EXPECT_EQ(s.cbxProfile1ItemIndex, -1);
    EXPECT_EQ(s.cbxProfile2ItemIndex, -1);
    EXPECT_TRUE(s.ProfileStr.isEmpty());
    EXPECT_EQ(s.IFP_FirstVideoStreamIndex, 0); // until probed
    // 10 and "256" are the defaults of the saturation slider and the volume field.
    EXPECT_EQ(s.trbSaturationPosition, 10);
    EXPECT_EQ(s.edtAudioVolumeText, "256");
    EXPECT_TRUE(s.chkCropAddBarChecked);
    EXPECT_EQ(s.edtScaleText, "320:240");
    EXPECT_EQ(s.edtAlphaBlendValue, 255);
    EXPECT_EQ(s.TextFontDalog, (TFontSpec{"Tahoma", 28, 16777215, fsBold}));
    EXPECT_EQ(s.SubtitleFontSize, 26);
    EXPECT_EQ(s.SubMarginV, 20);
    EXPECT_EQ(s.SubtitleEncoding, 100);
    EXPECT_TRUE(s.AddBitmap.isNull());

    // EditDefaults is shared state that each new object copies; the test restores it so later
    // tests start from the built-in values.
    EditDefaults().trbSaturationPosition = 0; // a changed default reaches new objects
    EXPECT_EQ(TOutFileSet().trbSaturationPosition, 0);
    EditDefaults() = TEditDefaults{};
}

TEST(TOutFileSet, CopyKeepsOwnStateAndSharesNothing) {
    TOutFileSet src;
    src.FileName = "/src/a.avi";
    src.ProfileStr = "P";
    src.IFP_Format = "RGB";
    src.IFP_AudioCount = 3;
    src.IFP_VideoWidth = 720;
    src.hasAutoPadBlackBar = true;
    src.toAVSFileName = "/tmp/~temp1.avs";
    src.AVSFile.SubTitleCount = 2;
    src.AddBitmap = QImage(4, 4, QImage::Format_ARGB32);
    src.AddBitmap.fill(Qt::red);
    src.TextFontDalog.Name = "Serif";

    TOutFileSet dst;
    dst.IFP_AudioCount = 1;
    // SetOutFileSet copies the file, profile, probed size and AVS subtitle count. dst keeps its
    // own IFP_Format, IFP_AudioCount, hasAutoPadBlackBar and toAVSFileName.
    dst.SetOutFileSet(src);
    EXPECT_EQ(dst.FileName, "/src/a.avi");
    EXPECT_EQ(dst.ProfileStr, "P");
    EXPECT_EQ(dst.IFP_VideoWidth, 720);
    EXPECT_EQ(dst.AVSFile.SubTitleCount, 2);
    EXPECT_EQ(dst.IFP_Format, "");          // not copied
    EXPECT_EQ(dst.IFP_AudioCount, 1);       // not copied
    EXPECT_FALSE(dst.hasAutoPadBlackBar);   // not copied
    EXPECT_TRUE(dst.toAVSFileName.isEmpty());
    // Changing dst's font and bitmap after the copy leaves src as it was: the two share no data.
    dst.TextFontDalog.Name = "Mono";
    dst.AddBitmap.fill(Qt::blue);
    EXPECT_EQ(src.TextFontDalog.Name, "Serif");
    EXPECT_EQ(src.AddBitmap.pixelColor(0, 0), QColor(Qt::red));
}

// A damaged catalogue still loads what decodes (each bad profile costs only itself), but the
// loss is counted so the window and clivora-cli can say so; nothing usable is no catalogue.
TEST(ProfileCatalogue, ADamagedCatalogueLoadsWhatDecodesAndSaysSo) {
    QFile shipped(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray whole = shipped.readAll();
    TProfileCatalogue full;
    ASSERT_TRUE(full.Load(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv")));
    ASSERT_TRUE(full.SkippedText().isEmpty());
    // The full load sets the upper bound for the damaged cases.
    const size_t all = full.LoadedProfiles.size();

    QByteArray garbled = whole;
    // Finds the first '[', the newline ending that header line, then the newline ending the next
    // line. The noise line goes in as a new line at the start of the line that follows.
    const qsizetype second = garbled.indexOf('\n', garbled.indexOf("\n", garbled.indexOf('[') + 1) + 1);
    garbled.insert(second + 1, QByteArray("\x01\x9c\xffgarbage\n", 11));
    // Seven bytes before the first newline at or after one third of the file, so the cut ends
    // inside a value.
    const qsizetype cut = whole.indexOf('\n', whole.size() / 3) - 7; // mid-way through a profile's value
    const struct {
        const char* what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"cut in the middle of a line", whole.left(cut), true},
        {"a garbled line", garbled, true},
        {"empty", QByteArray(), false},
        {"only blanks", QByteArray("\n \n\t\n"), false},
        {"only noise", QByteArray("\x13\x37\x00\x42 nothing here\n", 18), false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TProfileCatalogue cat;
        const QString path = WriteCatalogue(dir, c.bytes);
        // Empty, blank or noise-only files load nothing, and Load fails naming the path, as for a
        // missing catalogue.
        ASSERT_EQ(cat.Load(path), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_TRUE(cat.LastError().contains(path)) << c.what; // like a missing catalogue
            continue;
        }
        // Between one profile and all of them load, the loss shows in Problems, and SkippedText
        // names the path and the number of profiles skipped.
        EXPECT_LT(cat.LoadedProfiles.size(), all + 1) << c.what;
        EXPECT_GT(cat.LoadedProfiles.size(), 0u) << c.what;
        EXPECT_FALSE(cat.Problems().isEmpty()) << c.what;
        EXPECT_TRUE(cat.SkippedText().contains(path)) << c.what;
        EXPECT_TRUE(cat.SkippedText().contains(QString::number(cat.Problems().size()) + " profile(s)")) << c.what;
    }
}

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison with real bytes fails.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate drops the old bytes when a test rewrites a file.
void PutFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The profiles of a catalogue file as "section/key=value" in file order.
QStringList Entries(const QString& path) {
    TIniFile ini;
    ini.Load(path);
    QStringList out;
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s))
            out << s + "/" + k + "=" + *ini.Read(s, k);
    return out;
}

} // namespace

// An upgraded program's catalogue reaches the user's copy: as it comes when the copy was never
// changed, and otherwise with every profile the user added or changed kept, a deleted one left
// out, and the new categories and profiles in; the same catalogue again changes nothing.
TEST(CatalogueUpgrade, NewProfilesReachTheCopyAndTheUsersOwnStay) {
    // v1 is the previous shipped catalogue and v2 the new one: v2 changes B, adds C, and adds the
    // HEVC section.
    const QByteArray v1 = "[Video]\r\nii=1\r\nA=a1\r\nB=b1\r\n[User defined]\r\nii=0\r\nMine=m1\r\nOld=o1\r\n";
    const QByteArray v2 = "[Video]\r\nii=1\r\nA=a1\r\nB=b2\r\nC=c2\r\n[HEVC]\r\nii=26\r\nH=h2\r\n"
                          "[User defined]\r\nii=0\r\nMine=m1\r\nOld=o1\r\n";
    const struct {
        const char* name;
        QByteArray copy;
        bool withBase;
        TCatalogueUpgrade expect;
        QStringList entries; // the copy afterwards
    } cases[] = {
        {"untouched copy", v1, true, TCatalogueUpgrade::Replaced,
         {"Video/ii=1", "Video/A=a1", "Video/B=b2", "Video/C=c2", "HEVC/ii=26", "HEVC/H=h2", "User defined/ii=0",
          "User defined/Mine=m1", "User defined/Old=o1"}},
        // The user changed A, added New, deleted Old.
        {"changed copy", "[Video]\r\nii=1\r\nA=mine\r\nB=b1\r\n[User defined]\r\nii=0\r\nMine=m1\r\nNew=n1\r\n", true,
         TCatalogueUpgrade::Merged,
         {"Video/ii=1", "Video/A=mine", "Video/B=b2", "Video/C=c2", "HEVC/ii=26", "HEVC/H=h2", "User defined/ii=0",
          "User defined/Mine=m1", "User defined/New=n1"}},
        // A copy of an older program, without a base: all of its values count as the user's.
        {"copy without base", "[Video]\r\nii=1\r\nA=mine\r\nB=b1\r\n[User defined]\r\nii=0\r\nNew=n1\r\n", false,
         TCatalogueUpgrade::Merged,
         {"Video/ii=1", "Video/A=mine", "Video/B=b1", "Video/C=c2", "HEVC/ii=26", "HEVC/H=h2", "User defined/ii=0",
          "User defined/Mine=m1", "User defined/Old=o1", "User defined/New=n1"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString shipped = dir.filePath("shipped.qzv"), copy = dir.filePath("QZVCP.qzv"),
                      base = copy + ".shipped";
        PutFile(shipped, v2);
        PutFile(copy, c.copy);
        if (c.withBase)
            PutFile(base, v1);
        QString error;
        EXPECT_EQ(UpgradeCatalogueCopy(shipped, copy, base, &error), c.expect) << c.name << error.toStdString();
        EXPECT_EQ(Entries(copy), c.entries) << c.name;
        // The base now holds v2, so the next upgrade compares against the new shipped catalogue
        // and finds nothing to do.
        EXPECT_EQ(FileBytes(base), v2) << c.name;
        // Started again: nothing more to do, and the user's later changes are left alone.
        const QByteArray after = FileBytes(copy);
        EXPECT_EQ(UpgradeCatalogueCopy(shipped, copy, base), TCatalogueUpgrade::Unchanged) << c.name;
        EXPECT_EQ(FileBytes(copy), after) << c.name;
    }
    // What cannot be read changes nothing: no shipped catalogue, or no copy.
    QTemporaryDir dir;
    PutFile(dir.filePath("copy.qzv"), v1);
    // With the shipped catalogue missing, the copy keeps its bytes and no base is created.
    EXPECT_EQ(UpgradeCatalogueCopy(dir.filePath("gone.qzv"), dir.filePath("copy.qzv"), dir.filePath("base")),
              TCatalogueUpgrade::Unchanged);
    EXPECT_EQ(FileBytes(dir.filePath("copy.qzv")), v1);
    EXPECT_FALSE(QFile::exists(dir.filePath("base")));
}
