// "Apply to All": which tasks take the edited values, which values go, and the output names.
#include "editing/ApplyToAll.h"
#include "editing/EditDefaults.h"
#include "tasks/MergeTask.h"
#include "tasks/TaskTree.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

const QString kMp4 = QStringLiteral("Cat||Key||Key||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+");
const QString kAvi = QStringLiteral("Cat||Key||Key||avi||1&AVI@640*480&xvid&Original&2000&44100&mp3&2&128+");

// Each test gets a fresh state and task tree, and the tree asks the hook rather than the disk
// whether an output path exists, so a test marks a name as taken by inserting it into filesOnDisk.
struct ApplyToAllTest : ::testing::Test {
    TMainState state;
    TTaskTree tree{state};
    QSet<QString> filesOnDisk;

    void SetUp() override {
        // EditDefaults() hands back one shared object, so it is reset before each test and no test
        // sees values left by another.
        EditDefaults() = TEditDefaults{};
        state.OutPath = "/out/";
        tree.SetFileExistsHook([this](const QString& p) { return filesOnDisk.contains(p); });
    }

    // Builds a checked-in file task whose input is /src/<name>.avi and whose output starts as
    // /out/<name>.mp4, with an OutFileSet that carries the given profile plus trim, subtitle and
    // set-PTS values that Apply to All must leave alone.
    TTaskNode* File(const QString& name, const QString& profile) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.FileExt = ".mp4";
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".mp4";
        // Both lengths are 10e6, which the size estimate further down reads as 10 s.
        t.InputLength = t.Length = 10e6;
        TTaskNode* n = tree.AddNode(t, nullptr);
        auto S = std::make_unique<TOutFileSet>();
        S->FileName = t.InputFileName;
        S->OutputFileName = t.OutputFileName;
        S->IFP_FileIndex = nkFile;
        S->ProfileStr = profile;
        // Values of their own that must stay.
        S->chkCutClipChecked = true;
        S->trcPreviewSelStart = 1e6;
        S->trcPreviewSelEnd = 2e6;
        S->SubtitleEnabled = true;
        S->SubtitleFile = "/src/" + name + ".srt";
        S->SubtitleFontSize = 33;
        S->chkSetPTSChecked = false;
        n->Rec.OutFileSet = std::move(S);
        return n;
    }
};

} // namespace

TEST_F(ApplyToAllTest, EveryTaskButMergeMembersTakesTheValues) {
    TTaskNode* a = File("a", kMp4);
    TTaskNode* b = File("b", kAvi);
    TTaskNode* c = File("c", kMp4);
    TTaskNode* d = File("d", kMp4);
    TTaskNode* e = File("e", kMp4);
    TMergeContext ctx;
    ctx.Title = "Merge";
    ctx.ProfileStr = kMp4;
    // d and e become the merge's members, so the test can tell the merge node, which takes the
    // edited values, apart from its members, which must not.
    TTaskNode* merge = AddMergeTask(tree, {d, e}, ctx);
    ASSERT_NE(merge, nullptr);
    // The first member's brightness is read before the edit so that it can be compared after Apply
    // to All.
    const int memberBrightness = merge->Children[0]->Rec.OutFileSet->trbBrightnessPosition;
    // This makes /out/c.mp4 exist, so c's renamed output must move on to c_1.mp4.
    filesOnDisk.insert("/out/c.mp4"); // c's name is taken by a file that appeared meanwhile

    // Starts from a's own set so that only the fields changed here differ, then writes the result
    // back into a.
    TOutFileSet edited = *a->Rec.OutFileSet;
    edited.grpAspectRatioItemIndex = 2;
    edited.edtAudioVolumeText = "384";
    edited.chkCropChecked = true;
    edited.edtCropTopText = "16";
    edited.chkNegateChecked = true;
    edited.RotateDegree = 1;
    edited.trbBrightnessPosition = 40;
    edited.chkAddImageChecked = true;
    edited.edtImageFileText = "/img/logo.png";
    edited.AddBitmap = QImage(4, 4, QImage::Format_RGB32);
    edited.AddBitmap.fill(Qt::red);
    edited.TextFontDalog = {"Serif", 12, 255, fsItalic};
    edited.AddTextEndTimeValue = 5e6;
    edited.EnabledCBR = true;
    edited.MyExtOptions = " -map 0:1";
    // Not for the others:
    edited.trcPreviewSelStart = 7e6;
    edited.SubtitleFile = "/other.srt";
    edited.chkSetPTSChecked = true;
    edited.ProfileStr = kAvi;
    edited.cbxProfile2ItemIndex = 9;
    *a->Rec.OutFileSet = edited;

    // a's own set is the source, and a is itself one of the tree's tasks, so it goes through the
    // same pass as the others.
    EditApplyToAll(tree, *a->Rec.OutFileSet);

    for (TTaskNode* n : {a, b, c, d, e, merge}) {
        const TOutFileSet& S = *n->Rec.OutFileSet;
        const std::string who = n->Rec.Caption.toStdString();
        EXPECT_EQ(S.grpAspectRatioItemIndex, 2) << who;
        EXPECT_EQ(S.edtAudioVolumeText, "384") << who;
        EXPECT_TRUE(S.chkCropChecked) << who;
        EXPECT_EQ(S.edtCropTopText, "16") << who;
        EXPECT_TRUE(S.chkNegateChecked) << who;
        EXPECT_EQ(S.RotateDegree, 1) << who;
        EXPECT_EQ(S.trbBrightnessPosition, 40) << who;
        EXPECT_EQ(S.AddBitmap.pixel(0, 0), QColor(Qt::red).rgb()) << who;
        EXPECT_EQ(S.TextFontDalog, edited.TextFontDalog) << who;
        EXPECT_EQ(S.AddTextEndTimeValue, 5e6) << who;
        EXPECT_TRUE(S.EnabledCBR) << who;
        EXPECT_EQ(S.MyExtOptions, " -map 0:1") << who;
        // The set's output name must stay in step with the task's own output name after renaming.
        EXPECT_EQ(S.OutputFileName, n->Rec.OutputFileName) << who;
        // a is skipped here because its trim, subtitle, set-PTS and profile values are the edited
        // ones.
        if (n == a) continue;
        // Trim, subtitle, set-PTS and profile values stay each task's own.
        EXPECT_EQ(S.trcPreviewSelStart, n == merge ? 0 : 1e6) << who;
        EXPECT_NE(S.SubtitleFile, "/other.srt") << who;
        EXPECT_FALSE(S.chkSetPTSChecked) << who;
        EXPECT_NE(S.cbxProfile2ItemIndex, 9) << who;
    }
    for (const auto& member : merge->Children)
        EXPECT_EQ(member->Rec.OutFileSet->trbBrightnessPosition, memberBrightness);

    // Extensions, estimates and names follow each task's own profile, each name unique.
    EXPECT_EQ(a->Rec.FileExt, ".avi");
    // a's profile became kAvi through the copy, so its extension and output name change with it.
    EXPECT_EQ(a->Rec.OutputFileName, "/out/a.avi");
    EXPECT_EQ(b->Rec.FileExt, ".avi");
    EXPECT_EQ(b->Rec.OutputFileName, "/out/b.avi");
    EXPECT_EQ(b->Rec.OutputSize, "2.60MB"); // (2000 + 128) kbit/s for 10 s
    EXPECT_EQ(c->Rec.OutputFileName, "/out/c_1.mp4");
    // A merge member still carries its source's name, so the source moves to the next free one.
    EXPECT_EQ(d->Rec.OutputFileName, "/out/d_1.mp4");
    EXPECT_EQ(e->Rec.OutputFileName, "/out/e_1.mp4");
    // The merge keeps the kMp4 profile from its context, so its extension stays .mp4.
    EXPECT_EQ(merge->Rec.FileExt, ".mp4");
}
