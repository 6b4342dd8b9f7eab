// Making merge tasks in a tree without a view: candidates, the merge node and its members, the
// joined facts, refusals, output names and what removal does to a merge made here.
#include "editing/EditDefaults.h"
#include "options/OutputOptions.h"
#include "tasks/MergeTask.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Lengths in the tree are kept in units of a millionth of a second here, so File("a", 10) stores
// 10000000 and the merge's sum of 10 + 20 + 30.5 seconds is checked as 60500000.
constexpr double kSec = 1000000.0;
// mp4, 640*480, x264, source frame rate, 1000 kbit/s video, 44100 Hz, aac, 2 channels, 128 kbit/s.
const QString kProfile = QStringLiteral("Cat||Key||Key||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+");

// Each test gets a fresh main state and a tree bound to it, so merge numbers, list IDs and output
// names start from nothing in every test.
struct MergeFixture : ::testing::Test {
    TMainState state;
    TTaskTree tree{state};
    // Paths the tree is told exist on disk. The set is empty unless a test adds a path, so no
    // output name collides with a file by default.
    QSet<QString> filesOnDisk;

    void SetUp() override {
        // EditDefaults() is assigned through a reference, so resetting it here keeps edit defaults
        // changed by one test out of the merges made in the next.
        EditDefaults() = TEditDefaults{};
        // Output names are formed by plain concatenation, as in state.OutPath + name in File().
        // The trailing slash is therefore needed to get "/out/Merge1.mp4" rather than
        // "/outMerge1.mp4".
        state.OutPath = "/out/";
        // The tree asks this hook instead of the file system. It captures this, so paths a test
        // adds to filesOnDisk after SetUp are still seen when a merge picks its name.
        tree.SetFileExistsHook([this](const QString& p) { return filesOnDisk.contains(p); });
    }

    // The choices the merge window would pass in. The test of the merge's settings expects
    // Profile1 and Profile2, 2 and 5, to reappear as cbxProfile1ItemIndex and
    // cbxProfile2ItemIndex, and ProfileStr to be copied unchanged.
    TMergeContext Context() const {
        TMergeContext c;
        c.Title = "Merge";
        c.ProfileStr = kProfile;
        c.Profile1 = 2;
        c.Profile2 = 5;
        return c;
    }

    // Adds a task of the given kind, as a root or under parent, with every name derived from name:
    // "a" gets input /src/a.avi, caption a and output /out/a.avi. Its probe facts are fixed at
    // 1280x720, 25 fps, 2000000 video bit rate, 128000 audio at 44100 Hz, two channels and aspect
    // "1.778", which tests overwrite where they matter.
    TTaskNode* File(const QString& name, double seconds, TTaskNode* parent = nullptr, int kind = nkFile) {
        TMyRec t;
        t.ImageIndex = kind;
        t.InputFileName = "/src/" + name + ".avi";
        t.FileExt = ".avi";
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".avi";
        // Both lengths are set, so a merge's InputLength and Length sums can each be checked
        // against the members.
        t.InputLength = t.Length = seconds * kSec;
        TTaskNode* n = tree.AddNode(t, parent);
        auto S = std::make_unique<TOutFileSet>();
        S->FileName = t.InputFileName;
        // The settings' file index mirrors the node kind. The cast means any kind passed in must
        // fit in a uint8_t.
        S->IFP_FileIndex = static_cast<uint8_t>(kind);
        S->IFP_VideoWidth = 1280;
        S->IFP_VideoHeight = 720;
        S->IFP_VideoFrameRate = 25;
        S->IFP_VideoBitRate = 2000000;
        S->IFP_AudioBitRate = 128000;
        S->IFP_AudioSampleRate = 44100;
        S->IFP_InputChannels = 2;
        S->IFP_DisplayAspectRatio = "1.778";
        // The node owns its settings through a unique_ptr. The member test later checks that a
        // merge member holds a different object with the same values.
        n->Rec.OutFileSet = std::move(S);
        n->Rec.AudioList = QStringList{"aac, 2ch [x1]"};
        return n;
    }

    // A trim group whose clips [start, end) seconds merge into one output, as the trim editor
    // leaves it: a checked kind-6 node with clip children that have no check box.
    TTaskNode* TrimGroup(const QString& name, const std::vector<std::pair<int, int>>& clips) {
        TMyRec g;
        g.ImageIndex = nkTrim;
        g.InputFileName = "/src/" + name + ".avi";
        g.Caption = "Merge clips - " + name + ".avi";
        g.FileExt = ".avi";
        g.OutputFileName = state.OutPath + name + ".avi";
        TTaskNode* group = tree.AddNode(g, nullptr);
        group->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        // The group node is nkTrim, but its settings carry nkFile as their file index.
        group->Rec.OutFileSet->IFP_FileIndex = nkFile;
        for (auto [s, e] : clips) {
            TMyRec c;
            c.ImageIndex = nkFile;
            c.InputFileName = g.InputFileName;
            // Each clip's length comes from its [start, end) seconds: {10, 20} gives 10 * kSec.
            c.InputLength = (e - s) * kSec;
            TTaskNode* clip = tree.AddNode(c, group);
            clip->Rec.Trimed = true;
            // ctNone leaves the clip without a check box, and csUncheckedNormal keeps it from
            // counting as a checked task on its own.
            clip->Rec.CheckType = TCheckType::ctNone;
            clip->Rec.CheckState = TCheckState::csUncheckedNormal;
            clip->Rec.OutFileSet = std::make_unique<TOutFileSet>();
            clip->Rec.OutFileSet->chkCutClipChecked = true;
            // The group's length is the sum of its clips: {{0, 5}, {10, 20}} gives 5 + 10 = 15
            // seconds.
            group->Rec.InputLength += c.InputLength;
        }
        return group;
    }

    // Top-level captions in tree order. Tests use them to see where a merge node lands and that a
    // refused merge adds or removes nothing.
    QStringList RootCaptions() const {
        QStringList l;
        for (const auto& r : tree.Roots())
            l << r->Rec.Caption;
        return l;
    }
};

// Members' input names in child order, used to check that merge children follow the tree and not
// the order of selection.
QStringList ChildInputs(const TTaskNode* n) {
    QStringList l;
    for (const auto& c : n->Children)
        l << c->Rec.InputFileName;
    return l;
}

} // namespace

TEST_F(MergeFixture, MergeAllTakesTheFileTasksAndLeavesTheTrimGroup) {
    TTaskNode* a = File("a", 10);
    TTaskNode* trim = TrimGroup("t", {{0, 5}, {10, 20}});
    TTaskNode* b = File("b", 20);
    TTaskNode* c = File("c", 30.5);

    // The trim group sits between a and b in the tree but is not a candidate. The three file tasks
    // come back in tree order.
    const std::vector<TTaskNode*> candidates = MergeAllCandidates(tree);
    EXPECT_EQ(candidates, (std::vector<TTaskNode*>{a, b, c}));
    TTaskNode* m = AddMergeTask(tree, candidates, Context());
    ASSERT_NE(m, nullptr);

    // A checked root node at the end, numbered, with the sums of its members.
    EXPECT_EQ(RootCaptions(), QStringList({"a", "Merge clips - t.avi", "b", "c", "Merge1"}));
    EXPECT_EQ(m->Rec.ImageIndex, nkMerge);
    EXPECT_TRUE(m->Rec.HasCheckBox());
    EXPECT_TRUE(m->Rec.Checked());
    EXPECT_EQ(state.MergeCount, 1);
    // 10 + 20 + 30.5 seconds from a, b and c.
    EXPECT_DOUBLE_EQ(m->Rec.InputLength, 60.5 * kSec);
    EXPECT_DOUBLE_EQ(m->Rec.Length, 60.5 * kSec);
    EXPECT_EQ(m->Rec.InputFileNameList, QStringList({"/src/a.avi", "/src/b.avi", "/src/c.avi"}));
    // The extension comes from the profile's mp4, not from the members' ".avi".
    EXPECT_EQ(m->Rec.FileExt, ".mp4");
    // OutPath, then the numbered caption, then the profile's extension.
    EXPECT_EQ(m->Rec.OutputFileName, "/out/Merge1.mp4");
    // (1000 + 128) kbit/s for 60.5 s: 1128000 x 60.5 / 8 / 1000 / 1024 = 8.33 MB.
    EXPECT_EQ(m->Rec.OutputSize, "8.33MB");
    // No member is IFP_IsRealVideo, cut or subtitled, which the script test shows are the cases
    // that turn this off.
    EXPECT_TRUE(m->Rec.MergedUseInCore);
    EXPECT_FALSE(m->Rec.MergeHasDVDs);

    // The sources stay, unchecked; the trim group is untouched.
    for (TTaskNode* n : {a, b, c})
        EXPECT_FALSE(n->Rec.Checked()) << n->Rec.Caption.toStdString();
    EXPECT_TRUE(trim->Rec.Checked());
    EXPECT_EQ(trim->Children.size(), 2u);

    // The merge's own settings: a new object with the window's profile.
    const TOutFileSet& S = *m->Rec.OutFileSet;
    EXPECT_EQ(S.IFP_FileIndex, nkMerge);
    EXPECT_EQ(S.IFP_Caption, "Merge1");
    EXPECT_EQ(S.ProfileStr, kProfile);
    EXPECT_EQ(S.cbxProfile1ItemIndex, 2);
    EXPECT_EQ(S.cbxProfile2ItemIndex, 5);
    // The merge's settings take FileName from its first member's input.
    EXPECT_EQ(S.FileName, "/src/a.avi");
    EXPECT_EQ(S.OutputFileName, m->Rec.OutputFileName);

    // A second merge takes the next number; the merged-away sources are candidates again.
    TTaskNode* m2 = AddMergeTask(tree, MergeAllCandidates(tree), Context());
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->Rec.Caption, "Merge2");
    EXPECT_EQ(m2->Children.size(), 3u);
}

TEST_F(MergeFixture, MembersAreCopiesInTreeOrderWithTheirOwnSettings) {
    TTaskNode* a = File("a", 10);
    TTaskNode* b = File("b", 20);
    b->Rec.OutFileSet->SubtitleEnabled = true;
    b->Rec.OutFileSet->SubtitleFile = "/src/b.srt";
    b->Rec.AudioIndex = 1;
    // Selected b first: the members still follow the list.
    TTaskNode* m = AddMergeTask(tree, {b, a}, Context());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ChildInputs(m), QStringList({"/src/a.avi", "/src/b.avi"}));
    for (const auto& child : m->Children) {
        const TMyRec& r = child->Rec;
        EXPECT_TRUE(r.Merged);
        // Members lose their check box, so only the merge node decides whether they run.
        EXPECT_FALSE(r.HasCheckBox());
        EXPECT_FALSE(r.Checked());
        EXPECT_EQ(r.ImageIndex, nkFile);
        EXPECT_EQ(r.AudioList, QStringList{"aac, 2ch [x1]"});
    }
    const TMyRec& mb = m->Children[1]->Rec;
    EXPECT_EQ(mb.Caption, "b");
    EXPECT_EQ(mb.OutputFileName, "/out/b.avi");
    EXPECT_DOUBLE_EQ(mb.InputLength, 20 * kSec);
    EXPECT_EQ(mb.AudioIndex, 1);
    // The member has its own settings object holding the same values, so later edits to the source
    // stay out of it.
    ASSERT_NE(mb.OutFileSet.get(), b->Rec.OutFileSet.get());
    EXPECT_EQ(mb.OutFileSet->SubtitleFile, "/src/b.srt");
    // Editing the source afterwards does not reach the member.
    b->Rec.OutFileSet->SubtitleFile = "/src/other.srt";
    EXPECT_EQ(mb.OutFileSet->SubtitleFile, "/src/b.srt");
}

TEST_F(MergeFixture, JoinedFactsAreTheMembersSmallest) {
    struct Member {
        int w, h, vbr;
        double abr;
        int rate;
        double fps;
        QString dar;
    };
    // In the first row the heights are 720, 480 and 400. The 400-high frame wins, and its width
    // 800 comes with it even though 640 is narrower. The other columns each take their own
    // smallest: 800000, 96000, 22050 and 25 fps. The second row's members are all above the
    // starting values 10000x10000, 100000000, 44100 and 29.976, so those stay.
    const struct {
        const char* what;
        std::vector<Member> members;
        int w, h, vbr;
        double abr;
        int rate;
        double fps;
        QString dar;
    } cases[] = {
        {"the smallest of each; a frame lower in height alone replaces both sides",
         {{1280, 720, 3000000, 192000, 48000, 30, "1.778"},
          {640, 480, 800000, 128000, 48000, 25, "1.333"},
          {800, 400, 1500000, 96000, 22050, 50, "2.000"}},
         800, 400, 800000, 96000, 22050, 25, "2.000"},
        {"the starting values stay when no member is below them",
         {{20000, 12000, 200000000, 300000000, 48000, 30, "1.778"},
          {20000, 12000, 200000000, 300000000, 96000, 60, "1.333"}},
         10000, 10000, 100000000, 100000000.0, 44100, 29.976, "1.333"},
    };
    // Each row starts from an empty tree, so its members are the only candidates and the nodes of
    // earlier rows cannot join.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.ClearNodes();
        std::vector<TTaskNode*> nodes;
        for (const Member& f : c.members) {
            // Members are named f0, f1, and so on from the count so far. The one-second length is
            // irrelevant here, since only the probe facts are compared.
            TTaskNode* n = File("f" + QString::number(nodes.size()), 1);
            TOutFileSet& S = *n->Rec.OutFileSet;
            S.IFP_VideoWidth = f.w;
            S.IFP_VideoHeight = f.h;
            S.IFP_VideoBitRate = f.vbr;
            S.IFP_AudioBitRate = f.abr;
            S.IFP_AudioSampleRate = f.rate;
            S.IFP_VideoFrameRate = f.fps;
            S.IFP_DisplayAspectRatio = f.dar;
            nodes.push_back(n);
        }
        TTaskNode* m = AddMergeTask(tree, nodes, Context());
        ASSERT_NE(m, nullptr);
        const TOutFileSet& S = *m->Rec.OutFileSet;
        EXPECT_EQ(S.IFP_VideoWidth, c.w);
        EXPECT_EQ(S.IFP_VideoHeight, c.h);
        EXPECT_EQ(S.IFP_VideoBitRate, c.vbr);
        EXPECT_DOUBLE_EQ(S.IFP_AudioBitRate, c.abr);
        EXPECT_EQ(S.IFP_AudioSampleRate, c.rate);
        EXPECT_DOUBLE_EQ(S.IFP_VideoFrameRate, c.fps);
        EXPECT_EQ(S.IFP_DisplayAspectRatio, c.dar);
    }
}

// Each row changes only member b. One member with the fact is enough to turn MergedUseInCore off.
TEST_F(MergeFixture, WhatSendsAMergeThroughAScript) {
    const struct {
        const char* what;
        std::function<void(TOutFileSet&)> change;
        bool useInCore;
    } cases[] = {
        {"plain files", [](TOutFileSet&) {}, true},
        {"a RealMedia member", [](TOutFileSet& S) { S.IFP_IsRealVideo = true; }, false},
        {"a member with a cut", [](TOutFileSet& S) { S.chkCutClipChecked = true; }, false},
        {"a member with a subtitle", [](TOutFileSet& S) { S.SubtitleEnabled = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.ClearNodes();
        TTaskNode* a = File("a", 1);
        TTaskNode* b = File("b", 1);
        c.change(*b->Rec.OutFileSet);
        TTaskNode* m = AddMergeTask(tree, {a, b}, Context());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Rec.MergedUseInCore, c.useInCore);
        EXPECT_FALSE(m->Rec.MergeHasDVDs);
    }
}

TEST_F(MergeFixture, TheBuildersSeeTheMembersStreams) {
    // No encoder and no file is reported to exist, so the option string depends only on the
    // merge's settings.
    TBuildContext ctx;
    ctx.OutPath = "/out/";
    ctx.EncoderExists = [](const QString&) { return false; };
    ctx.FileExists = [](const QString&) { return false; };
    // Runs the option builder on the merge's own settings and returns the options it wrote, for
    // substring checks.
    auto build = [&](TTaskNode* m) {
        engine::TOutputOptions OO;
        SetOutputOptions(OO, *m->Rec.OutFileSet, ctx);
        return QString::fromStdString(OO.Options);
    };

    // Sound only: no frame size, and the profile's two channels apply to six coming in.
    TTaskNode* a = File("a", 1);
    TTaskNode* b = File("b", 1);
    for (TTaskNode* n : {a, b}) {
        // A negative first video stream index means the member has no picture.
        n->Rec.OutFileSet->IFP_FirstVideoStreamIndex = -1;
        n->Rec.OutFileSet->IFP_VideoWidth = 640; // the probe's stand-in for a missing picture
        n->Rec.OutFileSet->IFP_VideoHeight = 480;
    }
    // Here the merge reports 6, the larger count, unlike the smallest-value rule for frame and
    // rates. The profile still asks for two channels, which shows as -ac 2.
    a->Rec.OutFileSet->IFP_InputChannels = 6;
    TTaskNode* sound = AddMergeTask(tree, {a, b}, Context());
    ASSERT_NE(sound, nullptr);
    EXPECT_LT(sound->Rec.OutFileSet->IFP_FirstVideoStreamIndex, 0);
    EXPECT_EQ(sound->Rec.OutFileSet->IFP_InputChannels, 6);
    const QString soundOptions = build(sound);
    // With no video stream there must be no frame size option at all.
    EXPECT_FALSE(soundOptions.contains("-s ")) << soundOptions.toStdString();
    EXPECT_TRUE(soundOptions.contains("-ac 2")) << soundOptions.toStdString();

    // A film and a song: the song's stand-in frame does not shrink the film's.
    TTaskNode* film = File("film", 1);
    TTaskNode* song = File("song", 1);
    song->Rec.OutFileSet->IFP_FirstVideoStreamIndex = -1;
    song->Rec.OutFileSet->IFP_VideoWidth = 640;
    song->Rec.OutFileSet->IFP_VideoHeight = 480;
    song->Rec.OutFileSet->IFP_DisplayAspectRatio.clear();
    TTaskNode* mixed = AddMergeTask(tree, {film, song}, Context());
    ASSERT_NE(mixed, nullptr);
    const TOutFileSet& S = *mixed->Rec.OutFileSet;
    EXPECT_GE(S.IFP_FirstVideoStreamIndex, 0);
    EXPECT_GE(S.IFP_FirstAudioStreamIndex, 0);
    EXPECT_EQ(S.IFP_VideoWidth, 1280);
    EXPECT_EQ(S.IFP_VideoHeight, 720);
    EXPECT_EQ(S.IFP_DisplayAspectRatio, "1.778");
    EXPECT_TRUE(build(mixed).contains("-s 640x480")); // the profile's size
}

TEST_F(MergeFixture, FewerThanTwoCandidatesChangeNothing) {
    TTaskNode* a = File("a", 1);
    TTaskNode* trim = TrimGroup("t", {{0, 5}, {10, 20}});
    const struct {
        const char* what;
        std::vector<TTaskNode*> nodes;
    } cases[] = {
        {"none", {}},
        {"one", {a}},
        {"one node twice", {a, a}},
        {"a trim group is no member", {a, trim}},
        {"a null node", {a, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused merge must not use up a list ID, nor a merge number, checked just below.
        const int listId = state.ListID;
        EXPECT_EQ(AddMergeTask(tree, c.nodes, Context()), nullptr);
        EXPECT_EQ(state.MergeCount, 0);
        EXPECT_EQ(state.ListID, listId);
        EXPECT_EQ(RootCaptions(), QStringList({"a", "Merge clips - t.avi"}));
        EXPECT_TRUE(a->Rec.Checked());
    }
    // "Merge all" with one file and a trim group has one candidate.
    EXPECT_EQ(MergeAllCandidates(tree).size(), 1u);
}

TEST_F(MergeFixture, CandidatesOfMergeAll) {
    // Disc titles are never made by the program yet; built by hand here, they show which
    // shapes the rule reaches: a checked title below a root, an unchecked one at the root.
    TTaskNode* disc = File("disc", 0, nullptr, nkGroup);
    TTaskNode* title = File("title1", 1, disc, nkDVDChecked);
    File("title2", 1, disc, nkDVDUnchecked);
    TTaskNode* loose = File("loose", 1, nullptr, nkDVDUnchecked);
    TTaskNode* a = File("a", 1);
    TTaskNode* b = File("b", 1);
    TTaskNode* m = AddMergeTask(tree, {a, b}, Context());
    ASSERT_NE(m, nullptr);
    // A trim group made after the merge is still left out.
    TrimGroup("t", {{0, 5}});
    // The merge node m is not offered, but its sources a and b are.
    EXPECT_EQ(MergeAllCandidates(tree), (std::vector<TTaskNode*>{title, loose, a, b}));

    // Merging a DVD title sets MergeHasDVDs. The member keeps its DVD kind but loses its check
    // box, like file members.
    TTaskNode* dvd = AddMergeTask(tree, {title, a}, Context());
    ASSERT_NE(dvd, nullptr);
    EXPECT_TRUE(dvd->Rec.MergeHasDVDs);
    EXPECT_EQ(dvd->Children[0]->Rec.ImageIndex, nkDVDChecked);
    EXPECT_FALSE(dvd->Children[0]->Rec.HasCheckBox());
}

TEST_F(MergeFixture, OutputNameIsMadeUnique) {
    // Merge1.mp4 exists on disk, so the first merge gets the "_1" suffix, in both the node and its
    // settings.
    filesOnDisk << "/out/Merge1.mp4";
    TTaskNode* m1 = AddMergeTask(tree, {File("a", 1), File("b", 1)}, Context());
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->Rec.OutputFileName, "/out/Merge1_1.mp4");
    EXPECT_EQ(m1->Rec.OutFileSet->OutputFileName, "/out/Merge1_1.mp4");
    // A name another task of the list writes is taken too.
    File("Merge2", 1)->Rec.OutputFileName = "/out/Merge2.mp4";
    TTaskNode* m2 = AddMergeTask(tree, {File("c", 1), File("d", 1)}, Context());
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->Rec.OutputFileName, "/out/Merge2_1.mp4");
}

TEST_F(MergeFixture, RemovingMembersOfAMergeMadeHere) {
    // One of two members: the whole merge goes, the sources stay.
    TTaskNode* m = AddMergeTask(tree, {File("a", 10), File("b", 20)}, Context());
    ASSERT_NE(m, nullptr);
    // Removing one member of a two-member merge removes the whole merge, since one member is no
    // merge. a and b were only unchecked by it and are still there.
    tree.RemoveNodes({m->Children[0].get()});
    EXPECT_EQ(RootCaptions(), QStringList({"a", "b"}));

    // One of three: the sums and the input list lose exactly that member.
    TTaskNode* m2 = AddMergeTask(tree, {File("c", 1), File("d", 2), File("e", 4)}, Context());
    ASSERT_NE(m2, nullptr);
    tree.RemoveNodes({m2->Children[1].get()});
    ASSERT_EQ(m2->Children.size(), 2u);
    EXPECT_DOUBLE_EQ(m2->Rec.InputLength, 5 * kSec);
    EXPECT_DOUBLE_EQ(m2->Rec.Length, 5 * kSec);
    EXPECT_EQ(m2->Rec.InputFileNameList, QStringList({"/src/c.avi", "/src/e.avi"}));
    EXPECT_EQ(ChildInputs(m2), QStringList({"/src/c.avi", "/src/e.avi"}));

    // The merge itself with a member selected too: both go, nothing else.
    tree.RemoveNodes({m2, m2->Children[0].get()});
    EXPECT_EQ(RootCaptions(), QStringList({"a", "b", "c", "d", "e"}));
}
