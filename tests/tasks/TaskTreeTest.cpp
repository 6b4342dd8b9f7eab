// The task tree without any view: its shapes and rules, and what it tells an observer.
#include "common/TimeText.h"
#include "tasks/TaskTree.h"
#include "tasks/TaskTreeObserver.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Lengths use units of one millionth of a second, the same as in the model tests.
constexpr double kSec = 1000000.0;

// A null parent stands for the top level, so insert and remove reports on roots read "root".
QString NameOf(const TTaskNode* n) { return n ? n->Rec.Caption : QStringLiteral("root"); }

// Writes every report as one line, so a test compares the whole sequence.
struct RecordingObserver : TTaskTreeObserver {
    // One line per report, in the order the tree sends them.
    QStringList log;
    void NodesAboutToBeInserted(const TTaskNode* p, int first, int last) override {
        log << QStringLiteral("insert %1 %2..%3").arg(NameOf(p)).arg(first).arg(last);
    }
    void NodesInserted() override { log << "inserted"; }
    void NodesAboutToBeRemoved(const TTaskNode* p, int first, int last) override {
        log << QStringLiteral("remove %1 %2..%3").arg(NameOf(p)).arg(first).arg(last);
    }
    void NodesRemoved() override { log << "removed"; }
    // Answers true for every move, and writes the source row and the row it goes before.
    bool RootAboutToMove(int from, int dest) override {
        log << QStringLiteral("move %1 before %2").arg(from).arg(dest);
        return true;
    }
    void RootMoved() override { log << "moved"; }
    void TreeAboutToBeReset() override { log << "reset"; }
    void TreeReset() override { log << "was reset"; }
    void RecordChanged(const TTaskNode* n) override { log << "changed " + NameOf(n); }
    void AllRecordsChanged() override { log << "all changed"; }
    void RootNumbersChanged() override { log << "numbers"; }
    void CheckStatesChanged() override { log << "checks"; }
};

// Builds task-list shapes directly in a tree, the way adding, merging and trimming leave them.
struct Shapes {
    TMainState state;
    // Built from state, which is declared first and so already constructed.
    TTaskTree tree{state};
    QSet<QString> filesOnDisk;

    Shapes() {
        state.OutPath = "/out/";
        tree.SetFileExistsHook([this](const QString& p) { return filesOnDisk.contains(p); });
    }
    // The hook captures this, so a copy's tree would still read the original's filesOnDisk.
    // Copying is therefore forbidden.
    Shapes(const Shapes&) = delete;

    // Unlike the model fixture, the OutFileSet here holds only the file index and no names.
    TTaskNode* File(const QString& name, double seconds) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.FileExt = ".mp4";
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".mp4";
        t.InputLength = t.Length = seconds * kSec;
        TTaskNode* n = tree.AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->IFP_FileIndex = nkFile;
        return n;
    }

    // Members are always plain file records, with no output name and no OutFileSet. Each source is
    // left unchecked as a root.
    TTaskNode* Merge(const std::vector<TTaskNode*>& members) {
        TMyRec t;
        t.ImageIndex = nkMerge;
        t.Caption = "Merge" + QString::number(++state.MergeCount);
        t.FileExt = ".mp4";
        t.OutputFileName = state.OutPath + t.Caption + ".mp4";
        TTaskNode* m = tree.AddNode(t, nullptr);
        for (TTaskNode* src : members) {
            TMyRec c;
            c.ImageIndex = nkFile;
            c.Merged = true;
            c.Caption = src->Rec.Caption;
            c.InputFileName = src->Rec.InputFileName;
            c.InputLength = src->Rec.InputLength;
            c.Length = src->Rec.Length;
            tree.AddNode(c, m);
            m->Rec.InputLength += c.InputLength;
            m->Rec.Length += c.Length;
            m->Rec.InputFileNameList << c.InputFileName;
            tree.SetChecked(src, false);
        }
        return m;
    }

    // Makes node a trim group of clips [start, end) in seconds, merged into one output or not.
    void Trim(TTaskNode* node, const std::vector<std::pair<int, int>>& clips, bool merged) {
        // The group's output becomes Trim.mp4. ShapesAfterRemoval checks that it goes back to the
        // file's own name.
        node->Rec.ImageIndex = nkTrim;
        node->Rec.CheckType = merged ? TCheckType::ctCheckBox : TCheckType::ctNone;
        node->Rec.CheckState = merged ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
        // InputLength is cleared even for separate groups, while Length keeps the full file
        // length. Only a merged group sums the clip spans back in below.
        node->Rec.InputLength = 0;
        node->Rec.OutputFileName = state.OutPath + "Trim.mp4";
        int n = 0;
        for (auto [s, e] : clips) {
            const QString line = FormatTimeText(int64_t(s * kSec)) + "-" + FormatTimeText(int64_t(e * kSec));
            node->Rec.InputFileNameList << line;
            TMyRec c;
            c.ImageIndex = nkFile;
            c.InputFileName = node->Rec.InputFileName;
            c.FileExt = node->Rec.FileExt;
            c.Caption =
                "Clip" + QString::number(++n) + "(" + line + ") - " + QFileInfo(c.InputFileName).fileName();
            c.InputLength = (e - s) * kSec;
            TTaskNode* child = tree.AddNode(c, node);
            child->Rec.Trimed = true;
            // A merged group's clips get no box, and SetChecked on them returns false in
            // CheckRules.
            child->Rec.CheckType = merged ? TCheckType::ctNone : TCheckType::ctCheckBox;
            child->Rec.CheckState = merged ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
            if (merged)
                node->Rec.InputLength += c.InputLength;
        }
    }

    QStringList RootCaptions() const {
        QStringList l;
        for (const auto& r : tree.Roots())
            l << r->Rec.Caption;
        return l;
    }
};

// Tests use the Shapes members directly. The removal test builds a fresh Shapes for each case.
struct PlainTree : ::testing::Test, Shapes {};

} // namespace

// Every removal shape, with the rows an attached view is told about.
TEST_F(PlainTree, RemovalShapesAndWhatTheObserverHears) {
    struct Case {
        const char* what;
        // Builds the shape in a new Shapes and returns the node to remove.
        std::function<TTaskNode*(Shapes&)> build; // returns the node to remove
        QStringList roots;
        QStringList log;
    };
    const Case cases[] = {
        {"one of two merge members takes the merge with it",
         [](Shapes& t) {
             // Merge1 is the third root, so the whole merge goes as root row 2. Its sources a and
             // b stay.
             return t.Merge({t.File("a", 10), t.File("b", 20)})->Children[0].get();
         },
         {"a", "b"},
         {"remove root 2..2", "removed"}},
        {"one of three merge members shrinks the merge",
         [](Shapes& t) {
             // The middle member goes alone, and the merge is then reported changed for its new
             // lengths and list.
             return t.Merge({t.File("a", 1), t.File("b", 2), t.File("c", 4)})->Children[1].get();
         },
         {"a", "b", "c", "Merge1"},
         {"remove Merge1 1..1", "removed", "changed Merge1"}},
        {"one clip of a two-clip merged group restores the plain task",
         [](Shapes& t) {
             // Both clips, rows 0..1, are removed together, so a becomes a plain task again. Its
             // box returns, hence the checks report.
             TTaskNode* a = t.File("a", 60);
             t.Trim(a, {{0, 10}, {20, 30}}, true);
             return a->Children[1].get();
         },
         {"a"},
         {"remove a 0..1", "removed", "changed a", "checks"}},
        {"one of two separate clips keeps the group",
         [](Shapes& t) {
             // Only clip 0 is removed. The group stays and is reported changed.
             TTaskNode* a = t.File("a", 60);
             t.Trim(a, {{0, 10}, {20, 30}}, false);
             return a->Children[0].get();
         },
         {"a"},
         {"remove a 0..0", "removed", "changed a"}},
        {"a plain task goes alone",
         [](Shapes& t) {
             t.File("a", 1);
             return t.File("b", 1);
         },
         {"a"},
         {"remove root 1..1", "removed"}},
    };
    // Each case gets its own Shapes, so MergeCount restarts and the merge is always Merge1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shapes t;
        TTaskNode* victim = c.build(t);
        // The observer is attached after building, so the log holds only what the removal reports.
        RecordingObserver obs;
        t.tree.SetObserver(&obs);
        t.tree.RemoveNodes({victim});
        EXPECT_EQ(t.RootCaptions(), c.roots);
        EXPECT_EQ(obs.log, c.log);
    }
}

TEST_F(PlainTree, ShapesAfterRemoval) {
    // Three members: the lengths and the input list lose exactly the removed one.
    TTaskNode* m = Merge({File("a", 1), File("b", 2), File("c", 4)});
    tree.RemoveNodes({m->Children[1].get()});
    ASSERT_EQ(m->Children.size(), 2u);
    // 1 + 2 + 4 seconds less the removed 2 gives 5, for both lengths.
    EXPECT_DOUBLE_EQ(m->Rec.InputLength, 5 * kSec);
    EXPECT_DOUBLE_EQ(m->Rec.Length, 5 * kSec);
    EXPECT_EQ(m->Rec.InputFileNameList, QStringList({"/src/a.avi", "/src/c.avi"}));

    // A merged trim group back to a checked file task of full length, its name free again.
    TTaskNode* d = File("d", 60);
    Trim(d, {{0, 10}, {20, 30}}, true);
    // Two clips of 10 seconds each.
    EXPECT_DOUBLE_EQ(d->Rec.InputLength, 20 * kSec);
    tree.RemoveNodes({d->Children[0].get()});
    EXPECT_EQ(d->Rec.ImageIndex, nkFile);
    EXPECT_TRUE(d->Children.empty());
    EXPECT_TRUE(d->Rec.Checked());
    // Restored to the full 60 seconds and the plain name, with the clip list cleared.
    EXPECT_DOUBLE_EQ(d->Rec.InputLength, 60 * kSec);
    EXPECT_EQ(d->Rec.OutputFileName, "/out/d.mp4");
    EXPECT_TRUE(d->Rec.InputFileNameList.isEmpty());

    // The only clip of a separate group: same, and a taken name gets a suffix.
    TTaskNode* e = File("e", 30);
    Trim(e, {{5, 10}}, false);
    filesOnDisk << "/out/e.mp4";
    tree.RemoveNodes({e->Children[0].get()});
    EXPECT_EQ(e->Rec.ImageIndex, nkFile);
    EXPECT_DOUBLE_EQ(e->Rec.InputLength, 30 * kSec);
    // e.mp4 is on disk, so the restored name takes _1, and OutFileSet follows it.
    EXPECT_EQ(e->Rec.OutputFileName, "/out/e_1.mp4");
    EXPECT_EQ(e->Rec.OutFileSet->OutputFileName, "/out/e_1.mp4");

    // One of two separate clips: the group stays, with the other clip alone in its list.
    TTaskNode* f = File("f", 60);
    Trim(f, {{0, 10}, {20, 30}}, false);
    // f stays a trim group, and its span list drops the removed clip.
    tree.RemoveNodes({f->Children[1].get()});
    EXPECT_EQ(f->Rec.ImageIndex, nkTrim);
    ASSERT_EQ(f->Children.size(), 1u);
    EXPECT_EQ(f->Rec.InputFileNameList.size(), 1);
}

TEST_F(PlainTree, CheckRules) {
    TTaskNode* a = File("a", 1);
    TTaskNode* m = Merge({File("b", 1), File("c", 1)});
    TTaskNode* g = File("g", 60);
    Trim(g, {{0, 10}, {20, 30}}, true); // its clips have no check box
    TMyRec title;
    title.ImageIndex = nkDVDUnchecked;
    title.Caption = "title";
    TTaskNode* t = tree.AddNode(title, nullptr);

    RecordingObserver obs;
    tree.SetObserver(&obs);
    tree.CheckAll(true);
    // Checking everything gives a single checks report, not one per node.
    EXPECT_EQ(obs.log.count("checks"), 1);
    EXPECT_FALSE(t->Rec.Checked());
    EXPECT_FALSE(m->Children[0]->Rec.Checked());
    EXPECT_FALSE(g->Children[0]->Rec.Checked());
    EXPECT_TRUE(tree.isCheckedAllRootNode());
    EXPECT_FALSE(tree.SetChecked(g->Children[0].get(), true)); // no box, no check

    // A task the running batch has taken keeps its state; the others follow the box.
    state.Converting = true;
    a->Rec.Converted = true;
    EXPECT_FALSE(tree.SetChecked(a, false));
    // A takes no part in the uncheck. So a node is still checked while not every root is.
    tree.CheckAll(false);
    EXPECT_TRUE(a->Rec.Checked());
    EXPECT_FALSE(m->Rec.Checked());
    EXPECT_FALSE(tree.isCheckedAllRootNode());
    EXPECT_TRUE(tree.HasCheckedNode());
}

TEST_F(PlainTree, UniqueOutputNames) {
    TTaskNode* a = File("a", 1);
    filesOnDisk << "/out/a_1.mp4";
    // a.mp4 clashes in the list and a_1.mp4 on disk, so a_2.mp4 is the first free name.
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/a.mp4"), "/out/a_2.mp4"); // in the list, then on disk
    // The list ignores case; the file system does not.
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/A.MP4"), "/out/A_1.MP4");
    // Passing a leaves a's own output out of the clash check.
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/a.mp4", a), "/out/a.mp4"); // a's own name is free to a
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/b.mp4"), "/out/b.mp4");
    // With no extension, the suffix goes at the very end.
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/noext"), "/out/noext");
    File("noext", 1)->Rec.OutputFileName = "/out/noext";
    EXPECT_EQ(tree.MakeUniqueOutputName("/out/noext"), "/out/noext_1");
}

TEST_F(PlainTree, MovesAndClearAreReported) {
    File("a", 1);
    File("b", 1);
    TTaskNode* c = File("c", 1);
    RecordingObserver obs;
    tree.SetObserver(&obs);
    // c moves from row 2 to before row 0. A single numbers report follows, because the root
    // numbers shift.
    tree.MoveRootNodes({c}, tree.Roots()[0].get(), TDropMode::Above);
    EXPECT_EQ(RootCaptions(), QStringList({"c", "a", "b"}));
    tree.AllNodesChanged();
    // AllNodesChanged gives one all-changed report. Clearing is sent as a reset pair rather than
    // as row removals.
    tree.ClearNodes();
    EXPECT_EQ(obs.log,
              QStringList({"move 2 before 0", "moved", "numbers", "all changed", "reset", "was reset"}));
    EXPECT_FALSE(tree.HasNodes());
}
