// Profiles in the main window: start-up selection, choosing a profile for tasks, user profiles.
#include "app/MessageCapture.h"
#include "app/MainFrm.h"
#include "app/SandboxEnv.h"
#include "common/IniFile.h"
#include "i18n/Language.h"
#include "profiles/ProfileStr.h"
#include "profiles/UserDefined.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// The fixture gives each test a fresh sandbox and records every message box instead of showing it:
// boxes appear in messages as "caption|text", and answer is the button each one returns, starting
// at Yes.
struct ProfilesFixture : ::testing::Test, MessageCapture {
    ProfilesFixture() : MessageCapture(true, QMessageBox::Yes) {}
    QTemporaryDir sandbox;
    TStartupEnv env;

    // The window needs the catalogue in the sandbox's program folder, so a missing one stops the
    // test at once; it is made writable for the owner because the save, rename and delete tests
    // write user profiles into it.
    void SetUp() override {
        env = SandboxEnv(sandbox);
        ASSERT_TRUE(QFile::exists(Catalogue()));
        QFile::setPermissions(Catalogue(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString Catalogue() const { return env.ProgramFolder + "/QZVCP.qzv"; }
    // Replaces the preferences file outright; call it before a TfrmMain is built, since the boxes
    // read the stored selection when the window starts.
    void WritePrefs(const QByteArray& text) {
        QFile f(env.ProgramFolder + "/Options.qzs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Save the profile selected in w as a user profile titled title.
    TfrmUserDefined* SaveAs(TfrmMain& w, const QString& title) {
        auto* dlg = new TfrmUserDefined(w.Catalogue(), &w);
        dlg->Str = w.SelectedProfileStr();
        dlg->edTitle->setText(title);
        dlg->Prepare();
        dlg->btnOkClick();
        return dlg;
    }
    // Loads the catalogue from disk each time, so the assertions see what was written to the file
    // rather than what the window holds in memory.
    QStringList UserKeysOnDisk() const {
        TIniFile ini;
        ini.Load(Catalogue());
        return ini.Keys(TProfileCatalogue::UserDefinedName());
    }
};

} // namespace

// Stored indices inside the lists are kept (2 and 1); 99 lies beyond both lists, so both boxes
// fall back to index 0. The braces close the first window before the preferences are rewritten.
TEST_F(ProfilesFixture, StoredSelectionBeyondTheListsFallsBackToTheFirstEntries) {
    WritePrefs("[Options]\nprofile1=2\nprofile2=1\n");
    {
        TfrmMain w(env);
        EXPECT_EQ(w.cbxProfile1->currentIndex(), 2);
        EXPECT_EQ(w.cbxProfile2->currentIndex(), 1);
        EXPECT_EQ(w.cbxProfile2->count(), w.Catalogue().ProfileCount(2));
    }
    WritePrefs("[Options]\nprofile1=99\nprofile2=99\n");
    TfrmMain w(env);
    EXPECT_EQ(w.cbxProfile1->currentIndex(), 0);
    EXPECT_EQ(w.cbxProfile2->currentIndex(), 0);
}

// With the catalogue removed, start-up reports an error that names the missing file's full path.
TEST_F(ProfilesFixture, MissingCatalogueStopsStartWithItsName) {
    QFile::remove(Catalogue());
    TfrmMain w(env);
    EXPECT_TRUE(w.StartupError().contains(Catalogue()));
}

// Three tasks share one profile; only a and b are selected, so only they follow the profile chosen
// later, and other is the control.
TEST_F(ProfilesFixture, ChoosingAProfileSetsTheSelectedTasks) {
    TfrmMain w(env);
    auto add = [&](const QString& name) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.FileExt = ".mp4";
        t.OutputFileName = w.State().OutPath + name + ".mp4";
        TTaskNode* n = w.Model()->AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->ProfileStr = w.SelectedProfileStr();
        return n;
    };
    TTaskNode* a = add("a");
    TTaskNode* b = add("b");
    TTaskNode* other = add("c");
    QFile taken(w.State().OutPath + "b.avi"); // a file on disk already has b's new name
    QDir().mkpath(w.State().OutPath);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    auto* sm = w.Tree()->selectionModel();
    sm->select(w.Model()->IndexFromNode(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sm->select(w.Model()->IndexFromNode(b), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Sixty seconds of input, so the size estimate checked after the choice can be worked out by
    // hand.
    a->Rec.InputLength = 60e6;
    // A programmatic selection leaves the tasks alone.
    w.SelectProfile(5);
    EXPECT_EQ(a->Rec.FileExt, ".mp4");

    w.SelectProfile(5, true); // "AVI - Xvid/MP3", chosen by the user
    EXPECT_EQ(ProfileName(a->Rec.OutFileSet->ProfileStr), "AVI - Xvid/MP3");
    EXPECT_EQ(a->Rec.OutFileSet->cbxProfile1ItemIndex, 0);
    EXPECT_EQ(a->Rec.OutFileSet->cbxProfile2ItemIndex, 5);
    EXPECT_EQ(a->Rec.FileExt, ".avi");
    EXPECT_EQ(a->Rec.OutputFileName, w.State().OutPath + "a.avi");
    // b.avi already exists on disk, so b's new name gets the "_1" suffix, and the task's own
    // output settings take the same name.
    EXPECT_EQ(b->Rec.OutputFileName, w.State().OutPath + "b_1.avi");
    EXPECT_EQ(b->Rec.OutFileSet->OutputFileName, b->Rec.OutputFileName);
    EXPECT_EQ(other->Rec.FileExt, ".mp4");
    EXPECT_EQ(a->Rec.OutputSize, "9.73MB"); // (1200 + 128) kbit/s over 60 s

    // Choosing the same profile again keeps the names (a task's own name is not "taken").
    w.SelectProfile(5, true);
    // a keeps a.avi because a task's current name does not count against it.
    EXPECT_EQ(a->Rec.OutputFileName, w.State().OutPath + "a.avi");

    // Focusing a task brings its category and profile back into both boxes.
    other->Rec.OutFileSet->cbxProfile1ItemIndex = 2;
    other->Rec.OutFileSet->cbxProfile2ItemIndex = 1;
    // Making other the current task loads its stored category 2 and profile 1 into the boxes; the
    // profile box is refilled with category 2's count.
    sm->setCurrentIndex(w.Model()->IndexFromNode(other), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(w.cbxProfile1->currentIndex(), 2);
    EXPECT_EQ(w.cbxProfile2->count(), w.Catalogue().ProfileCount(2));
    EXPECT_EQ(w.SelectedProfileStr(), w.Catalogue().sgProfile.At(2, 1));
    EXPECT_EQ(other->Rec.FileExt, ".mp4"); // and changes nothing in the task
    sm->setCurrentIndex(w.Model()->IndexFromNode(a), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(w.SelectedProfileStr(), w.Catalogue().sgProfile.At(0, 5));

    // Nothing changes while converting.
    w.State().Converting = true;
    // While Converting is set, even a choice by the user leaves a's extension at ".avi".
    w.SelectProfile(0, true);
    EXPECT_EQ(a->Rec.FileExt, ".avi");
}

// YesToAll comes back as TOptimizeAnswer::YesToAll, and exactly one box is shown; the text is
// pinned with its spacing around the quoted name and its CR LF pairs.
TEST_F(ProfilesFixture, OptimisationQuestion) {
    TfrmMain w(env);
    answer = QMessageBox::YesToAll;
    EXPECT_EQ(w.AskOptimize("movie.avi"), TOptimizeAnswer::YesToAll);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Clivora|Some parameters of the output format are higher than the input file of "
                                       " \" movie.avi \" , the settings"));
    EXPECT_TRUE(messages[0].contains("conversion time. Our software can adjust these parameters to optimal values. \r\n\r\n"));
    answer = QMessageBox::No;
    EXPECT_EQ(w.AskOptimize("x"), TOptimizeAnswer::No);
}

TEST_F(ProfilesFixture, SaveAsCreatesTheUserCategoryAndOverwritesOnlyWhenAsked) {
    TfrmMain w(env);
    const int listed = w.cbxProfile1->count();
    w.SelectCategory(1);
    w.SelectProfile(0);
    const QString source = w.SelectedProfileStr();

    TfrmUserDefined* dlg = SaveAs(w, "My HD");
    // SaveMode 0 is a new profile: the result is "User defined", the title twice and the source
    // profile's tail.
    ASSERT_EQ(dlg->SaveMode, 0);
    EXPECT_EQ(dlg->ResultStr, "User defined||My HD||My HD" + ProfileTail(source));
    // false: no user category exists yet, so one more category row is added and selected.
    w.UpdateSaveAsProfile(false, 0, dlg->ResultStr, "My HD", "My HD");
    EXPECT_EQ(w.cbxProfile1->count(), listed + 1);
    EXPECT_EQ(w.cbxProfile1->currentText(), "User defined");
    EXPECT_EQ(w.cbxProfile1->Title(listed), "2");
    EXPECT_EQ(w.cbxProfile1->ImageIndex(listed), 0);
    EXPECT_EQ(w.cbxProfile2->currentText(), "My HD");
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "My HD"}));

    // A second profile, then an overwrite declined and one accepted.
    dlg = SaveAs(w, "Small");
    ASSERT_EQ(dlg->SaveMode, 0);
    // true with index 1: the category exists, so the second profile joins it and becomes the
    // current entry.
    w.UpdateSaveAsProfile(true, 1, dlg->ResultStr, "Small", "Small");
    EXPECT_EQ(w.cbxProfile2->count(), 2);
    EXPECT_EQ(w.cbxProfile2->currentIndex(), 1);

    answer = QMessageBox::No;
    dlg = SaveAs(w, "My HD");
    // The overwrite is declined: SaveMode 99 and nothing is written.
    EXPECT_EQ(dlg->SaveMode, 99);
    EXPECT_EQ(messages.last(),
              "Save Profile|The profile \" My HD \" is Existing , do you want to overwrite it ?");
    answer = QMessageBox::Yes;
    // "my hd" matches the key "My HD", so SaveMode 1 overwrites row 0 (Mindex2) and the key on
    // disk keeps its first spelling.
    dlg = SaveAs(w, "my hd"); // the same key in another case: an overwrite, not a second row
    EXPECT_EQ(dlg->SaveMode, 1);
    EXPECT_EQ(dlg->Mindex2, 0);
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "My HD", "Small"}));

    // An empty title keeps the window open and saves nothing.
    dlg = SaveAs(w, "");
    // SaveMode 99 again, and the dialog's result stays 0 because it was never accepted.
    EXPECT_EQ(dlg->SaveMode, 99);
    EXPECT_EQ(dlg->result(), 0);

    // What was saved loads again at the next start.
    TfrmMain again(env);
    // A fresh window reads the saved category and both of its profiles back from the file.
    EXPECT_EQ(again.cbxProfile1->count(), listed + 1);
    EXPECT_EQ(again.Catalogue().ProfileCount(listed), 2);
}

TEST_F(ProfilesFixture, RenameAndDelete) {
    TfrmMain w(env);
    const int listed = w.cbxProfile1->count();
    TfrmUserDefined* dlg = SaveAs(w, "One");
    w.UpdateSaveAsProfile(false, 0, dlg->ResultStr, "One", "One");
    dlg = SaveAs(w, "Two");
    w.UpdateSaveAsProfile(true, 1, dlg->ResultStr, "Two", "Two");

    // Renaming to an existing title (its own included) changes nothing.
    auto rename = [&](int index, const QString& title) {
        auto* r = new TfrmUserDefined(w.Catalogue(), &w);
        r->setProperty("Tag", 1);
        r->Str = w.Catalogue().sgProfile.At(listed, index);
        r->edTitle->setText(ProfileName(r->Str));
        r->Prepare();
        r->edTitle->setText(title);
        r->btnOkClick();
        return r;
    };
    dlg = rename(0, "One");
    EXPECT_FALSE(dlg->Modified);
    EXPECT_EQ(dlg->windowTitle(), "Modify Profile");
    EXPECT_EQ(messages.last(), "Save Profile|The profile \" One \" is Existing.");
    // Keys match without regard to case, and a title must survive as a key: such renames are
    // refused and lose nothing.
    const struct {
        QString title;
        QString message;
    } refused[] = {
        {"one", "Save Profile|The profile \" one \" is Existing."},
        {"TWO", "Save Profile|The profile \" TWO \" is Existing."},
        {"", ""},
        {"a=b", "Save Profile|A profile title cannot hold \"=\", \"||\", \"[\" or \"]\", begin with \";\" or \"#\", "
                "or begin or end with a space."},
        {"[x]", "Save Profile|A profile title cannot hold \"=\", \"||\", \"[\" or \"]\", begin with \";\" or \"#\", "
                "or begin or end with a space."},
    };
    // messages is cleared on each pass, so value(0) gives "" when no box was shown, as for the
    // empty title, which is refused without a message.
    for (const auto& c : refused) {
        messages.clear();
        dlg = rename(0, c.title);
        EXPECT_FALSE(dlg->Modified) << c.title.toStdString();
        EXPECT_EQ(messages.value(0), c.message);
        EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "One", "Two"})) << c.title.toStdString();
    }
    dlg = rename(0, "Uno");
    ASSERT_TRUE(dlg->Modified);
    // The test writes the accepted string into the grid itself before UpdateModifyProfile
    // refreshes the list text.
    w.Catalogue().sgProfile.Set(listed, 0, dlg->ResultStr);
    w.UpdateModifyProfile(0, "Uno", "Uno");
    EXPECT_EQ(w.cbxProfile2->itemText(0), "Uno");
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "Two", "Uno"})); // a renamed key goes last

    // Deleting row 0 leaves "Two" as the only entry; the category stays while it still holds a
    // profile.
    ASSERT_TRUE(w.DeleteUserProfile(0));
    EXPECT_EQ(w.cbxProfile2->count(), 1);
    EXPECT_EQ(w.cbxProfile2->itemText(0), "Two");
    EXPECT_EQ(w.cbxProfile1->Title(listed), "2");
    // Removing the last profile takes the category row away, and the selection moves to the entry
    // before it.
    ASSERT_TRUE(w.DeleteUserProfile(0));
    // The category leaves both lists; the section and its ii key stay in the file.
    EXPECT_EQ(w.cbxProfile1->count(), listed);
    EXPECT_EQ(w.cbxProfile1->currentIndex(), listed - 1);
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii"}));
}
