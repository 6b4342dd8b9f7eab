// The profile settings editor opened from the main window: what it shows for a task, its three
// results, the value checks, and the user's own profiles saved, renamed and deleted through it.
#include "profiles/SettingsFrm.h"
#include "app/MainFrm.h"
#include "app/MessageCapture.h"
#include "app/SandboxEnv.h"
#include "common/IniFile.h"
#include "profiles/ProfileStr.h"
#include "profiles/UserDefined.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/PictureComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace clivora;

namespace {

// The catalogue cannot be written while this lives: its folder is read-only, and since the
// tests may run as root, who writes anyway, files cannot grow either.
struct CatalogueLocked {
    explicit CatalogueLocked(const QString& folder) : folder_(folder) {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~CatalogueLocked() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString folder_;
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

struct SettingsFixture : ::testing::Test, MessageCapture {
    SettingsFixture() : MessageCapture(true, QMessageBox::Yes) {}
    QTemporaryDir sandbox;
    TStartupEnv env;
    std::unique_ptr<TfrmMain> w;
    // What the user does in the editor, and in the title window it opens.
    std::function<void(TfrmSettings&)> drive;
    std::function<void(TfrmUserDefined&)> title;
    int opened = 0;

    void SetUp() override {
        env = SandboxEnv(sandbox);
        ASSERT_TRUE(QFile::exists(Catalogue()));
        QFile::setPermissions(Catalogue(), QFile::ReadOwner | QFile::WriteOwner);
        w = std::make_unique<TfrmMain>(env);
        SetDialogHook([this](QDialog& d) {
            if (auto* s = qobject_cast<TfrmSettings*>(&d)) {
                ++opened;
                if (drive) drive(*s);
                return s->result();
            }
            if (auto* u = qobject_cast<TfrmUserDefined*>(&d)) {
                if (title) title(*u);
                return u->result();
            }
            return 0;
        });
    }
    QString Catalogue() const { return env.ProgramFolder + "/QZVCP.qzv"; }
    QByteArray CatalogueBytes() const {
        QFile f(Catalogue());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QStringList UserKeysOnDisk() const {
        TIniFile ini;
        ini.Load(Catalogue());
        return ini.Keys(TProfileCatalogue::UserDefinedName());
    }
    // A file task with the profile (c, p) of the table, as adding a probed source leaves it.
    TTaskNode* AddTask(const QString& name, int c = 0, int p = 0) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.Caption = name;
        t.FileExt = ".mp4";
        t.OutputFileName = w->State().OutPath + name + ".mp4";
        t.InputLength = t.Length = 60e6;
        TTaskNode* n = w->Model()->AddNode(t, nullptr);
        auto S = std::make_unique<TOutFileSet>();
        S->FileName = t.InputFileName;
        S->OutputFileName = t.OutputFileName;
        S->ProfileStr = w->sgProfile().At(c, p);
        S->cbxProfile1ItemIndex = c;
        S->cbxProfile2ItemIndex = p;
        S->IFP_VideoWidth = 720;
        S->IFP_VideoHeight = 576;
        S->IFP_VideoFrameRate = 25;
        S->IFP_InputChannels = 2;
        S->IFP_AudioSampleRate = 48000;
        n->Rec.OutFileSet = std::move(S);
        return n;
    }
    void Focus(TTaskNode* n) {
        w->Tree()->selectionModel()->setCurrentIndex(
            w->Model()->IndexFromNode(n), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static void Choose(QComboBox* cb, const QString& text) {
        const int i = cb->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        cb->setCurrentIndex(i);
    }
    // Save as through the editor's menu, with the title typed into the title window.
    void SaveAs(TfrmSettings& f, const QString& t) {
        title = [t](TfrmUserDefined& u) {
            u.edTitle->setText(t);
            u.btnOkClick();
        };
        f.pupmenuSaveas->trigger();
    }
    void Rename(TfrmSettings& f, const QString& t) {
        title = [t](TfrmUserDefined& u) {
            u.edTitle->setText(t);
            u.btnOkClick();
        };
        f.pupmenuModify->trigger();
    }
};

} // namespace

TEST_F(SettingsFixture, OpensOnTheTasksOwnValuesAndOkChangesTableAndTaskButNotTheCatalogue) {
    TTaskNode* a = AddTask("a", 0, 1); // "MP4 - H.264/AAC 854x480": 854*480 at 1200 kbit/s
    TTaskNode* b = AddTask("b", 0, 1);
    QString edited = a->Rec.OutFileSet->ProfileStr;
    edited.replace("854*480&x264&Original&1200&", "854*480&x264&Original&777&");
    a->Rec.OutFileSet->ProfileStr = edited;
    Focus(a);
    ASSERT_TRUE(w->btnSettings->isEnabled());
    ASSERT_EQ(w->cbxProfile2->currentIndex(), 1);
    const QByteArray catalogue = CatalogueBytes();
    const QString sizeBefore = a->Rec.OutputSize;

    drive = [&](TfrmSettings& f) {
        EXPECT_EQ(f.windowTitle(), "Profile Settings");
        EXPECT_EQ(f.btnApplyToAll->text(), "Apply to All");
        EXPECT_FALSE(f.EmptyOpenMode);
        EXPECT_TRUE(f.btnApplyToAll->isEnabled());
        EXPECT_EQ(f.cbxProfile1->currentIndex(), 0);
        EXPECT_EQ(f.cbxProfile2->currentIndex(), 1);
        // The task's own value, offered first because the profile's list lacks it.
        EXPECT_EQ(f.cmbVBitRate->currentText(), "777");
        EXPECT_EQ(f.cmbResolution->currentText(), "854*480");
        EXPECT_EQ(f.cmbVEncoder->currentText(), "X264");
        EXPECT_EQ(f.cmbChannel->currentText(), "2 - Stereo");
        // A shipped profile offers its lists only, and cannot be renamed or deleted.
        for (QComboBox* cb : {f.cmbResolution, f.cmbFrameRate, f.cmbVBitRate, f.cmbABitRate})
            EXPECT_FALSE(cb->isEditable()) << cb->objectName().toStdString();
        EXPECT_FALSE(f.pupmenuDelete->isEnabled());
        EXPECT_FALSE(f.pupmenuModify->isEnabled());
        // Picking the same profile with the mouse shows the table's values.
        f.SelectProfile(1, true);
        EXPECT_EQ(f.cmbVBitRate->currentText(), "1200");
        Choose(f.cmbResolution, "Original");
        Choose(f.cmbVBitRate, "2000");
        f.btnOK->click();
    };
    w->btnSettings->click();
    ASSERT_EQ(opened, 1);

    const QString str = a->Rec.OutFileSet->ProfileStr;
    const TOutputProfileOptions p = ParseProfileStr(str);
    EXPECT_EQ(p.V_BitRate, 2000);
    EXPECT_TRUE(p.V_Resolution.isEmpty());
    // "Original" choices are stored as empty fields.
    EXPECT_TRUE(str.contains("MP4@&x264&&2000&")) << str.toStdString();
    EXPECT_EQ(w->sgProfile().At(0, 1), str);
    EXPECT_NE(a->Rec.OutputSize, sizeBefore);
    EXPECT_EQ(a->Rec.OutFileSet->cbxProfile2ItemIndex, 1);
    EXPECT_EQ(ParseProfileStr(b->Rec.OutFileSet->ProfileStr).V_BitRate, 1200); // b was not selected
    EXPECT_EQ(CatalogueBytes(), catalogue);

    // Save as default on the same profile writes the catalogue, and the window stays open.
    bool stayedOpen = false;
    drive = [&](TfrmSettings& f) {
        EXPECT_EQ(f.cmbVBitRate->currentText(), "2000");
        Choose(f.cmbABitRate, "192");
        f.btnDefault->click();
        stayedOpen = f.result() == 0 && !f.OkPressed();
    };
    w->btnSettings->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(ParseProfileStr(a->Rec.OutFileSet->ProfileStr).A_BitRate, 192);
    TProfileCatalogue again;
    ASSERT_TRUE(again.Load(Catalogue()));
    EXPECT_EQ(again.sgProfile.At(0, 1), a->Rec.OutFileSet->ProfileStr);
}

TEST_F(SettingsFixture, WithoutATaskTheTablesValuesAndNoApplyToAll) {
    AddTask("a");
    w->Tree()->selectionModel()->clear();
    ASSERT_FALSE(w->btnEdit->isEnabled());
    w->SelectCategory(1);
    w->SelectProfile(1);
    drive = [&](TfrmSettings& f) {
        EXPECT_TRUE(f.EmptyOpenMode);
        EXPECT_EQ(f.FOutFileSet, nullptr);
        EXPECT_FALSE(f.btnApplyToAll->isEnabled());
        EXPECT_EQ(f.cbxProfile2->currentText(), "HD MP4 - H.264 1080p");
        EXPECT_EQ(f.cmbResolution->currentText(), "1920*1080");
        // An audio profile has nothing for the video group.
        f.SelectCategory(4, true);
        EXPECT_FALSE(f.gbVideo->isEnabled());
        EXPECT_EQ(f.cmbVBitRate->count(), 0);
        EXPECT_TRUE(f.gbAudio->isEnabled());
        f.btnCancel->click();
    };
    w->btnSettings->click();
    ASSERT_EQ(opened, 1);
    // Cancel leaves the main window's choice as it was.
    EXPECT_EQ(w->cbxProfile1->currentIndex(), 1);
    EXPECT_EQ(w->cbxProfile2->currentIndex(), 1);

    // No editor while a batch runs.
    w->State().Converting = true;
    w->RefreshListState();
    EXPECT_FALSE(w->btnSettings->isEnabled());
    w->btnSettingsClick();
    EXPECT_EQ(opened, 1);
    w->State().Converting = false;
    w->RefreshListState();
    EXPECT_TRUE(w->btnSettings->isEnabled());
}

TEST_F(SettingsFixture, ApplyToAllGivesEveryTaskTheProfileAndLeavesTheListsAlone) {
    TTaskNode* a = AddTask("a");
    TTaskNode* b = AddTask("b", 1, 0);
    TMyRec m;
    m.ImageIndex = nkFile;
    m.Merged = true; // a merge member follows its merge task, not the profile
    TTaskNode* member = w->Model()->AddNode(m, nullptr);
    member->Rec.OutFileSet = std::make_unique<TOutFileSet>();
    member->Rec.OutFileSet->ProfileStr = "untouched";
    Focus(a);
    bool stayedOpen = false;
    drive = [&](TfrmSettings& f) {
        f.SelectProfile(5, true); // "AVI - Xvid/MP3"
        f.btnApplyToAll->click();
        stayedOpen = f.result() == 0;
        f.btnCancel->click();
    };
    w->btnSettings->click();
    EXPECT_TRUE(stayedOpen);
    const QString avi = w->sgProfile().At(0, 5);
    EXPECT_EQ(ProfileName(avi), "AVI - Xvid/MP3");
    for (TTaskNode* n : {a, b}) {
        EXPECT_EQ(n->Rec.OutFileSet->ProfileStr, avi);
        EXPECT_EQ(n->Rec.OutFileSet->cbxProfile1ItemIndex, 0);
        EXPECT_EQ(n->Rec.OutFileSet->cbxProfile2ItemIndex, 5);
        EXPECT_EQ(n->Rec.FileExt, ".avi");
        EXPECT_TRUE(n->Rec.OutputFileName.endsWith(".avi"));
        EXPECT_EQ(n->Rec.OutFileSet->OutputFileName, n->Rec.OutputFileName);
    }
    EXPECT_EQ(member->Rec.OutFileSet->ProfileStr, "untouched");
    // The lists were left at the task's profile; choices taken as offered add nothing to the lists.
    EXPECT_EQ(w->cbxProfile2->currentIndex(), 0);
    TProfileCatalogue shipped;
    ASSERT_TRUE(shipped.Load(Catalogue()));
    EXPECT_EQ(shipped.sgProfile.At(0, 5).section(u'+', 1), avi.section(u'+', 1));
}

TEST_F(SettingsFixture, UserProfileSavedTypedIntoRenamedAndDeleted) {
    const int listed = w->cbxProfile1->count();
    w->SelectCategory(1);
    w->SelectProfile(0);
    drive = [&](TfrmSettings& f) {
        SaveAs(f, "My HD");
        // The new category, in both windows, holding the new profile.
        EXPECT_EQ(f.cbxProfile1->count(), listed + 1);
        EXPECT_EQ(f.cbxProfile1->currentText(), "User defined");
        EXPECT_EQ(f.cbxProfile2->currentText(), "My HD");
        EXPECT_EQ(f.CurUserDifinedCaption, "My HD");
        EXPECT_TRUE(f.pupmenuDelete->isEnabled());
        EXPECT_TRUE(f.pupmenuModify->isEnabled());
        for (QComboBox* cb : {f.cmbResolution, f.cmbFrameRate, f.cmbVBitRate, f.cmbABitRate})
            EXPECT_TRUE(cb->isEditable()) << cb->objectName().toStdString();
        EXPECT_FALSE(f.cmbVEncoder->isEditable());
        EXPECT_EQ(w->cbxProfile1->count(), listed + 1);
        EXPECT_EQ(w->cbxProfile2->currentText(), "My HD");
        // A typed frame rate, kept by OK in the catalogue.
        f.cmbFrameRate->setEditText("12.5");
        f.btnOK->click();
    };
    w->btnSettings->click();
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "My HD"}));
    EXPECT_EQ(w->cbxProfile1->currentIndex(), listed);
    TProfileCatalogue disk;
    ASSERT_TRUE(disk.Load(Catalogue()));
    EXPECT_EQ(ParseProfileStr(disk.sgProfile.At(listed, 0)).V_FrameRate, "12.5");

    drive = [&](TfrmSettings& f) {
        EXPECT_EQ(f.cbxProfile2->currentText(), "My HD");
        EXPECT_EQ(f.cmbFrameRate->currentText(), "12.5");
        EXPECT_GE(f.cmbFrameRate->findText("12.5"), 0); // now one of the profile's rates

        Rename(f, "Film");
        EXPECT_EQ(f.cbxProfile2->currentText(), "Film");
        EXPECT_EQ(f.CurUserDifinedCaption, "Film");
        EXPECT_EQ(w->cbxProfile2->currentText(), "Film");
        EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "Film"}));

        // A second one, then deleting: No keeps it, Yes removes it from both windows.
        SaveAs(f, "Small");
        EXPECT_EQ(f.cbxProfile2->count(), 2);
        EXPECT_EQ(w->cbxProfile1->Title(listed), "3");
        answer = QMessageBox::No;
        f.pupmenuDelete->trigger();
        EXPECT_EQ(messages.last(), "Delete Profile|Are you sure to delete this profile ?");
        EXPECT_EQ(f.cbxProfile2->count(), 2);
        answer = QMessageBox::Yes;
        f.pupmenuDelete->trigger();
        EXPECT_EQ(f.cbxProfile2->count(), 1);
        EXPECT_EQ(f.cbxProfile2->currentText(), "Film");
        EXPECT_EQ(w->cbxProfile2->count(), 1);
        f.pupmenuDelete->trigger();
        // The last one takes the category with it; the section stays in the file.
        EXPECT_EQ(f.cbxProfile1->count(), listed);
        EXPECT_EQ(w->cbxProfile1->count(), listed);
        EXPECT_EQ(f.cbxProfile1->currentIndex(), listed - 1);
        EXPECT_FALSE(f.pupmenuDelete->isEnabled());
        f.btnCancel->click();
    };
    w->btnSettings->click();
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii"}));
}

TEST_F(SettingsFixture, TypedValuesAreCheckedBeforeAnythingIsSaved) {
    TTaskNode* a = AddTask("a");
    Focus(a);
    drive = [&](TfrmSettings& f) { SaveAs(f, "Mine"); };
    w->btnSettings->click();
    // The task is now on the user profile, as the user would choose it.
    w->SelectProfile(0, true);
    const QString task = a->Rec.OutFileSet->ProfileStr;
    ASSERT_TRUE(task.startsWith("User defined||Mine||"));
    const QByteArray catalogue = CatalogueBytes();

    drive = [&](TfrmSettings& f) {
        // Typing into the frame size list keeps digits and "*" only.
        f.cmbResolution->setEditText("");
        QTest::keyClicks(f.cmbResolution, "64a0*4x8 0");
        EXPECT_EQ(f.cmbResolution->currentText(), "640*480");
        // Leaving it with a text that is no frame size is refused.
        messages.clear();
        f.cmbResolution->setEditText("640");
        EXPECT_FALSE(f.cmbResolutionExit());
        EXPECT_EQ(messages.value(0), "Error|Input format is wrong !");
        f.cmbResolution->setEditText("640*480");
        EXPECT_TRUE(f.cmbResolutionExit());
        // Moving on to another list checks it once, and the focus comes back.
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        f.cmbResolution->setFocus();
        f.cmbResolution->setEditText("*640");
        messages.clear();
        f.cmbFrameRate->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(messages, QStringList({"Error|Input format is wrong !"}));
        EXPECT_TRUE(f.cmbResolution->hasFocus());
        f.cmbResolution->setEditText("640*480");
        messages.clear();
        f.cmbFrameRate->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(messages.isEmpty());

        // An audio bit rate 0 is refused by OK and by Save as default.
        f.cmbABitRate->setEditText("0");
        messages.clear();
        f.btnOK->click();
        f.btnDefault->click();
        EXPECT_EQ(messages, QStringList({"Error|Input format is wrong !", "Error|Input format is wrong !"}));
        EXPECT_FALSE(f.OkPressed());

        // A frame size that passes the typing rules but that no encoder takes: named, refused.
        f.cmbABitRate->setEditText("128");
        f.cmbResolution->setEditText("0*480");
        messages.clear();
        f.btnOK->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("0x480")) << messages[0].toStdString();
        EXPECT_FALSE(f.OkPressed());
        f.btnCancel->click();
    };
    w->btnSettings->click();
    EXPECT_EQ(a->Rec.OutFileSet->ProfileStr, task);
    EXPECT_EQ(w->sgProfile().At(w->cbxProfile1->count() - 1, 0), task);
    EXPECT_EQ(CatalogueBytes(), catalogue);
}

TEST_F(SettingsFixture, ACatalogueThatCannotBeWrittenGivesAMessageAndLosesNothing) {
    TTaskNode* a = AddTask("a");
    Focus(a);
    const int listed = w->cbxProfile1->count();
    drive = [&](TfrmSettings& f) { SaveAs(f, "Kept"); };
    w->btnSettings->click();
    ASSERT_EQ(w->cbxProfile1->count(), listed + 1);
    const QByteArray catalogue = CatalogueBytes();

    {
        CatalogueLocked locked(env.ProgramFolder);
        drive = [&](TfrmSettings& f) {
            // Save as: refused with the file's name, no new profile anywhere.
            messages.clear();
            SaveAs(f, "Lost");
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(Catalogue())) << messages[0].toStdString();
            EXPECT_EQ(f.cbxProfile2->count(), 1);
            EXPECT_EQ(w->cbxProfile2->count(), 1);
            // Delete: the profile stays in both windows and in the table.
            f.SelectProfile(0, true);
            messages.clear();
            f.pupmenuDelete->trigger();
            ASSERT_EQ(messages.size(), 2); // the question, then why it failed
            EXPECT_TRUE(messages[1].contains(Catalogue())) << messages[1].toStdString();
            EXPECT_EQ(f.cbxProfile2->currentText(), "Kept");
            EXPECT_EQ(w->cbxProfile1->count(), listed + 1);
            EXPECT_EQ(ProfileName(w->sgProfile().At(listed, 0)), "Kept");
            // Save as default on a shipped profile: the edit holds for the task and the table.
            f.SelectCategory(0, true);
            Choose(f.cmbVBitRate, "3000");
            messages.clear();
            f.btnDefault->click();
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(Catalogue()));
            EXPECT_EQ(ParseProfileStr(w->sgProfile().At(0, 0)).V_BitRate, 3000);
            EXPECT_EQ(ParseProfileStr(a->Rec.OutFileSet->ProfileStr).V_BitRate, 3000);
            f.btnCancel->click();
        };
        w->btnSettings->click();
    }
    EXPECT_EQ(CatalogueBytes(), catalogue);
    EXPECT_EQ(UserKeysOnDisk(), QStringList({"ii", "Kept"}));
}
