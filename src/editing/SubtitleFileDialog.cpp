/*
 * Lets the user pick a subtitle file in Qt's own file dialog, and checks a chosen path before it
 * is used. ChooseSubtitleFile returns an empty string when the dialog is cancelled.
 * SubtitleFileProblem returns a one-line message naming the file, or an empty string when the file
 * passes. It checks, in order, that the file can be opened, its size limit, that the first 64 KiB
 * are not empty, and then that they do not look binary.
 */
#include "editing/SubtitleFileDialog.h"

#include "engine/BoundedFile.h"
#include "i18n/Language.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace clivora {
namespace {

// "Name (*.a *.A)": names are case-sensitive here; the dialog matches them without case, and
// each pattern goes in both cases as well.
QString Filter(const char* name, std::initializer_list<const char*> exts) {
    QStringList patterns;
    for (const char* e : exts)
        patterns << QStringLiteral("*.") + QString::fromLatin1(e)
                 << QStringLiteral("*.") + QString::fromLatin1(e).toUpper();
    return QString::fromLatin1(name) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

QString ChooseSubtitleFile(QWidget* parent, const QString& initialFolder) {
    QFileDialog dlg(parent, Tr(LK::OutputSettings_OpenSubtitleFile), initialFolder);
    dlg.setObjectName(QStringLiteral("OpenSubtitleDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Masking out CaseSensitive makes the dialog match names without regard to case.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive); // "clip.Srt" is a subtitle as well
    dlg.setNameFilters({Filter("All supported Subtitle File", {"srt", "ssa", "ass", "sub"}),
                        Filter("srt Subtitle File", {"srt"}), Filter("ssa Subtitle File", {"ssa"}),
                        Filter("ass Subtitle File", {"ass"}), Filter("Sub Subtitle File", {"sub"}),
                        QStringLiteral("All Files (*)")});
    // A rejected or closed dialog gives an empty string.
    if (ExecDialog(dlg) != QDialog::Accepted) return {};
    const QStringList files = dlg.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString SubtitleFileProblem(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Opened without waiting: a pipe chosen by mistake would hold the window.
    engine::TRegularFile f(QFile::encodeName(path).toStdString());
    if (!f.Check().Ok())
        return QStringLiteral("%1: the subtitle file cannot be read (%2).")
            .arg(name, QString::fromStdString(f.Check().Reason));
    // The size is checked before anything is read.
    if (f.Size() > engine::MaxBytesOf(engine::TFileKind::Subtitle))
        return QStringLiteral("%1: the subtitle file is too large (%2 at most).")
            .arg(name, QString::fromStdString(engine::SizeText(engine::MaxBytesOf(engine::TFileKind::Subtitle))));
    QByteArray head(64 * 1024, '\0');
    qsizetype have = 0;
    // Reading goes on after short reads and stops at 64 KiB or when Read returns 0 or less.
    for (long n; have < head.size() && (n = f.Read(head.data() + have, static_cast<size_t>(head.size() - have))) > 0;)
        have += n;
    // Truncating keeps the unfilled zero bytes of a short file from counting as content.
    head.truncate(have);
    if (head.isEmpty()) return QStringLiteral("%1: the subtitle file is empty.").arg(name);
    // UTF-16 text holds zero bytes; a VobSub .sub is pictures and goes with its .idx.
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    const QFileInfo info(path);
    // A .sub counts as VobSub only when a sibling .idx or .IDX exists; other mixes of case are not
    // looked for.
    const bool vobSub =
        info.suffix().compare(QStringLiteral("sub"), Qt::CaseInsensitive) == 0 &&
        (QFileInfo::exists(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".idx")) ||
         QFileInfo::exists(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".IDX")));
    // A zero byte in a file that is neither UTF-16 nor VobSub marks it as not a subtitle.
    if (!utf16 && !vobSub && head.contains('\0'))
        return QStringLiteral("%1: this is not a subtitle file.").arg(name);
    return {};
}

} // namespace clivora
