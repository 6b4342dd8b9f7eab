/*
 * Tests the task list's item model and the command rules that read it. The fixture builds file,
 * merge and trim-group nodes directly into a TTaskTreeModel. It shares one TMainState with the
 * model, and each test then checks display texts, check boxes, renaming, root reordering, lookups
 * and command availability against that shape. The model answers file-existence questions through
 * a hook over filesOnDisk, so a test puts a path in that set to make a name count as present on
 * disk. Several tests set state.Converting partway through to switch the model and the rules to
 * their batch-running behaviour.
 */
#include "common/TimeText.h"
#include "i18n/Language.h"
#include "tasks/CommandRules.h"
#include "tasks/TaskTreeModel.h"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Lengths use units of one millionth of a second: File("alpha", 65.007) stores 65007000, which the
// time column shows as 00:01:05.007.
constexpr double kSec = 1000000.0;

// Builds task-list shapes directly in the model, the way adding, merging and trimming leave them.
struct TreeFixture : ::testing::Test {
    TMainState state;
    // Declared after state, so state is already constructed when the model is built from it.
    TTaskTreeModel model{state};
    // Paths the existence hook reports as present; tests add output names here to force a clash
    // with a file on disk.
    QSet<QString> filesOnDisk;

    void SetUp() override {
        // ColumnTexts compares translated strings such as "Ready", so the language is reset before
        // every test.
        ResetLanguage();
        // Ends in a slash because the helpers append names directly to it.
        state.OutPath = "/out/";
        model.SetFileExistsHook([this](const QString& p) { return filesOnDisk.contains(p); });
    }

    // Adds a root file task named name, with input /src/name.avi, output OutPath + name.mp4, and
    // both lengths set to seconds times kSec.
    TTaskNode* File(const QString& name, double seconds) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.FileExt = ".mp4";
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".mp4";
        t.InputLength = t.Length = seconds * kSec;
        TTaskNode* n = model.AddNode(t, nullptr);
        // OutFileSet mirrors the input and output names, so Merge and Trim can copy it and
        // RenameOutput can be checked against it.
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->FileName = t.InputFileName;
        n->Rec.OutFileSet->OutputFileName = t.OutputFileName;
        n->Rec.OutFileSet->IFP_FileIndex = nkFile;
        return n;
    }

    // Adds a merge root after the existing roots. Its members are Merged copies of the given
    // sources, and their lengths and input names are summed into the merge. Every source must come
    // from File, because its OutFileSet is copied without a null check.
    TTaskNode* Merge(const std::vector<TTaskNode*>& members) {
        TMyRec t;
        t.ImageIndex = nkMerge;
        // Pre-increment, so the first merge in a test is Merge1 with output /out/Merge1.mp4.
        t.Caption = "Merge" + QString::number(++state.MergeCount);
        t.FileExt = ".mp4";
        t.OutputFileName = state.OutPath + t.Caption + ".mp4";
        TTaskNode* m = model.AddNode(t, nullptr);
        m->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        m->Rec.OutFileSet->IFP_FileIndex = nkMerge;
        for (TTaskNode* src : members) {
            TMyRec c;
            c.ImageIndex = src->Rec.ImageIndex;
            c.Merged = true;
            c.Caption = src->Rec.Caption;
            c.InputFileName = src->Rec.InputFileName;
            c.OutputFileName = src->Rec.OutputFileName;
            c.InputLength = src->Rec.InputLength;
            c.Length = src->Rec.Length;
            TTaskNode* child = model.AddNode(c, m);
            child->Rec.OutFileSet = std::make_unique<TOutFileSet>(*src->Rec.OutFileSet);
            m->Rec.InputLength += c.InputLength;
            m->Rec.Length += c.Length;
            m->Rec.InputFileNameList << c.InputFileName;
            // Each source stays a root but goes unchecked. ColumnTexts and WhoMayRenameTheOutput
            // depend on this.
            model.SetChecked(src, false);
        }
        return m;
    }

    // Turns node into a trim group with clips given as [start, end) seconds.
    std::vector<TTaskNode*> Trim(TTaskNode* node, const std::vector<std::pair<int, int>>& clips, bool merged) {
        // The returned clips are in the order given, so a test can remove or inspect clips[i].
        std::vector<TTaskNode*> out;
        node->Rec.ImageIndex = nkTrim;
        // A merged group makes one output and carries the only box. In a separate group each clip
        // gets its own box and the group has none.
        node->Rec.CheckType = merged ? TCheckType::ctCheckBox : TCheckType::ctNone;
        node->Rec.CheckState = merged ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
        if (merged)
            node->Rec.InputLength = 0;
        int n = 0;
        for (auto [s, e] : clips) {
            const QString line = FormatTimeText(int64_t(s * kSec)) + "-" + FormatTimeText(int64_t(e * kSec));
            node->Rec.InputFileNameList << line;
            TMyRec c;
            c.ImageIndex = nkFile;
            c.InputFileName = node->Rec.InputFileName;
            c.FileExt = node->Rec.FileExt;
            // The caption reads as Clip1(<span>) - movie.avi, with the span exactly as stored in
            // the group's list.
            c.Caption = "Clip" + QString::number(++n) + "(" + line + ") - " + QFileInfo(c.InputFileName).fileName();
            // The clip output name takes its number but not the group's name, so clips of two trim
            // groups in one test share output names.
            c.OutputFileName = state.OutPath + "Trim - clip" + QString::number(n) + ".mp4";
            // InputLength is the clip span, for example {10, 20} gives 10 * kSec, while Length
            // below keeps the whole file's length.
            c.InputLength = (e - s) * kSec;
            c.Length = node->Rec.Length;
            TTaskNode* child = model.AddNode(c, node);
            child->Rec.Trimed = true;
            // Copies the group's OutFileSet and marks it as a cut, so the node must already own an
            // OutFileSet.
            child->Rec.OutFileSet = std::make_unique<TOutFileSet>(*node->Rec.OutFileSet);
            child->Rec.OutFileSet->chkCutClipChecked = true;
            child->Rec.CheckType = merged ? TCheckType::ctNone : TCheckType::ctCheckBox;
            child->Rec.CheckState = merged ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
            if (merged)
                node->Rec.InputLength += c.InputLength;
            out.push_back(child);
        }
        return out;
    }

    // Reads the display string of node n at column col through the same index path a view would
    // use.
    QString Text(const TTaskNode* n, int col) const { return model.data(model.IndexFromNode(n, col), Qt::DisplayRole).toString(); }
    QStringList RootCaptions() const {
        QStringList l;
        for (const auto& r : model.Roots())
            l << r->Rec.Caption;
        return l;
    }
};

} // namespace

TEST_F(TreeFixture, CreatedNodesTakeFreshIdentityAndState) {
    // IDs come from creation order and start at 1. The record's Id string is built from the same
    // number.
    TTaskNode* a = File("a", 10);
    TTaskNode* b = File("b", 10);
    EXPECT_EQ(a->Rec.TaskID, 1);
    EXPECT_EQ(b->Rec.TaskID, 2);
    EXPECT_EQ(b->Rec.Id, "NodeID2");
    // A new record has not been queued yet: progress, task slot, backup slot and audio index all
    // start at -1.
    EXPECT_EQ(a->Rec.Progress, -1);
    EXPECT_EQ(a->Rec.elespTime, "00:00 / 00:00");
    EXPECT_EQ(a->Rec.TaskIndex, -1);
    EXPECT_EQ(a->Rec.BakupTaskInex, -1);
    EXPECT_EQ(a->Rec.AudioIndex, -1);

    const struct {
        int kind;
        bool merged;
        bool box;
        bool checked;
    } kinds[] = {{nkGroup, false, false, false}, {nkDVDChecked, false, true, true},  {nkDVDUnchecked, false, true, false},
                 {nkMerge, false, true, true},   {nkFile, false, true, true},        {nkFile, true, false, false},
                 {nkDVDChecked, true, false, false}};
    // Group nodes get no box. DVD titles get a box whose state matches their kind, and merge and
    // file tasks start checked. A Merged member gets no box, whatever its kind.
    for (const auto& k : kinds) {
        TMyRec t;
        t.ImageIndex = k.kind;
        t.Merged = k.merged;
        TTaskNode* n = model.AddNode(t, nullptr);
        EXPECT_EQ(n->Rec.HasCheckBox(), k.box) << k.kind << k.merged;
        EXPECT_EQ(n->Rec.Checked(), k.checked) << k.kind << k.merged;
    }
}

TEST_F(TreeFixture, ColumnTexts) {
    TTaskNode* a = File("alpha", 65.007);
    // The merge length sums both sources: 65.007 + 3725.5 = 3790.507 s, shown as 01:03:10.507.
    TTaskNode* b = File("beta", 3725.5);
    TTaskNode* m = Merge({a, b});
    EXPECT_EQ(Text(a, 0), "1.alpha.avi");
    // The merge is the third root, after a and b, so it is numbered 3.
    EXPECT_EQ(Text(m, 0), "3.Merge1");
    EXPECT_EQ(Text(m->Children[0].get(), 0), "1.alpha.avi"); // numbering restarts under a parent
    EXPECT_EQ(Text(m->Children[1].get(), 0), "2.beta.avi");
    EXPECT_EQ(Text(a, 1), "00:01:05.007");
    EXPECT_EQ(Text(m, 1), "01:03:10.507");
    // The sources went unchecked when merged: their status columns show "-".
    EXPECT_EQ(Text(a, 2), "-");
    EXPECT_EQ(Text(a, 3), "-");
    EXPECT_EQ(Text(a, 4), "-");
    EXPECT_EQ(Text(m, 2), "Merge1.mp4");
    EXPECT_EQ(Text(m, 3), "Ready");
    EXPECT_EQ(Text(m->Children[0].get(), 3), "-"); // members never show a status
    // A progress of -2 is shown as text. A positive progress leaves the text empty and sets
    // ShowBarRole for the delegate to draw a bar.
    m->Rec.Progress = -2;
    EXPECT_EQ(Text(m, 3), "initializing...");
    m->Rec.Progress = 42.5;
    EXPECT_EQ(Text(m, 3), "");
    EXPECT_TRUE(model.data(model.IndexFromNode(m, 3), TTaskTreeModel::ShowBarRole).toBool());
    // An unchecked task that an engine runs still shows its values.
    a->Rec.TaskIndex = 0;
    EXPECT_EQ(Text(a, 2), "alpha.mp4");
    const QString hint = model.data(model.IndexFromNode(m, 2), Qt::ToolTipRole).toString();
    EXPECT_EQ(hint, "/out/Merge1.mp4\n( Click to modify the output file name )");
    // The header text, leading spaces included, must match exactly.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "           Input File");
}

// The removal shapes themselves are the tree's (TaskTreeTest); the model's own is a selection
// that holds a merge and its members at once.
TEST_F(TreeFixture, RemovingAMergeWithItsMembersSelectedIsSafe) {
    TTaskNode* m = Merge({File("a", 10), File("b", 20), File("c", 30)});
    // The selection holds the merge and two of its three members, which would also go with the
    // merge. The sources a, b and c stay behind in their order.
    model.RemoveNodes({m, m->Children[0].get(), m->Children[2].get()});
    EXPECT_EQ(RootCaptions(), QStringList({"a", "b", "c"}));
}

TEST_F(TreeFixture, ResetNameTakesAccumulatingSuffixes) {
    TTaskNode* movie = File("movie", 100);
    // The other task's output is movie_1.mp4, so that suffix is taken in the list.
    File("movie_1", 5)->Rec.OutputFileName = "/out/movie_1.mp4"; // a task already uses _1
    filesOnDisk << "/out/movie.mp4";
    auto clips = Trim(movie, {{10, 20}}, false);
    model.RemoveNodes({clips[0]});
    // The only clip of a separate group goes, and movie becomes a plain task again. movie.mp4
    // clashes on disk, so movie_1 is tried; that clashes in the list, so _2 is appended to it,
    // giving movie_1_2.
    EXPECT_EQ(movie->Rec.OutputFileName, "/out/movie_1_2.mp4");
}

TEST_F(TreeFixture, CheckAllLeavesMembersGroupsUncheckedTitlesAndBoxlessClipsAlone) {
    TTaskNode* m = Merge({File("a", 1), File("b", 1)});
    TTaskNode* movie = File("movie", 100);
    auto clips = Trim(movie, {{1, 2}, {3, 4}}, true);
    TMyRec title;
    title.ImageIndex = nkDVDUnchecked;
    TTaskNode* dvd = model.AddNode(title, nullptr);
    TMyRec group;
    group.ImageIndex = nkGroup;
    TTaskNode* grp = model.AddNode(group, nullptr);

    // CheckAll(true) sets only the nodes that can take a check. Members, clips of a merged group,
    // unchecked DVD titles and groups stay unchecked, yet the all-checked test still passes.
    model.CheckAll(true);
    EXPECT_TRUE(model.isCheckedAllRootNode());
    EXPECT_FALSE(m->Children[0]->Rec.Checked());
    EXPECT_FALSE(clips[0]->Rec.Checked());
    EXPECT_FALSE(dvd->Rec.Checked());
    EXPECT_FALSE(grp->Rec.Checked());
    // The first root is source a, which Merge had unchecked. CheckAll checks it again like any
    // plain task.
    EXPECT_TRUE(model.Roots()[0]->Rec.Checked()); // the merged sources are plain tasks again

    model.CheckAll(false);
    EXPECT_FALSE(model.HasCheckedNode());
    EXPECT_FALSE(model.isCheckedAllRootNode());
}

TEST_F(TreeFixture, ATakenTaskKeepsItsCheckBoxDuringABatch) {
    TTaskNode* a = File("a", 1);
    TTaskNode* b = File("b", 1);
    state.Converting = true;
    a->Rec.Converted = true;
    // While a batch runs, a task it has already converted refuses to be unchecked, and setData
    // returns false. Task b, not yet taken, follows the box.
    EXPECT_FALSE(model.setData(model.IndexFromNode(a), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(a->Rec.Checked());
    EXPECT_TRUE(model.setData(model.IndexFromNode(b), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(b->Rec.Checked());
    model.CheckAll(false);
    EXPECT_TRUE(a->Rec.Checked());
    state.Converting = false;
    // Once the batch ends the same uncheck succeeds.
    EXPECT_TRUE(model.SetChecked(a, false));
}

TEST_F(TreeFixture, RenamingTheOutput) {
    TTaskNode* a = File("a", 1);
    File("b", 1);
    filesOnDisk << "/out/ondisk.mp4";
    const struct {
        const char* text;
        TRenameResult result;
    } cases[] = {
        {"a", TRenameResult::Unchanged},      {"", TRenameResult::Unchanged},
        {"x:y", TRenameResult::InvalidChar},  {"what?", TRenameResult::InvalidChar},
        {"B", TRenameResult::NameTaken},      // another task's name, whatever the case
        {"ondisk", TRenameResult::NameTaken}, {"new name", TRenameResult::Renamed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.RenameOutput(a, QString::fromLatin1(c.text)), c.result) << c.text;
    // A rename changes both the record's output path and its OutFileSet. The edit role then gives
    // back only the base name.
    EXPECT_EQ(a->Rec.OutputFileName, "/out/new name.mp4");
    EXPECT_EQ(a->Rec.OutFileSet->OutputFileName, "/out/new name.mp4");
    EXPECT_EQ(model.data(model.IndexFromNode(a, 2), Qt::EditRole).toString(), "new name");

    // Each character of the set, appended to a valid name, must be rejected.
    for (QChar bad : QStringLiteral("/\\|<>?:*\""))
        EXPECT_FALSE(TTaskTreeModel::NoErrorChar(QStringLiteral("a") + bad));
}

TEST_F(TreeFixture, WhoMayRenameTheOutput) {
    TTaskNode* a = File("a", 1);
    TTaskNode* m = Merge({File("b", 1), File("c", 1)});
    // The second argument is the number of selected rows. Only a single checked root that is not a
    // member may be renamed.
    EXPECT_TRUE(model.CanEditOutputName(m, 1));
    EXPECT_FALSE(model.CanEditOutputName(m, 2));                      // more than one selected
    EXPECT_FALSE(model.CanEditOutputName(m->Children[0].get(), 1));   // a member
    EXPECT_FALSE(model.CanEditOutputName(model.Roots()[1].get(), 1)); // unchecked
    state.Converting = true;
    // While converting, even a lone checked plain task cannot be renamed.
    EXPECT_FALSE(model.CanEditOutputName(a, 1));
}

TEST_F(TreeFixture, DragReordersRootNodes) {
    auto* A = File("A", 1);
    auto* B = File("B", 1);
    auto* C = File("C", 1);
    auto* D = File("D", 1);
    model.MoveRootNodes({D}, B, TDropMode::Above);
    EXPECT_EQ(RootCaptions(), QStringList({"A", "D", "B", "C"}));
    // With On, a target below the dragged node puts it after the target, and a target above puts
    // it before.
    model.MoveRootNodes({A}, C, TDropMode::On); // target lower in the list: after it
    EXPECT_EQ(RootCaptions(), QStringList({"D", "B", "C", "A"}));
    model.MoveRootNodes({C}, D, TDropMode::On); // target higher: before it
    EXPECT_EQ(RootCaptions(), QStringList({"C", "D", "B", "A"}));
    // With Below, C and D land after A in their dragged order.
    model.MoveRootNodes({C, D}, A, TDropMode::Below); // a dragged selection keeps its order
    EXPECT_EQ(RootCaptions(), QStringList({"B", "A", "C", "D"}));
    state.Converting = true;
    // While converting, moves are ignored and the order stays as it was.
    model.MoveRootNodes({D}, B, TDropMode::Above);
    EXPECT_EQ(RootCaptions(), QStringList({"B", "A", "C", "D"}));
    // CanDragNode is static and does not read state. Here it allows only the form called with 1
    // and false.
    EXPECT_FALSE(TTaskTreeModel::CanDragNode(B, 0, true));
    EXPECT_FALSE(TTaskTreeModel::CanDragNode(B, 2, false));
    EXPECT_TRUE(TTaskTreeModel::CanDragNode(B, 1, false));
}

TEST_F(TreeFixture, LookupsAndCounts) {
    TTaskNode* a = File("a", 1);
    TTaskNode* m = Merge({File("b", 1), File("c", 1)});
    auto clips = Trim(a, {{1, 2}}, false);
    clips[0]->Rec.BakupTaskInex = 77;
    // With true, the lookup matches the backup slot; with false, it matches TaskID. An unknown ID
    // gives nullptr.
    EXPECT_EQ(model.GetTaskNode(77, true), clips[0]);
    EXPECT_EQ(model.GetTaskNode(m->Rec.TaskID, false), m);
    EXPECT_EQ(model.GetTaskNode(999, false), nullptr);
    // The output path lookup ignores case. An unchecked task is not found and gives -1.
    EXPECT_EQ(model.GetTaskId("/OUT/merge1.MP4"), m->Rec.TaskID);
    EXPECT_EQ(model.GetTaskId("/out/b.mp4"), -1); // unchecked source
    // isFileInList matches by file name alone, ignoring case.
    EXPECT_TRUE(model.isFileInList("MERGE1.mp4"));
    EXPECT_FALSE(model.isFileInList("zzz.mp4"));
    // Lines: the two sources b, c and the clip (a is now a trim group, members do not count).
    EXPECT_EQ(model.GetLineCount(), 3);
}

TEST_F(TreeFixture, CommandRules) {
    TTaskNode* a = File("a", 1);
    TTaskNode* b = File("b", 1);
    TTaskNode* m = Merge({File("c", 1), File("d", 1)});
    // A selection is built from its nodes and the focused node.
    TSelectionFacts two{{a, b}, a};
    TSelectionFacts withMerge{{a, m}, a};
    TSelectionFacts member{{m->Children[0].get()}, m->Children[0].get()};
    TSelectionFacts none;
    // Merging needs at least two selected plain tasks and no merge among them.
    EXPECT_TRUE(TCommandRules::CanMerge(two, state));
    EXPECT_FALSE(TCommandRules::CanMerge(withMerge, state));
    EXPECT_FALSE(TCommandRules::CanMerge(TSelectionFacts{{a}, a}, state));
    // An edit request is allowed only for a single plain task, not for a merge or a member.
    EXPECT_TRUE(TCommandRules::EditRequested(TSelectionFacts{{a}, a}));
    EXPECT_FALSE(TCommandRules::EditRequested(TSelectionFacts{{m}, m}));
    EXPECT_FALSE(TCommandRules::EditRequested(member));
    EXPECT_FALSE(TCommandRules::Edit(true, two, state)); // needs exactly one
    EXPECT_TRUE(TCommandRules::Remove(true, two, state));
    EXPECT_FALSE(TCommandRules::Remove(true, none, state));
    EXPECT_TRUE(TCommandRules::Clear(true, model, state));
    EXPECT_TRUE(TCommandRules::MergeButtons(model, state));
    EXPECT_TRUE(TCommandRules::AddSubtitle(TSelectionFacts{{a}, a}, state));
    EXPECT_FALSE(TCommandRules::StopSelectedOnFocus(two, state));

    // With a batch running and both a and b given engine slots, editing commands are disabled and
    // Pause is enabled.
    state.Converting = true;
    a->Rec.TaskIndex = 0;
    b->Rec.TaskIndex = 1;
    EXPECT_FALSE(TCommandRules::CanMerge(two, state));
    EXPECT_FALSE(TCommandRules::Remove(true, two, state));
    EXPECT_FALSE(TCommandRules::Clear(true, model, state));
    EXPECT_FALSE(TCommandRules::Start(true, state));
    EXPECT_FALSE(TCommandRules::Edit(true, TSelectionFacts{{a}, a}, state));
    EXPECT_FALSE(TCommandRules::MergeButtons(model, state));
    EXPECT_TRUE(TCommandRules::Pause(true, state));
    // Stopping the focused selection needs every selected task to hold a slot. The merge has none,
    // so withMerge is refused.
    EXPECT_TRUE(TCommandRules::StopSelectedOnFocus(two, state));
    EXPECT_FALSE(TCommandRules::StopSelectedOnFocus(withMerge, state));
}
