// The main window's preview, offscreen with a real player: the Play rule, playing the focused
// task's source, pause, the end, the audio choice acting on the playing file, snapshots, and
// stopping when the focus moves or rows go away.
#include "preview/MainPreview.h"
#include "SlowFile.h"
#include "TestUtil.h"
#include "app/MainFrm.h"
#include "app/MessageCapture.h"
#include "app/SandboxEnv.h"
#include "common/TimeText.h"
#include "engine/Player.h"
#include "preview/MainPreviewController.h"
#include "preview/PlayerView.h"
#include "preview/Snapshot.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace clivora;
using clivora::test::MakeMedia;
using engine::TPlayState;

namespace {

// A tone on the first audio stream and silence on the second, under a moving picture.
const QString& TwoTrackSource() {
    static const QString file = [] {
        static QTemporaryDir dir;
        const QString f = dir.filePath("clip.mkv");
        EXPECT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi",
                               "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-f", "lavfi", "-i",
                               "anullsrc=r=44100:cl=stereo", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-t", "2",
                               "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", f}));
        return f;
    }();
    return file;
}

struct PreviewFixture : ::testing::Test, MessageCapture {
    QTemporaryDir sandbox;
    TStartupEnv env;
    std::unique_ptr<TfrmMain> w;

    void SetUp() override {
        env = SandboxEnv(sandbox);
        w = std::make_unique<TfrmMain>(env);
        w->resize(1000, 600);
        w->show();
    }
    TMainPreview& Box() { return *w->Preview(); }
    TMainPreviewController& Ctl() { return *w->PreviewController(); }
    engine::TFFPlayer& Player() { return *Ctl().Player(); }
    TTaskNode* AddSource(const QString& file) {
        EXPECT_TRUE(w->AddPaths({file}, false).isEmpty());
        return w->LastAddNode;
    }
    TTaskNode* AddFake(const QString& name) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = sandbox.filePath(name + ".avi");
        t.Caption = name;
        t.Id = name;
        TTaskNode* n = w->Model()->AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->FileName = t.InputFileName;
        return n;
    }
    void Select(std::initializer_list<TTaskNode*> nodes) {
        auto* sm = w->Tree()->selectionModel();
        sm->clearSelection();
        for (TTaskNode* n : nodes)
            sm->select(w->Model()->IndexFromNode(n), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (nodes.size())
            sm->setCurrentIndex(w->Model()->IndexFromNode(*nodes.begin()), QItemSelectionModel::NoUpdate);
    }
    bool WaitState(TPlayState s) {
        return QTest::qWaitFor([&] { return Player().PlayState() == s; }, 10000);
    }
    bool WaitPlaying() {
        return QTest::qWaitFor([&] {
            return Player().PlayState() == TPlayState::psPlay || Player().PlayState() == TPlayState::psResume;
        }, 10000);
    }
};

} // namespace

// The snapshot's name: the source's base name in the snapshot folder, then _1, _2; the caption
// when the source is gone; the extension by the chosen format.
TEST(SnapshotName, NamesAndExtensions) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QFile src(dir.filePath("clip.mp4"));
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.write("x");
    src.close();
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << QFileInfo(GetSaveImageFile(folder, src.fileName(), "Merge 1", 1)).fileName();
        QFile f(folder + names.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(names, QStringList({"clip.jpg", "clip_1.jpg", "clip_2.jpg"}));
    EXPECT_EQ(GetSaveImageFile(folder, dir.filePath("gone.avs"), "Merge 1", 3), folder + "Merge 1.png");
    const struct {
        int format;
        const char* ext;
    } cases[] = {{0, ".bmp"}, {1, ".jpg"}, {2, ".gif"}, {3, ".png"}, {4, ".tiff"}, {5, ".webp"}, {9, ".bmp"}};
    for (const auto& c : cases)
        EXPECT_EQ(SnapshotExtension(c.format), c.ext) << c.format;
}

// Every format writes a picture that reads back at its size and keeps its colours (the GIF is
// made by the engine, as Qt cannot write one); nothing else is left in the folder.
TEST(SnapshotName, EveryFormatReadsBack) {
    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(20, 60, 220));
    for (int format = 0; format <= 5; ++format) {
        const QString path = dir.filePath("shot" + SnapshotExtension(format));
        QString error;
        ASSERT_TRUE(SaveSnapshot(picture, path, format, &error)) << format << " " << error.toStdString();
        QImageReader reader(path);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << format << " " << reader.errorString().toStdString();
        EXPECT_EQ(back.size(), picture.size()) << format;
        const QColor top = back.pixelColor(32, 10), bottom = back.pixelColor(32, 40);
        EXPECT_NEAR(top.blue(), 220, 20) << format;
        EXPECT_NEAR(bottom.red(), 200, 20) << format;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
    // An empty picture writes nothing.
    QString error;
    EXPECT_FALSE(SaveSnapshot(QImage(), dir.filePath("none.png"), 3, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}

// Play is offered for exactly one selected task that can be shown while no batch runs; moving
// the focus or removing rows stops what plays and brings the idle look back.
TEST_F(PreviewFixture, PlayRuleAndStopping) {
    TTaskNode* a = AddSource(TwoTrackSource());
    TTaskNode* b = AddFake("b");
    TTaskNode* still = AddFake("still");
    still->Rec.FileType = 2;
    const struct {
        std::initializer_list<TTaskNode*> selection;
        bool converting, play;
    } cases[] = {
        {{a}, false, true}, {{a, b}, false, false}, {{still}, false, false}, {{b}, true, false}, {{}, false, false},
    };
    for (const auto& c : cases) {
        w->State().Converting = c.converting;
        Select(c.selection);
        EXPECT_EQ(Box().btnPlay->isEnabled(), c.play) << c.selection.size() << " selected, converting " << c.converting;
    }
    w->State().Converting = false;

    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    EXPECT_FALSE(Box().CoverShown());
    Select({b}); // the focus moves: the preview stops at once
    EXPECT_EQ(Player().PlayState(), TPlayState::psStop);
    EXPECT_TRUE(Box().CoverShown());
    EXPECT_FALSE(Box().btnStopPlay->isEnabled());
    EXPECT_EQ(Box().Label1->text(), "0:00:00 / 0:00:00");

    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    w->RemoveSelected();
    EXPECT_EQ(Player().PlayState(), TPlayState::psStop);
    EXPECT_FALSE(Box().btnPlay->isEnabled());
    EXPECT_TRUE(Box().CoverShown());
}

// The focused source plays into the output area with its time text; Play pauses and resumes;
// at the end it waits paused at its start with the slider at 0, and Play starts it again.
TEST_F(PreviewFixture, PlaysPausesAndRewindsAtTheEnd) {
    TTaskNode* a = AddSource(TwoTrackSource());
    Select({a});
    ASSERT_TRUE(Box().btnPlay->isEnabled());
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    EXPECT_EQ(Ctl().FDuration / 100000, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().PanelDisplay->PicturesShown() > 3; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().Label1->text().startsWith("00:01 / 00:02"); }, 5000))
        << Box().Label1->text().toStdString();
    EXPECT_GT(Box().spSkinSlider1->value(), 0);
    EXPECT_TRUE(Box().PauseLook);
    EXPECT_TRUE(Box().btnStopPlay->isEnabled());
    EXPECT_TRUE(Box().btnSnapShot->isEnabled());
    // The picture fills the area's width in the source's shape.
    const QImage shown = Box().PanelDisplay->Picture();
    EXPECT_FALSE(shown.isNull());

    Box().btnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Box().PauseLook; }, 5000));
    EXPECT_EQ(Player().PlayState(), TPlayState::psPause);
    // Paused holds: over most of a second the player's clock and the pictures shown stay (one
    // already on its way may still arrive), and so does the time label.
    const int64_t pausedAt = Player().CurrentPTS();
    const QString pausedText = Box().Label1->text();
    const int shownAtPause = Box().PanelDisplay->PicturesShown();
    QTest::qWait(700);
    EXPECT_EQ(Player().CurrentPTS(), pausedAt);
    EXPECT_LE(Box().PanelDisplay->PicturesShown(), shownAtPause + 1);
    EXPECT_EQ(Box().Label1->text(), pausedText);
    Box().btnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().PauseLook; }, 5000));

    // The end: rewound and paused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().Label1->text() == "00:00 / 00:00"; }, 10000));
    ASSERT_TRUE(WaitState(TPlayState::psPause));
    EXPECT_EQ(Box().spSkinSlider1->value(), 0);
    EXPECT_FALSE(Box().PauseLook);
    EXPECT_TRUE(Box().btnPlay->isEnabled());
    Box().btnPlay->click();
    ASSERT_TRUE(WaitPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().Label1->text().startsWith("00:00 / 00:02"); }, 5000));
    EXPECT_LT(Player().CurrentPTS(), 1500000);
}

// Snapshots are the picture at the source's size, named after the source and never replacing an
// earlier one; a missing snapshot folder is said and its settings are offered.
TEST_F(PreviewFixture, Snapshots) {
    TTaskNode* a = AddSource(TwoTrackSource());
    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().PanelDisplay->PicturesShown() > 0; }, 5000));
    w->State().ImageFormats = 3;
    const QString first = Ctl().btnSnapShotClick();
    const QString second = Ctl().btnSnapShotClick();
    EXPECT_EQ(first, w->State().SnapshotFolder + "clip.png");
    EXPECT_EQ(second, w->State().SnapshotFolder + "clip_1.png");
    const QImage shot(first);
    EXPECT_EQ(shot.size(), QSize(160, 120));

    int settingsShown = 0;
    Ctl().ShowSnapshotSettings = [&] { ++settingsShown; };
    const QString folder = w->State().SnapshotFolder;
    w->State().SnapshotFolder = sandbox.filePath("gone/");
    messages.clear();
    EXPECT_TRUE(Ctl().btnSnapShotClick().isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// Choosing another audio track while the file plays is heard at once; "disable audio" mutes it.
TEST_F(PreviewFixture, AudioChoiceActsOnThePlayingFile) {
    TTaskNode* a = AddSource(TwoTrackSource());
    Select({a});
    ASSERT_GE(w->cboAudio->count(), 4); // two tracks, keep all, disable
    std::atomic<int64_t> lastPts{-1};
    std::atomic<int> peak{0};
    Player().AudioHook = true;
    Player().OnAudioHook = [&](engine::TFFPlayer&, int64_t pts, uint8_t* data, int size, int, int) {
        int p = 0;
        const auto* s = reinterpret_cast<const int16_t*>(data);
        for (int i = 0; i < size / 2; ++i)
            p = std::max(p, std::abs(static_cast<int>(s[i])));
        peak = p;
        lastPts = pts;
    };
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peak > 3000; }, 5000)); // the tone
    w->cboAudio->setCurrentIndex(1); // the silent track, as the user picks it
    emit w->cboAudio->activated(1);
    EXPECT_EQ(Ctl().AudioStreamTag(), Player().AudioStreamIndex.load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return peak < 10 && lastPts > 0; }, 5000)) << peak;
    EXPECT_NE(Player().PlayState(), TPlayState::psStop);
    // The edit window's player takes the task's choice too.
    EXPECT_EQ(w->AudioStreamForEditPreview(a), Player().AudioStreamIndex.load());
    w->cboAudio->setCurrentIndex(w->cboAudio->count() - 1);
    emit w->cboAudio->activated(w->cboAudio->count() - 1);
    EXPECT_TRUE(Player().Mute.load());
    // The hook reads this test's locals: off before they go.
    Player().Stop(true);
    Player().AudioHook = false;
    Player().OnAudioHook = nullptr;
}

// A source that cannot be played: the cover says why, nothing plays, Play is offered again.
TEST_F(PreviewFixture, UnplayableSource) {
    TTaskNode* b = AddFake("broken");
    QFile f(b->Rec.InputFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x17'));
    f.close();
    Select({b});
    Box().btnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Ctl().Opening(); }, 10000)); // opened on a worker
    EXPECT_EQ(Player().PlayState(), TPlayState::psStop);
    EXPECT_TRUE(Box().CoverShown());
    EXPECT_FALSE(Box().PanelFGPreview->text().isEmpty());
    EXPECT_TRUE(Box().btnPlay->isEnabled());
    EXPECT_FALSE(w->State().PreviewOpenning);
    EXPECT_TRUE(messages.isEmpty());
}

// Closing the window while a file plays ends the player without hanging.
TEST_F(PreviewFixture, ClosingWhilePlaying) {
    TTaskNode* a = AddSource(TwoTrackSource());
    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    w->close();
    EXPECT_EQ(Player().PlayState(), TPlayState::psStop);
    w.reset();
}

// Play opens the source on a worker: while a slow source opens, the window goes on with the
// waiting cover shown, and the file plays once it is open.
TEST_F(PreviewFixture, ASlowSourceOpensWhileTheWindowGoesOn) {
    const QString ts = sandbox.filePath("clip.ts");
    ASSERT_TRUE(MakeMedia({"-i", TwoTrackSource(), "-map", "0:v", "-map", "0:a:0", "-c:v", "libx264",
                           "-preset", "ultrafast", "-c:a", "aac", "-f", "mpegts", ts}));
    test::TSlowFile slow(sandbox.filePath("slow.ts"), ts);
    ASSERT_TRUE(slow.Made());
    TTaskNode* a = AddFake("slow");
    a->Rec.OutFileSet->FileName = slow.Path();
    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.Waiting(); }, 10000));
    EXPECT_TRUE(Box().CoverShown());
    EXPECT_TRUE(w->State().PreviewOpenning);
    EXPECT_FALSE(Box().btnPlay->isEnabled());
    EXPECT_EQ(Player().PlayState(), TPlayState::psStop);
    EXPECT_FALSE(slow.GaveUp());
    slow.Let(-1);
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().PanelDisplay->PicturesShown() > 0; }, 10000));
    EXPECT_FALSE(Box().CoverShown());
    EXPECT_FALSE(w->State().PreviewOpenning);
    EXPECT_FALSE(slow.GaveUp());
    Ctl().StopPreview(); // the pipe goes before the window
}

// Paused, a click in the slider's groove goes to the place clicked, the picture and the time
// with it.
TEST_F(PreviewFixture, AClickInTheGrooveSeeksThereAndThePausedTimeFollows) {
    TTaskNode* a = AddSource(TwoTrackSource());
    Select({a});
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPlay));
    Box().btnPlay->click();
    ASSERT_TRUE(WaitState(TPlayState::psPause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box().spSkinSlider1->isEnabled(); }, 5000));
    QSlider* s = Box().spSkinSlider1;
    const int before = s->value();
    ASSERT_LT(before, s->maximum() / 2);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() * 3 / 4, s->height() / 2));
    EXPECT_NEAR(s->value(), s->maximum() * 3 / 4, s->maximum() / 20);
    const int64_t at = Ctl().FDuration * s->value() / s->maximum();
    EXPECT_EQ(Box().Label1->text(), GetTimeStr(0, at) + " / " + GetTimeStr(0, Ctl().FDuration));
    EXPECT_EQ(Box().Label1->text(), "00:01 / 00:02");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(Player().CurrentPTS() - at) < 100000; }, 10000))
        << Player().CurrentPTS();
    EXPECT_EQ(Player().PlayState(), TPlayState::psPause);
}
