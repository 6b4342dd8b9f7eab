// The task list kept on disk for crash recovery: what a round trip keeps, how a finished and an
// interrupted task come back, files that cannot be read, a write that fails half-way, and the
// part files a killed run leaves.
#include "OddFiles.h"
#include "common/MainState.h"
#include "engine/BoundedFile.h"
#include "engine/OutputMuxer.h"
#include "tasks/TaskListStore.h"
#include "tasks/TaskTree.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace clivora;

namespace {

// A failed ASSERT here only returns from this void helper, so the calling test goes on and fails
// later on content instead of here.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One edit field: how the test sets it to a value no default has, and how two objects compare on it.
struct SettingsField {
    // Field name as written in source, shown when a comparison fails.
    const char* name;
    std::function<void(TOutFileSet&)> set;
    std::function<bool(const TOutFileSet&, const TOutFileSet&)> same;
};
// #f turns the field name into text for messages. The set lambda assigns v, and same compares the
// field in two objects with ==.
#define FIELD(f, v) SettingsField{#f, [](TOutFileSet& s) { s.f = v; }, [](const TOutFileSet& a, const TOutFileSet& b) { return a.f == b.f; }}

// One entry per edit field, each set to a value no default has, so a field dropped by the round
// trip shows as a mismatch. The picture path is a parameter because the round trip loads the
// overlay image from it.
std::vector<SettingsField> AllSettingsFields(const QString& picture) {
    return {
        FIELD(FileName, "/src/a b.avi"), FIELD(toAVSFileName, "/tmp/1.avs"), FIELD(OutputFileName, "/out/ä.mp4"),
        FIELD(cbxProfile1ItemIndex, 3), FIELD(cbxProfile2ItemIndex, 7), FIELD(trcPreviewSelStart, 1234567890123LL),
        FIELD(trcPreviewSelEnd, 2234567890123LL), FIELD(StartPositionFrames, 42), FIELD(chkCutClipChecked, true),
        FIELD(grpNormItemIndex, 2), FIELD(grpAspectRatioItemIndex, 3), FIELD(chkAudioVolumeChecked, true),
        FIELD(edtAudioVolumeText, "150"), FIELD(chkCropChecked, true), FIELD(chkCropAddBarChecked, true),
        FIELD(edtCropTopText, "8"), FIELD(edtCropBottomText, "10"), FIELD(edtCropLeftText, "12"),
        FIELD(edtCropRightText, "14"), FIELD(chkPadChecked, true), FIELD(edtPadTopText, "16"),
        FIELD(edtPadBottomText, "18"), FIELD(edtPadLeftText, "20"), FIELD(edtPadRightText, "22"),
        FIELD(chkVertFlipChecked, true), FIELD(chkHoriFlipChecked, true), FIELD(chkNegateChecked, true),
        FIELD(chkScaleChecked, true), FIELD(chkRotateChecked, true), FIELD(chkSetPTSChecked, true),
        FIELD(RotateDegree, 270), FIELD(AudioFilterChennls, 2), FIELD(trbBrightnessPosition, -40),
        FIELD(trbHuePosition, 90), FIELD(trbSaturationPosition, 5), FIELD(edtScaleText, "2.5"),
        FIELD(edtRotateText, "1.57"), FIELD(edtSetPTSText, "0.5*PTS"), FIELD(chkAddImageChecked, true),
        SettingsField{"edtImageFileText", [picture](TOutFileSet& s) { s.edtImageFileText = picture; },
                      [](const TOutFileSet& a, const TOutFileSet& b) { return a.edtImageFileText == b.edtImageFileText; }},
        FIELD(sEdAddImageLeftValue, 31), FIELD(sEdAddImageTopValue, 33),
        FIELD(btnTransparentColorColorValue, 0xFFEEDDu), FIELD(edtAlphaBlendValue, 128),
        FIELD(chkAddTextChecked, true), FIELD(edtAddTextText, "Hello \"world\"\n2"), FIELD(sEdAddTextLeftValue, 35),
        FIELD(sEdAddTextTopValue, 37), FIELD(AddTextStartTimeValue, 1000000), FIELD(AddTextEndTimeValue, 9000000),
        FIELD(AddImgStartTimeValue, 2000000), FIELD(AddImgEndTimeValue, 8000000), FIELD(MyExtOptions, " -map 0:1"),
        FIELD(SubtitleEnabled, true), FIELD(SubtitleFile, "/src/a.srt"), FIELD(SubtitleFontSize, 31),
        FIELD(SubMarginV, 12), FIELD(btnPrimaryColourValue, 0x00FF00u), FIELD(btnOutlineColourValue, 0x0000FFu),
        FIELD(SubtitleEncoding, 134), FIELD(chkCopyTimestampChecked, true), FIELD(chkConvertToRGB32, true),
        FIELD(chbUseExternaDecoderChecked, true), FIELD(ProfileStr, "MP4||mp4-1||-vcodec libx264 -b 1200k"),
        FIELD(DARChanged, true), FIELD(hasAutoPadBlackBar, true), FIELD(hasAutoCropLeftRight, true),
        FIELD(ChangeToDisplayAspectRatio, "16:9"), FIELD(AutoPadBlackBarOrCropLeftRight, 2), FIELD(IFP_FileIndex, 4),
        FIELD(IFP_VideoWidth, 1920), FIELD(IFP_VideoHeight, 1080), FIELD(IFP_VideoWidth_Original, 1440),
        FIELD(IFP_VideoHeight_Original, 1088), FIELD(IFP_VideoBitRate, 4500), FIELD(IFP_VideoBitRateGuessed, true),
        FIELD(IFP_VideoFrameRate, 29.97002997), FIELD(IFP_DisplayAspectRatio, "4:3"), FIELD(IFP_AudioSampleRate, 48000),
        FIELD(IFP_InputChannels, 6), FIELD(IFP_AudioBitRate, 192.5), FIELD(IFP_InputAudioCodec, "ac3"),
        FIELD(IFP_Caption, "caption"), FIELD(IFP_IsRealVideo, true), FIELD(IFP_IsMPEGVideo, true),
        FIELD(IFP_IsMKVVideo, true), FIELD(IFP_IsAVIVideo, true), FIELD(IFP_IsTSVideo, true),
        FIELD(IFP_IsMTSVideo, true), FIELD(IFP_IsAsfWVP2Video, true), FIELD(IFP_AudioTrackIndex, 2),
        FIELD(IFP_FirstVideoStreamIndex, 1), FIELD(IFP_FirstAudioStreamIndex, 3),
        FIELD(IFP_IOFileDuration, 7200000000LL), FIELD(IFP_ForceFormat, "mpegts"), FIELD(IFP_ACodecIslibfaad, true),
        FIELD(IFP_ACodecIswmalossless, true), FIELD(IFP_AudioCount, 3), FIELD(IFP_ScanType, "Interlaced"),
        FIELD(IFP_Format, "Matroska"), FIELD(toAVSFile, true), FIELD(EnabledCBR, true),
        FIELD(TextFontDalog, (TFontSpec{"DejaVu Sans", 28, 0x123456u, 3})),
        SettingsField{"AVSFile", [](TOutFileSet& s) { s.AVSFile = {"/tmp/2.avs", "/tmp/2.srt", 2, true}; },
                      [](const TOutFileSet& a, const TOutFileSet& b) {
                          // AVSFile is compared member by member: file name, subtitle file,
                          // subtitle count and the clipped flag.
                          return a.AVSFile.FileName == b.AVSFile.FileName &&
                                 a.AVSFile.SubtitleFile == b.AVSFile.SubtitleFile &&
                                 a.AVSFile.SubTitleCount == b.AVSFile.SubTitleCount && a.AVSFile.Cliped == b.AVSFile.Cliped;
                      }},
    };
}
#undef FIELD

// Each test has its own temporary folder, state and tree. Files the store writes vanish with the
// folder.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    TMainState state;
    TTaskTree tree{state};

    // Adds a node of any kind with fixed lengths, size and profile. Merged is set only when the
    // parent is a merge node, as members are elsewhere.
    TTaskNode* Add(int kind, const QString& caption, TTaskNode* parent = nullptr) {
        TMyRec t;
        t.ImageIndex = kind;
        t.Caption = caption;
        t.Merged = parent && parent->Rec.ImageIndex == nkMerge;
        t.InputFileName = "/src/" + caption + ".avi";
        t.OutputFileName = "/out/" + caption + ".mp4";
        t.FileExt = ".mp4";
        t.Length = 60e6;
        t.InputLength = 30e6;
        t.OutputSize = "1.00MB";
        TTaskNode* n = tree.AddNode(t, parent);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->ProfileStr = "MP4||mp4-1||-vcodec libx264 -b 800k";
        return n;
    }
    // Written as JSON text and read back, as the next start sees it.
    TTaskListStore::TRestored RoundTrip(TTaskTree& into, TMainState& intoState) {
        // The snapshot is turned into JSON text and parsed again, so the restored values are only
        // those that survive the text form. Examples are the 13-digit selection times and
        // 29.97002997 fps.
        const QByteArray text = QJsonDocument(TTaskListStore::Snapshot(tree, state)).toJson();
        return TTaskListStore::Restore(QJsonDocument::fromJson(text).object(), into, intoState);
    }
};

} // namespace

TEST_F(StoreFixture, EveryNodeKindAndEditFieldSurvivesARoundTrip) {
    // A real 7x5 red image is saved, so the restore can reload the overlay from edtImageFileText
    // and its pixels can be compared.
    const QString picture = dir.filePath("logo.png");
    QImage logo(7, 5, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(picture));
    const std::vector<SettingsField> fields = AllSettingsFields(picture);

    Add(nkGroup, "group");
    TTaskNode* dvd = Add(nkDVDChecked, "title");
    // Only whether LItem exists is compared after the round trip, not its contents.
    dvd->Rec.LItem = std::make_unique<TDVDItem>();
    dvd->Rec.TitleIndex = 3;
    Add(nkDVDUnchecked, "title2");
    TTaskNode* file = Add(nkFile, "file");
    for (const SettingsField& f : fields)
        f.set(*file->Rec.OutFileSet);
    file->Rec.AudioList = QStringList{"1: aac 2ch", "2: ac3 6ch"};
    file->Rec.AudioIndex = 1;
    file->Rec.FileType = 2;
    TTaskNode* merge = Add(nkMerge, "Merge 4");
    merge->Rec.InputFileNameList = QStringList{"/src/m1.avi", "/src/m2.avi"};
    merge->Rec.MergedUseInCore = false;
    merge->Rec.MergeHasDVDs = true;
    Add(nkFile, "m1", merge);
    Add(nkFile, "m2", merge);
    TTaskNode* trim = Add(nkTrim, "Merge clips - t.avi");
    trim->Rec.InputFileNameList = QStringList{"00:00:01.000-00:00:02.000", "00:00:05.000-00:00:09.500"};
    for (const char* c : {"Clip1", "Clip2"}) {
        TTaskNode* clip = Add(nkFile, c, trim);
        clip->Rec.Trimed = true;
        clip->Rec.CheckType = TCheckType::ctNone;
        clip->Rec.CheckState = TCheckState::csUncheckedNormal;
        clip->Rec.OutFileSet->chkCutClipChecked = true;
    }
    // A second kind of trim group: no check box and unchecked, with one trimmed clip.
    TTaskNode* separate = Add(nkTrim, "Trim - s.avi");
    separate->Rec.CheckType = TCheckType::ctNone;
    separate->Rec.CheckState = TCheckState::csUncheckedNormal;
    Add(nkFile, "Clip3", separate)->Rec.Trimed = true;
    // Roots are group, title, title2, file, merge, trim and separate, so index 3 is the file task.
    tree.SetChecked(tree.Roots()[3].get(), false); // the file task, unchecked by the user
    state.MergeCount = 4;

    TMainState state2;
    TTaskTree tree2(state2);
    const TTaskListStore::TRestored restored = RoundTrip(tree2, state2);
    // 7 roots, plus 2 merge members, 2 clips in the first trim group and 1 in the second, gives
    // 12.
    EXPECT_EQ(restored.Nodes, 12);
    EXPECT_TRUE(restored.Interrupted.isEmpty());
    EXPECT_EQ(state2.MergeCount, 4);

    std::vector<TTaskNode*> before, after;
    // Both trees are walked in the same order, so the i-th node of one is compared with the i-th
    // of the other.
    tree.ForEachNode([&](TTaskNode* n) { before.push_back(n); });
    tree2.ForEachNode([&](TTaskNode* n) { after.push_back(n); });
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const TMyRec &a = before[i]->Rec, &b = after[i]->Rec;
        SCOPED_TRACE(a.Caption.toStdString());
        EXPECT_EQ(before[i]->Children.size(), after[i]->Children.size());
        EXPECT_EQ((before[i]->Parent == nullptr), (after[i]->Parent == nullptr));
        EXPECT_EQ(a.Caption, b.Caption);
        EXPECT_EQ(a.ImageIndex, b.ImageIndex);
        EXPECT_EQ(a.FileExt, b.FileExt);
        EXPECT_EQ(a.OutputSize, b.OutputSize);
        EXPECT_EQ(a.Length, b.Length);
        EXPECT_EQ(a.InputLength, b.InputLength);
        EXPECT_EQ(a.Merged, b.Merged);
        EXPECT_EQ(a.MergedUseInCore, b.MergedUseInCore);
        EXPECT_EQ(a.MergeHasDVDs, b.MergeHasDVDs);
        EXPECT_EQ(a.Trimed, b.Trimed);
        EXPECT_EQ(a.CheckType, b.CheckType);
        EXPECT_EQ(a.CheckState, b.CheckState);
        EXPECT_EQ(a.TitleIndex, b.TitleIndex);
        EXPECT_EQ(a.FileType, b.FileType);
        EXPECT_EQ(a.InputFileName, b.InputFileName);
        EXPECT_EQ(a.OutputFileName, b.OutputFileName);
        EXPECT_EQ(a.InputFileNameList, b.InputFileNameList);
        EXPECT_EQ(a.AudioIndex, b.AudioIndex);
        EXPECT_EQ(a.AudioList, b.AudioList);
        EXPECT_EQ(static_cast<bool>(a.LItem), static_cast<bool>(b.LItem));
        EXPECT_EQ(a.Progress, b.Progress);
        EXPECT_EQ(a.elespTime, b.elespTime);
        ASSERT_EQ(static_cast<bool>(a.OutFileSet), static_cast<bool>(b.OutFileSet));
        for (const SettingsField& f : fields)
            EXPECT_TRUE(f.same(*a.OutFileSet, *b.OutFileSet)) << f.name;
    }
    // The overlay picture is loaded again from its file.
    const QImage& back = after[3]->Rec.OutFileSet->AddBitmap;
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), logo.size());
    EXPECT_EQ(back.pixel(3, 2), logo.pixel(3, 2));
    // Restored nodes are new nodes of this run: fresh identities, never a copy of the old ones.
    EXPECT_EQ(after.back()->Rec.TaskID, 12);
}

// A batch cut off at any point: what each task comes back as.
TEST_F(StoreFixture, FinishedTasksStayDoneAndCutOffOnesAreReadyAgain) {
    struct Case {
        const char* name;
        double progress;
        bool converted;
        int taskIndex;
        bool checked;
        double backProgress;
        bool backChecked;
        bool interrupted;
    };
    // In these rows a task comes back as cut off when it was Converted and had not reached 100.
    // That covers converting at 42.5, preparing, and handed over, which is still Ready but has
    // task index 1. Waiting and unchecked were never converted, and finished keeps 100.
    const Case cases[] = {
        {"finished", 100, true, 0, true, 100, true, false},
        {"converting", 42.5, true, 0, true, kProgressReady, true, true},
        {"preparing", kProgressPreparing, true, -1, true, kProgressReady, true, true},
        {"handed over", kProgressReady, true, 1, true, kProgressReady, true, true},
        {"waiting", kProgressReady, false, -1, true, kProgressReady, true, false},
        {"unchecked", kProgressReady, false, -1, false, kProgressReady, false, false},
    };
    for (const Case& c : cases) {
        TTaskNode* n = Add(nkFile, c.name);
        n->Rec.Progress = c.progress;
        n->Rec.Converted = c.converted;
        n->Rec.TaskIndex = c.taskIndex;
        n->Rec.CheckState = c.checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
        // Every row gets the same time, second and size, so it shows which rows keep them and
        // which are reset.
        n->Rec.CurSecond = 5000;
        n->Rec.elespTime = "00:05 / 00:07";
        n->Rec.OutputSize = "0.33MB"; // the size written so far
    }
    TMainState state2;
    TTaskTree tree2(state2);
    const TTaskListStore::TRestored restored = RoundTrip(tree2, state2);
    QStringList interrupted;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TMyRec& r = tree2.Roots()[i]->Rec;
        EXPECT_EQ(r.Progress, c.backProgress);
        EXPECT_EQ(r.Checked(), c.backChecked);
        // Whatever a task was doing, it comes back with no task index, no backup index and not
        // converted.
        EXPECT_EQ(r.TaskIndex, -1);
        EXPECT_EQ(r.BakupTaskInex, -1);
        EXPECT_FALSE(r.Converted);
        if (c.backProgress >= 100) {
            EXPECT_EQ(r.elespTime, "00:05 / 00:07");
            EXPECT_EQ(r.CurSecond, 5000);
            EXPECT_EQ(r.OutputSize, "0.33MB");
        } else if (c.progress != kProgressReady) {
            EXPECT_EQ(r.elespTime, "00:00 / 00:00");
            EXPECT_EQ(r.CurSecond, 0);
            EXPECT_NE(r.OutputSize, "0.33MB"); // the estimate again
        }
        // Cut-off tasks are reported by output file name, in tree order.
        if (c.interrupted)
            interrupted << r.OutputFileName;
    }
    EXPECT_EQ(restored.Interrupted, interrupted);
}

TEST_F(StoreFixture, SavesAtomicallyAndTheLatestSnapshotWins) {
    TTaskListStore store(dir.filePath("data"));
    Add(nkFile, "one");
    // Twenty-one saves in a row. Only the last, with 21 nodes, must be on disk once the writes are
    // done.
    store.Save(TTaskListStore::Snapshot(tree, state));
    for (int i = 0; i < 20; ++i) {
        Add(nkFile, QString("more%1").arg(i));
        store.Save(TTaskListStore::Snapshot(tree, state));
    }
    // The list is read back only after all pending writes have finished.
    store.WaitForWrites();
    EXPECT_TRUE(store.LastWriteOk());
    TTaskListStore::TLoaded loaded = store.Load();
    ASSERT_EQ(loaded.Status, TTaskListStore::TLoad::Ok);
    EXPECT_EQ(loaded.List.value("Nodes").toArray().size(), 21);

    // A disk that fills up half-way: the write fails, the list before it stays whole and nothing
    // else is left in the folder.
    const QByteArray good = clivora::test::ReadAll(store.ListFile());
    // 400 more nodes make the next list much larger than the one on disk.
    for (int i = 0; i < 400; ++i)
        Add(nkFile, QString("big%1").arg(i));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit is the good file's size plus 1024 bytes. The old list still fits, but the one with
    // 421 nodes does not.
    small.rlim_cur = good.size() + 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    store.Save(TTaskListStore::Snapshot(tree, state));
    store.WaitForWrites();
    // Limit and handler are put back before the checks, so a failed expectation cannot leave the
    // process limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(store.LastWriteOk());
    EXPECT_FALSE(store.LastError().isEmpty());
    EXPECT_EQ(clivora::test::ReadAll(store.ListFile()), good);
    // Hidden files are listed too, so any temporary file left by the failed write would show next
    // to TaskList.json.
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"TaskList.json"});

    // Discarding leaves nothing to restore.
    store.Discard();
    EXPECT_FALSE(QFile::exists(store.ListFile()));
    EXPECT_EQ(store.Load().Status, TTaskListStore::TLoad::Missing);
}

TEST_F(StoreFixture, UnreadableAndNewerFilesAreSetAsideNotRead) {
    struct Case {
        const char* name;
        QByteArray bytes;
        TTaskListStore::TLoad status;
    };
    // The first five rows cannot be read as a task list: text cut short, binary bytes, a top-level
    // array, another Format, and Nodes as an object. The last row is readable but has Version 99.
    const Case cases[] = {
        {"cut short", R"({"Format":"Clivora task list","Version":1,"Nodes":[{"Capt)", TTaskListStore::TLoad::Garbled},
        {"binary", QByteArray("\x00\xff\xfe{[", 5), TTaskListStore::TLoad::Garbled},
        {"an array", "[1,2,3]", TTaskListStore::TLoad::Garbled},
        {"another file", R"({"Format":"something else","Version":1,"Nodes":[]})", TTaskListStore::TLoad::Garbled},
        {"no nodes", R"({"Format":"Clivora task list","Version":1,"Nodes":{}})", TTaskListStore::TLoad::Garbled},
        {"newer", R"({"Format":"Clivora task list","Version":99,"Nodes":[{"ImageIndex":4}]})",
         TTaskListStore::TLoad::TooNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        TTaskListStore store(folder.path());
        WriteAll(store.ListFile(), c.bytes);
        const TTaskListStore::TLoaded loaded = store.Load();
        EXPECT_EQ(loaded.Status, c.status);
        // The unreadable file is moved out of the way with its bytes intact. The next Load then
        // finds nothing and reports Missing, not the same failure again.
        EXPECT_FALSE(QFile::exists(store.ListFile()));
        ASSERT_FALSE(loaded.SetAside.isEmpty());
        EXPECT_EQ(clivora::test::ReadAll(loaded.SetAside), c.bytes); // kept as it was, for a look
        EXPECT_EQ(store.Load().Status, TTaskListStore::TLoad::Missing);
    }
}

// A list or a marker that is no regular file would hold every start (a pipe) or end it (a
// device): each is refused at once, and the list is set aside as it is, never destroyed.
TEST_F(StoreFixture, AListOrMarkerThatIsNoRegularFileIsSetAsideAtOnce) {
    // The folder path in the file system's encoding, for the POSIX calls below.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "list-")) {
        SCOPED_TRACE(odd.What);
        QTemporaryDir data;
        TTaskListStore store(data.path());
        // Each odd file is moved into the place of the list file.
        ASSERT_EQ(::rename(odd.Path.c_str(), QFile::encodeName(store.ListFile()).constData()), 0);
        // lstat records the entry itself without following a link, so its inode and mode can be
        // matched after the move.
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(store.ListFile()).constData(), &before), 0);
        // Load runs through test::Within with a 20 second bound and the data folder, so a Load
        // that blocked would fail the test instead of hanging it.
        const TTaskListStore::TLoaded loaded = test::Within(std::chrono::seconds(20), QFile::encodeName(data.path()).toStdString(),
                                                                [&] { return store.Load(); });
        EXPECT_EQ(loaded.Status, TTaskListStore::TLoad::Garbled);
        ASSERT_FALSE(loaded.SetAside.isEmpty());
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(loaded.SetAside).constData(), &after), 0);
        // Same inode and mode: the entry was only renamed, not opened, copied or replaced.
        EXPECT_EQ(after.st_ino, before.st_ino); // the same file, only renamed
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "marker-")) {
        SCOPED_TRACE(odd.What);
        QTemporaryDir data;
        TTaskListStore store(data.path());
        // The same odd files as marker: each must read as 0, the value unreadable marker content
        // also gives in MarkerPid.
        ASSERT_EQ(::rename(odd.Path.c_str(), QFile::encodeName(store.MarkerFile()).constData()), 0);
        EXPECT_EQ(test::Within(std::chrono::seconds(20), QFile::encodeName(data.path()).toStdString(),
                               [&] { return store.MarkerPid(); }),
                  0);
    }
}

// The list's size limit leaves room for 100,000 tasks with long paths and every edit set.
TEST_F(StoreFixture, TheListsLimitHoldsAHundredThousandTasks) {
    // A path of 255 characters: slash, 250 x's and ".mp4".
    const QString longPath = "/" + QString(250, u'x') + ".mp4";
    auto size = [&] { return QJsonDocument(TTaskListStore::Snapshot(tree, state)).toJson(QJsonDocument::Indented).size(); };
    // The size of an empty list, so the difference below is the cost of one task.
    const qsizetype empty = size();
    TTaskNode* file = Add(nkFile, QString(100, u'c'));
    for (const SettingsField& f : AllSettingsFields(longPath))
        f.set(*file->Rec.OutFileSet);
    TOutFileSet& S = *file->Rec.OutFileSet;
    // Five path fields all set to the long path, beyond what AllSettingsFields sets.
    S.FileName = S.OutputFileName = S.toAVSFileName = S.SubtitleFile = S.edtImageFileText = longPath;
    S.ProfileStr = QString(1000, u'p');
    file->Rec.InputFileName = file->Rec.OutputFileName = longPath;
    file->Rec.AudioList = QStringList{"1: aac 2ch", "2: ac3 6ch", "3: dts 6ch"};
    const qsizetype perTask = size() - empty;
    // The task must really be large, over 4000 bytes. Then 100000 of them must fit under the
    // list's size limit: at 5000 bytes a task the limit must be at least 500000000.
    EXPECT_GT(perTask, 4000);
    EXPECT_LE(static_cast<uint64_t>(perTask) * 100000, engine::MaxBytesOf(engine::TFileKind::TaskList))
        << perTask << " bytes a task";
}

TEST_F(StoreFixture, MalformedNodesArePassedOverWithoutHarm) {
    // Eight entries in Nodes. Only the object with ImageIndex 4 is restored. Inside it, the fields
    // of the wrong type fall back, and both of its children, kind 99 and "junk", are dropped.
    const QByteArray text = R"({"Format":"Clivora task list","Version":1,"MergeCount":"x","Nodes":[
        {"ImageIndex":5,"Caption":"kind five"},
        {"Caption":"no kind"},
        7, "text", null,
        {"ImageIndex":4,"Caption":7,"Progress":"half","CheckBox":"yes","AudioList":[1,"2: mp3"],
         "OutFileSet":{"RotateDegree":"ninety","edtCropTopText":4,"TextFontDalog":3,"IFP_VideoWidth":640},
         "Children":[{"ImageIndex":99},"junk"]}
    ]})";
    const QJsonObject list = QJsonDocument::fromJson(text).object();
    ASSERT_FALSE(list.isEmpty());
    const TTaskListStore::TRestored restored = TTaskListStore::Restore(list, tree, state);
    EXPECT_EQ(restored.Nodes, 1);
    ASSERT_EQ(tree.Roots().size(), 1u);
    const TMyRec& r = tree.Roots()[0]->Rec;
    // A numeric Caption is not taken, leaving it empty.
    EXPECT_TRUE(r.Caption.isEmpty());
    EXPECT_EQ(r.Progress, kProgressReady);
    // The number in AudioList is skipped and the string kept.
    EXPECT_EQ(r.AudioList, QStringList{"2: mp3"});
    ASSERT_TRUE(r.OutFileSet);
    EXPECT_EQ(r.OutFileSet->IFP_VideoWidth, 640);
    EXPECT_EQ(r.OutFileSet->RotateDegree, TOutFileSet().RotateDegree); // the wrong type keeps the default
    EXPECT_TRUE(tree.Roots()[0]->Children.empty());
    // A MergeCount given as text leaves the count at 0.
    EXPECT_EQ(state.MergeCount, 0);
}

// Only the part files of the crashed run's unfinished outputs go: never a finished output, a
// source, another run's part, a part of a live process, or a link.
TEST_F(StoreFixture, RemovesOnlyTheCrashedRunsPartFiles) {
    // The child exits at once and is reaped. Its pid then names a finished process, used as the
    // crashed run's number.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    // A second finished process plays another dead run, whose parts the first call must leave
    // alone.
    const pid_t otherDead = fork();
    if (otherDead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(otherDead, nullptr, 0), otherDead);
    const QString suffix = engine::TOutputMuxer::kPartSuffix;
    const QDir out(dir.path());
    // Part names look like "." + output name + "." + pid + optional attempt + kPartSuffix, as in
    // ".a.mp4.<pid>-2" followed by the suffix.
    auto part = [&](const QString& name, qint64 pid, const QString& attempt = {}) {
        return out.filePath("." + name + "." + QString::number(pid) + attempt + suffix);
    };
    struct Case {
        QString path;
        bool removed;
    };
    // A source with a part file's name is passed as a source of the list below, so it must survive
    // although it matches c.mp4's pattern.
    const QString source = part("c.mp4", dead);
    const std::vector<Case> cases = {
        {part("a.mp4", dead), true},
        {part("a.mp4", dead, "-2"), true},
        {part("a b.mp4", dead), true},
        {out.filePath("a.mp4"), false},                      // a finished output of that name
        {part("a.mp4", otherDead), false},                   // another run's
        {part("a.mp4", getpid()), false},                    // a live writer's
        {part("b.mp4", dead), false},                        // a task that was not cut off
        {part("a.mp4", dead) + ".keep", false},              // not a part name
        {out.filePath(".a.mp4." + QString::number(dead)), false},
        {source, false},                                     // a source of the list
    };
    for (const Case& c : cases)
        WriteAll(c.path, "x");
    // A link with the dead run's part name, pointing at the finished a.mp4. Neither the link nor
    // a.mp4 may be removed.
    const QString link = part("a.mp4", dead, "-3");
    ASSERT_TRUE(QFile::link(out.filePath("a.mp4"), link));

    // b.mp4 is not listed, so its part stays. The empty name and the missing folder must not stop
    // the other removals.
    const QStringList outputs{out.filePath("a.mp4"), out.filePath("a b.mp4"), out.filePath("c.mp4"), "",
                              "/nonexistent/folder/x.mp4"};
    const QStringList removed = TTaskListStore::RemovePartFiles(outputs, dead, {source});
    for (const Case& c : cases) {
        EXPECT_EQ(QFile::exists(c.path), !c.removed) << c.path.toStdString();
        EXPECT_EQ(removed.contains(c.path), c.removed) << c.path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(clivora::test::ReadAll(out.filePath("a.mp4")), "x");

    // Without the crashed run's number, any dead writer's part of those outputs goes.
    EXPECT_EQ(TTaskListStore::RemovePartFiles({out.filePath("a.mp4")}, 0, {}), QStringList{part("a.mp4", otherDead)});
    EXPECT_TRUE(QFile::exists(part("a.mp4", getpid())));
}

TEST_F(StoreFixture, MarkerNamesTheRunningSession) {
    TTaskListStore store(dir.filePath("data"));
    // -1 means no marker file. 0 means a marker whose content is no pid, as the garbage write
    // below shows.
    EXPECT_EQ(store.MarkerPid(), -1);
    ASSERT_TRUE(store.WriteMarker(4321));
    EXPECT_EQ(store.MarkerPid(), 4321);
    WriteAll(store.MarkerFile(), "garbage");
    EXPECT_EQ(store.MarkerPid(), 0);
    store.RemoveMarker();
    EXPECT_EQ(store.MarkerPid(), -1);
}
