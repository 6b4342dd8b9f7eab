// Trim groups built from a clip list and undone again, in a tree without a view: the two forms,
// the clip records and settings, output names, and what removal and a reset leave.
#include "editing/EditDefaults.h"
#include "i18n/Language.h"
#include "tasks/TaskTree.h"
#include "tasks/TaskTreeObserver.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

constexpr double kSec = 1000000.0;
// mp4, 1000 kbit/s video and 128 kbit/s sound: ten seconds are estimated at 1.38MB.
const QString kProfile = QStringLiteral("Cat||Key||Key||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+");
const QString kClip1 = QStringLiteral("00:00:10.000-00:00:20.000");
const QString kClip2 = QStringLiteral("00:01:00.000-00:01:05.500");

struct Log : TTaskTreeObserver {
    QStringList lines;
    void NodesAboutToBeInserted(const TTaskNode*, int first, int) override { lines << QString("insert %1").arg(first); }
    void NodesInserted() override {}
    void NodesAboutToBeRemoved(const TTaskNode*, int first, int last) override {
        lines << QString("remove %1..%2").arg(first).arg(last);
    }
    void NodesRemoved() override {}
    bool RootAboutToMove(int, int) override { return true; }
    void RootMoved() override {}
    void TreeAboutToBeReset() override {}
    void TreeReset() override {}
    void RecordChanged(const TTaskNode* n) override { lines << "changed " + n->Rec.Caption; }
    void AllRecordsChanged() override {}
    void RootNumbersChanged() override {}
    void CheckStatesChanged() override { lines << "checks"; }
};

struct TrimGroup : ::testing::Test {
    TMainState state;
    TTaskTree tree{state};
    QSet<QString> filesOnDisk;

    void SetUp() override {
        ResetLanguage();
        EditDefaults() = TEditDefaults{};
        state.OutPath = "/out/";
        tree.SetFileExistsHook([this](const QString& p) { return filesOnDisk.contains(p); });
    }

    // A file task as adding leaves it: /v/name.avi of the given length, output /out/name.mp4.
    TTaskNode* Movie(const QString& name = "movie", double seconds = 120) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/v/" + name + ".avi";
        t.FileExt = ".mp4";
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".mp4";
        t.OutputSize = "14.65MB";
        t.InputLength = t.Length = seconds * kSec;
        TTaskNode* n = tree.AddNode(t, nullptr);
        auto S = TOutFileSet::ForProfile(kProfile, 1, 2);
        S->FileName = t.InputFileName;
        S->OutputFileName = t.OutputFileName;
        S->IFP_FileIndex = nkFile;
        S->IFP_VideoFrameRate = 25;
        S->IFP_AudioTrackIndex = 1;
        n->Rec.OutFileSet = std::move(S);
        n->Rec.AudioList = QStringList{"aac, 2ch", "mp3, 2ch"};
        n->Rec.AudioIndex = 1;
        return n;
    }

    void Apply(TTaskNode* n, const QStringList& clips, bool merged) {
        n->Rec.InputFileNameList = clips;
        tree.SetTrimItemInList(n, merged);
    }
};

} // namespace

TEST_F(TrimGroup, SeparateClipsAreCheckedTasksOfTheirOwn) {
    TTaskNode* g = Movie();
    g->Rec.OutFileSet->FileName = "/tmp/~temp3.avs"; // an earlier batch read the source through a script
    Log log;
    tree.SetObserver(&log);
    Apply(g, {kClip1, kClip2}, false);

    const TMyRec& r = g->Rec;
    EXPECT_EQ(r.ImageIndex, nkTrim);
    EXPECT_EQ(r.Caption, "Trim - movie.avi");
    EXPECT_FALSE(r.HasCheckBox());
    EXPECT_FALSE(r.Checked());
    EXPECT_EQ(r.OutputFileName, "/out/movie.mp4"); // the group's own name stays
    EXPECT_DOUBLE_EQ(r.InputLength, 120 * kSec);
    ASSERT_EQ(g->Children.size(), 2u);

    const struct {
        const char* caption;
        const char* output;
        int64_t start, end;
        const char* size;
    } want[] = {
        {"Clip1(00:00:10.000-00:00:20.000) - movie.avi", "/out/Trim - movie - Clip1(00_00_10.000-00_00_20.000).mp4",
         10000000, 20000000, "1.38MB"},
        {"Clip2(00:01:00.000-00:01:05.500) - movie.avi", "/out/Trim - movie - Clip2(00_01_00.000-00_01_05.500).mp4",
         60000000, 65500000, "0.76MB"},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TMyRec& c = g->Children[i]->Rec;
        EXPECT_EQ(c.Caption, want[i].caption);
        EXPECT_EQ(c.OutputFileName, want[i].output);
        EXPECT_EQ(c.OutFileSet->OutputFileName, want[i].output);
        EXPECT_TRUE(c.Trimed);
        EXPECT_FALSE(c.Merged);
        EXPECT_EQ(c.ImageIndex, nkFile);
        EXPECT_TRUE(c.HasCheckBox());
        EXPECT_TRUE(c.Checked());
        EXPECT_DOUBLE_EQ(c.InputLength, double(want[i].end - want[i].start));
        EXPECT_DOUBLE_EQ(c.Length, 120 * kSec);
        EXPECT_EQ(c.OutputSize, want[i].size);
        EXPECT_EQ(c.InputFileName, "/v/movie.avi");
        EXPECT_TRUE(c.InputFileNameList.isEmpty());
        EXPECT_EQ(c.AudioList, r.AudioList);
        EXPECT_EQ(c.AudioIndex, 1);
        // Its own settings: the group's, cut to the clip, reading the source itself.
        const TOutFileSet& C = *c.OutFileSet;
        EXPECT_NE(&C, r.OutFileSet.get());
        EXPECT_TRUE(C.chkCutClipChecked);
        EXPECT_EQ(C.trcPreviewSelStart, want[i].start);
        EXPECT_EQ(C.trcPreviewSelEnd, want[i].end);
        EXPECT_EQ(C.FileName, "/v/movie.avi");
        EXPECT_EQ(C.ProfileStr, kProfile);
        EXPECT_EQ(C.IFP_AudioTrackIndex, 1);
        EXPECT_EQ(C.IFP_VideoFrameRate, 25);
    }
    EXPECT_FALSE(r.OutFileSet->chkCutClipChecked);
    // The view hears of both clips, of the group's change and of the new check states.
    EXPECT_EQ(log.lines.count("insert 0"), 1);
    EXPECT_EQ(log.lines.count("insert 1"), 1);
    EXPECT_EQ(log.lines.mid(log.lines.size() - 2), QStringList({"changed Trim - movie.avi", "checks"}));
}

TEST_F(TrimGroup, ClipNamesStepAsideForFilesAndOtherTasks) {
    const QString clipName = "/out/Trim - movie - Clip1(00_00_10.000-00_00_20.000)";
    TTaskNode* g = Movie();
    filesOnDisk << clipName + ".mp4";
    Apply(g, {kClip1}, false);
    EXPECT_EQ(g->Children[0]->Rec.OutputFileName, clipName + "_1.mp4");

    // The same clip of another movie of that name: the file and the first clip's name are taken.
    TTaskNode* other = Movie();
    Apply(other, {kClip1}, false);
    EXPECT_EQ(other->Children[0]->Rec.OutputFileName, clipName + "_2.mp4");

    // Applying the list again replaces the clips, whose old names no longer count.
    Apply(g, {kClip1, kClip2}, false);
    ASSERT_EQ(g->Children.size(), 2u);
    EXPECT_EQ(g->Children[0]->Rec.OutputFileName, clipName + "_1.mp4");
}

TEST_F(TrimGroup, MergedClipsMakeOneCheckedOutput) {
    TTaskNode* g = Movie();
    filesOnDisk << "/out/Merge clips - movie.mp4";
    Apply(g, {kClip1, kClip2}, true);

    const TMyRec& r = g->Rec;
    EXPECT_EQ(r.ImageIndex, nkTrim);
    EXPECT_EQ(r.Caption, "Merge clips - movie.avi");
    EXPECT_TRUE(r.HasCheckBox());
    EXPECT_TRUE(r.Checked());
    EXPECT_DOUBLE_EQ(r.InputLength, 15.5 * kSec);
    EXPECT_DOUBLE_EQ(r.Length, 120 * kSec);
    EXPECT_EQ(r.OutputFileName, "/out/Merge clips - movie_1.mp4");
    EXPECT_EQ(r.OutFileSet->OutputFileName, r.OutputFileName);
    EXPECT_EQ(r.InputFileNameList, QStringList({kClip1, kClip2}));
    ASSERT_EQ(g->Children.size(), 2u);
    for (const auto& c : g->Children) {
        EXPECT_TRUE(c->Rec.Trimed);
        EXPECT_FALSE(c->Rec.HasCheckBox());
        EXPECT_FALSE(c->Rec.Checked());
        EXPECT_TRUE(c->Rec.OutFileSet->chkCutClipChecked);
    }
    // Check-all never reaches the clips of a merged group.
    tree.CheckAll(true);
    EXPECT_FALSE(g->Children[0]->Rec.Checked());

    // The same list in the separate form: the group gives up its check box, the clips get theirs.
    Apply(g, {kClip1, kClip2}, false);
    EXPECT_FALSE(r.HasCheckBox());
    EXPECT_TRUE(g->Children[1]->Rec.Checked());
    EXPECT_EQ(r.Caption, "Trim - movie.avi");
}

TEST_F(TrimGroup, BlankLinesAreNoClipsAndAnEmptyListUndoesTheGroup) {
    TTaskNode* g = Movie();
    Apply(g, {kClip1, "", "  ", kClip2}, true);
    EXPECT_EQ(g->Children.size(), 2u);
    EXPECT_EQ(g->Rec.InputFileNameList, QStringList({kClip1, kClip2}));
    EXPECT_EQ(g->Children[1]->Rec.Caption, "Clip2(00:01:00.000-00:01:05.500) - movie.avi");

    Apply(g, {}, true);
    EXPECT_EQ(g->Rec.ImageIndex, nkFile);
    EXPECT_TRUE(g->Children.empty());
    EXPECT_DOUBLE_EQ(g->Rec.InputLength, 120 * kSec);

    // A plain task with an empty list stays as it is.
    TTaskNode* plain = Movie("plain");
    Apply(plain, {}, false);
    EXPECT_EQ(plain->Rec.ImageIndex, nkFile);
    EXPECT_EQ(plain->Rec.OutputFileName, "/out/plain.mp4");
}

TEST_F(TrimGroup, ResetGivesThePlainTaskBackWithAFreeName) {
    TTaskNode* g = Movie();
    Apply(g, {kClip1, kClip2}, true);
    g->Rec.OutFileSet->FileName = "/tmp/~temp1.avs"; // the trim-merge script of a batch
    filesOnDisk << "/out/movie.mp4" << "/out/movie_1.mp4";
    tree.ResetTrimNode(g);

    const TMyRec& r = g->Rec;
    EXPECT_EQ(r.ImageIndex, nkFile);
    EXPECT_TRUE(g->Children.empty());
    EXPECT_TRUE(r.InputFileNameList.isEmpty());
    EXPECT_TRUE(r.HasCheckBox());
    EXPECT_TRUE(r.Checked());
    EXPECT_DOUBLE_EQ(r.InputLength, 120 * kSec);
    EXPECT_EQ(r.Caption, "Merge clips - movie.avi"); // column 0 of a plain task shows the source instead
    EXPECT_EQ(r.OutFileSet->FileName, "/v/movie.avi");
    // The suffixes pile up while the name is taken: movie_1, then movie_1_2.
    EXPECT_EQ(r.OutputFileName, "/out/movie_1_2.mp4");
    EXPECT_EQ(r.OutFileSet->OutputFileName, r.OutputFileName);
}

TEST_F(TrimGroup, RemovingClips) {
    // One clip of a two-clip merged group: the group turns back into the plain task.
    TTaskNode* a = Movie("a");
    Apply(a, {kClip1, kClip2}, true);
    tree.RemoveNodes({a->Children[1].get()});
    EXPECT_EQ(a->Rec.ImageIndex, nkFile);
    EXPECT_TRUE(a->Children.empty());
    EXPECT_TRUE(a->Rec.Checked());
    EXPECT_DOUBLE_EQ(a->Rec.InputLength, 120 * kSec);
    EXPECT_EQ(a->Rec.OutputFileName, "/out/a.mp4");

    // One of three merged clips: the group loses that clip's line and length.
    TTaskNode* b = Movie("b");
    const QString third = "00:01:30.000-00:01:40.000";
    Apply(b, {kClip1, kClip2, third}, true);
    tree.RemoveNodes({b->Children[1].get()});
    EXPECT_EQ(b->Rec.ImageIndex, nkTrim);
    ASSERT_EQ(b->Children.size(), 2u);
    EXPECT_EQ(b->Rec.InputFileNameList, QStringList({kClip1, third}));
    EXPECT_DOUBLE_EQ(b->Rec.InputLength, 20 * kSec);

    // The only clip of a separate group: the plain task, its full length and its own name.
    TTaskNode* c = Movie("c");
    Apply(c, {kClip2}, false);
    tree.RemoveNodes({c->Children[0].get()});
    EXPECT_EQ(c->Rec.ImageIndex, nkFile);
    EXPECT_DOUBLE_EQ(c->Rec.InputLength, 120 * kSec);
    EXPECT_EQ(c->Rec.OutputFileName, "/out/c.mp4");
    EXPECT_TRUE(c->Rec.Checked());
}
