#pragma once
// An edit window on a movie of the test's own, with the edit defaults of a fresh start (the
// ones before the test come back afterwards) and message boxes answered without a screen.
#include "app/MessageCapture.h"
#include "common/MainState.h"
#include "editing/EditDefaults.h"
#include "editing/OptionFrm.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "tasks/TaskTree.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace clivora::test {

struct EditWindowFixture : ::testing::Test, MessageCapture {
    QTemporaryDir dir;
    TMainState state;
    TTaskTree tree{state};
    TEditDefaults savedDefaults;
    std::unique_ptr<TfrmOption> w;
    TOutFileSet S;

    // Makes the window for a file task whose source is movie, width × height pixels.
    void MakeWindow(const QString& movie, int width, int height) {
        ResetLanguage();
        savedDefaults = EditDefaults();
        EditDefaults() = TEditDefaults{};
        const QString prefs = dir.filePath("Options.qzs");
        ASSERT_TRUE(EnsurePreferencesFile(prefs));
        w = std::make_unique<TfrmOption>(tree, prefs);
        w->EditFileIndex = nkFile;
        S.FileName = movie;
        S.IFP_VideoWidth = width;
        S.IFP_VideoHeight = height;
    }
    void TearDown() override {
        w.reset();
        EditDefaults() = savedDefaults;
    }
};

} // namespace clivora::test
