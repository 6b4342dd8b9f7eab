// Adding sources to the task list: the file and folder dialogs, drops, and the adding loop.
#include "app/EmptyListPanel.h"
#include "app/MainFrm.h"
#include "i18n/Language.h"
#include "prefs/MainSet.h"
#include "prefs/Preferences.h"
#include "scripts/FindSubtitle.h"
#include "tasks/AddSource.h"
#include "tasks/ShowAddFile.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

namespace clivora {
namespace {

// Upper-case glob patterns separated by semicolons; Filter splits them and adds lower-case copies,
// and AddFilesClick joins these with the audio patterns for the combined filter.
const char* const kVideoPatterns =
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.F4V;*.MKV;*.MOV;*.3GP;*.3G2;*.MP4;*.M4V;*.MPG;*.M1V;*.MPE;*.M2V;*.MPEG;"
    "*.DAT;*.OGM;*.VOB;*.RM;*.RAM;*.RMVB;*.TS;*.TP;*.NSV;*.SWF;*.DV;*.MTS;*.M2TS;*.QT;*.MOD;*.TOD;*.WEBM";
const char* const kAudioPatterns = "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;"
                                   "*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.AMR;*.AIFF";

// "Name (*.a *.A ...)": the patterns in both cases, since file names here are case-sensitive.
QString Filter(const QString& name, const QString& patterns) {
    QStringList list;
    // Empty pieces from doubled or trailing semicolons are skipped. For example, name "Video" with
    // "*.AVI;*.MKV" gives "Video (*.avi *.AVI *.mkv *.MKV)".
    for (const QString& p : patterns.split(u';', Qt::SkipEmptyParts))
        list << p.toLower() << p;
    return name + QStringLiteral(" (") + list.join(u' ') + u')';
}

// Local files and folders of a drop.
QStringList DroppedPaths(const QList<QUrl>& urls) {
    // URLs that are not local files are dropped here without a trace, so AddPaths never reports
    // them as failures.
    QStringList paths;
    for (const QUrl& u : urls)
        if (u.isLocalFile())
            paths << u.toLocalFile();
    return paths;
}

} // namespace

bool TfrmMain::CheckOutputFolder() {
    // When the folder fails the check, the error is shown and the preferences open on their
    // General page. The result is false even if the user fixes the folder there, so the calling
    // command stops and must be run again.
    if (IsUsableFolder(edOutPath->text()))
        return true;
    MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidDir));
    TfrmMainSet dlg(state_, prefs_, this);
    dlg.PageControl->setCurrentWidget(dlg.TabGeneral);
    ExecDialog(dlg);
    // The preferences dialog may have changed state_.OutPath, so the edit box is refilled from it.
    edOutPath->setText(state_.OutPath);
    return false;
}

void TfrmMain::AddFilesClick() {
    if (!CheckOutputFolder())
        return;
    QFileDialog dlg(this, Tr(LK::Main_AddDialogTitle), state_.LastOpenPath);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    const QString video = QString::fromLatin1(kVideoPatterns), audio = QString::fromLatin1(kAudioPatterns);
    const QStringList filters{Tr(LK::Main_AllFiles) + QStringLiteral(" (*)"),
                              Filter(Tr(LK::Main_VideoAudioFiles), video + u';' + audio),
                              Filter(Tr(LK::Main_VideoFiles), video), Filter(Tr(LK::Main_AudioFiles), audio)};
    dlg.setNameFilters(filters);
    // The filter index is stored 1-based: a stored 0 is clamped to 1 and selects "All files", and
    // a stored 7 is clamped to 4 and selects the audio filter.
    dlg.selectNameFilter(filters.value(std::clamp(state_.OpenDialogFilterIndex, 1, 4) - 1));
    dlg.setViewMode(state_.OpenDialogListViewStyle == 3 ? QFileDialog::Detail : QFileDialog::List);
    if (state_.OpenDialogWidth > 0 && state_.OpenDialogHeight > 0)
        dlg.resize(state_.OpenDialogWidth, state_.OpenDialogHeight);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    // The dialog's filter, size and view are kept whether or not files were chosen.
    state_.OpenDialogFilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (state_.OpenDialogFilterIndex < 1)
        state_.OpenDialogFilterIndex = 2;
    state_.OpenDialogWidth = dlg.width();
    state_.OpenDialogHeight = dlg.height();
    state_.OpenDialogListViewStyle = dlg.viewMode() == QFileDialog::Detail ? 3 : 2;
    prefs_.SaveOptionInt(QStringLiteral("OpenDialogFilterIndex"), state_.OpenDialogFilterIndex);
    prefs_.SaveOptionInt(QStringLiteral("OpenDialogWidth"), state_.OpenDialogWidth);
    prefs_.SaveOptionInt(QStringLiteral("OpenDialogHeight"), state_.OpenDialogHeight);
    prefs_.SaveOptionInt(QStringLiteral("OpenDialogListViewStyle"), state_.OpenDialogListViewStyle);
    // A cancelled dialog gives an empty list, so LastOpenPath is left unchanged.
    const QStringList files = accepted ? dlg.selectedFiles() : QStringList();
    if (files.isEmpty())
        return;
    state_.LastOpenPath = WithTrailingSlash(QFileInfo(files.first()).absolutePath());
    prefs_.SaveOptionStr(QStringLiteral("LastOpenPath"), state_.LastOpenPath);
    AddPaths(files, false);
}

void TfrmMain::AddFolderClick(bool recursive) {
    if (!CheckOutputFolder())
        return;
    const QString title = recursive ? Tr(LK::Main_SelectDirectoryDialogTitle1) : Tr(LK::Main_SelectDirectoryDialogTitle);
    const QString folder = ChooseFolder(this, title, state_.LastOpenDir);
    if (folder.isEmpty())
        return;
    state_.LastOpenDir = folder;
    prefs_.SaveOptionStr(QStringLiteral("LastOpenDir"), folder);
    // foldersToo is false because ListFolderFiles has already turned the folder into file paths.
    AddPaths(ListFolderFiles(folder, recursive), false);
}

void TfrmMain::DropFiles(const QList<QUrl>& urls, bool checkFolder) {
    // Drops do nothing while converting; dragEnterEvent also refuses them then, and dropEvent
    // relies on this check.
    if (state_.Converting)
        return;
    if (checkFolder && !CheckOutputFolder())
        return;
    AddPaths(DroppedPaths(urls), true);
}

void TfrmMain::OpenFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    DropFiles(urls, true);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (!state_.Converting && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    DropFiles(e->mimeData()->urls(), true);
}

QStringList TfrmMain::AddPaths(const QStringList& paths, bool foldersToo) {
    QStringList failed;
    if (paths.isEmpty())
        return failed;
    // Start stays off while adding; RefreshListState at the end decides it again.
    SetStartEnabled(false);
    LastAddNode = nullptr;
    // The progress window lives on the stack until this method returns, including while it shows
    // the failure list.
    TfrmAddFile window(this);
    window.SetTotal(static_cast<int>(paths.size()));
    window.show();
    // The main window is disabled because processEvents in the loop would otherwise let the user
    // act on it between files.
    setEnabled(false);
    // Whatever happens below, the main window comes back.
    struct TEnableAgain {
        TfrmMain* w;
        ~TEnableAgain() { w->setEnabled(true); }
    } guard{this};

    TAddContext ctx;
    // The profile is read once, so every file of this call gets the same profile, even if the
    // boxes change while events are processed.
    ctx.ProfileStr = SelectedProfileStr();
    ctx.Profile1 = cbxProfile1->currentIndex();
    ctx.Profile2 = cbxProfile2->currentIndex();
    ctx.Build = BuildContextFor(state_);
    ctx.AutoLoadSubtitle = state_.AutoLoadSubtitle;
    ctx.FindSubtitle = FindSubtitleFile;

    int total = static_cast<int>(paths.size());
    auto addOne = [&](const QString& file) {
        window.Step(file);
        QCoreApplication::processEvents(); // the window stays alive between files
        const TAddOutcome o = AddSourceFile(file, *model_, XNVCL, probeDecoder_, ctx);
        // Added remembers the node, and OpenFailed collects the path for the list at the end. Any
        // other outcome is shown at once, over the progress window, and is not returned.
        if (o.Result == TAddOutcome::Added)
            LastAddNode = o.Node;
        else if (o.Result == TAddOutcome::OpenFailed)
            failed << file;
        else
            MsgBox(&window, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), o.Message);
    };
    for (const QString& path : paths) {
        const QFileInfo fi(path);
        if (fi.isFile()) {
            addOne(fi.absoluteFilePath());
        } else if (foldersToo && fi.isDir()) {
            const QStringList inside = ListFolderFiles(fi.absoluteFilePath(), false);
            total += static_cast<int>(inside.size());
            window.SetTotal(total);
            for (const QString& f : inside) {
                addOne(f);
                window.Advance();
            }
        } else {
            failed << path; // gone since it was chosen or dropped
        }
        window.Advance();
        // Scrolling to the bottom after each path keeps the newest rows in view.
        vsttree->verticalScrollBar()->setValue(vsttree->verticalScrollBar()->maximum());
    }
    if (LastAddNode) {
        const QModelIndex index = model_->IndexFromNode(LastAddNode);
        // The last added row becomes the current row and the only one selected.
        vsttree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        vsttree->scrollTo(index);
    }
    RefreshListState();
    if (!failed.isEmpty()) {
        // The main window is enabled before the failure dialog. The window is hidden first so that
        // ExecDialog can show it again as a modal dialog.
        setEnabled(true);
        window.ShowFailures(failed);
        window.hide();
        ExecDialog(window);
    }
    return failed;
}

} // namespace clivora
