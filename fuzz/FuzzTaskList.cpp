// The recovery task list on arbitrary bytes, as the next start finds it: the file is loaded (a
// garbled one is set aside, never read further), every node it yields is restored into a tree,
// and the tree saved again must restore to the same list: a restore that loses or changes a
// task's settings would bring back a different batch after every crash.
#include "common/MainState.h"
#include "tasks/TaskListStore.h"
#include "tasks/TaskTree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace clivora;

namespace {

// The store reads from a folder. In memory where there is a tmpfs: a file rewritten on a disk
// is flushed at every close, which would make this target far slower.
QString TempFolder() {
    static const QString folder = [] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/clivora-fuzz-tasks-XXXXXX";
            if (mkdtemp(pattern.data())) {
                // A plain array, still there when the exit handler runs after the statics are gone.
                static char made[64];
                std::snprintf(made, sizeof made, "%s", pattern.c_str());
                std::atexit([] { QDir(QString::fromLocal8Bit(made)).removeRecursively(); });
                return QString::fromStdString(pattern);
            }
        }
        std::abort();
    }();
    return folder;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QByteArray Saved(const TTaskTree& tree, const TMainState& state) {
    return QJsonDocument(TTaskListStore::Snapshot(tree, state)).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (qInstallMessageHandler(Quiet), true);
    (void)quiet;
    const QString folder = TempFolder();
    // Files a garbled list was set aside as: gone before the next input.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + u'/' + name);
    TTaskListStore store(folder);
    {
        QFile f(store.ListFile());
        const auto n = static_cast<qint64>(size);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), n) != n)
            std::abort();
    }
    const TTaskListStore::TLoaded loaded = store.Load();
    if (loaded.Status != TTaskListStore::TLoad::Ok)
        return 0;

    TMainState state;
    TTaskTree tree{state};
    const TTaskListStore::TRestored restored = TTaskListStore::Restore(loaded.List, tree, state);
    (void)restored;
    const QByteArray first = Saved(tree, state);

    TMainState againState;
    TTaskTree again{againState};
    TTaskListStore::Restore(QJsonDocument::fromJson(first).object(), again, againState);
    const QByteArray second = Saved(again, againState);
    if (first != second) {
        std::fprintf(stderr, "A restored task list does not restore again as it was saved\nfirst:  %s\nsecond: %s\n",
                     first.left(2000).constData(), second.left(2000).constData());
        std::abort();
    }
    return 0;
}
