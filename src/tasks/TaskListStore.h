#pragma once
// The task list kept on disk so that a run that did not end normally (killed, crashed, power
// lost) can be brought back at the next start, and the marker that tells such a run apart.
// Snapshot() and Restore() run on the user-interface thread with the tree; Save() hands the
// snapshot to one worker thread that writes it atomically. The store owns its worker; the tree
// stays the caller's.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <mutex>
#include <optional>

namespace clivora {

class TTaskTree;
struct TMainState;

class TTaskListStore {
public:
    // The format this build writes; files of a newer one are not read.
    static constexpr int kVersion = 1;
    static constexpr char kListName[] = "TaskList.json";
    static constexpr char kMarkerName[] = "session.running";

    explicit TTaskListStore(const QString& folder);
    ~TTaskListStore(); // waits for the write in hand
    TTaskListStore(const TTaskListStore&) = delete;
    TTaskListStore& operator=(const TTaskListStore&) = delete;

    QString ListFile() const { return list_; }
    QString MarkerFile() const { return marker_; }

    // --- The list ---
    // Every node with its record, settings, clips and merge members, and the merge counter.
    static QJsonObject Snapshot(const TTaskTree& tree, const TMainState& state);
    // Writes the snapshot on the worker. While one is being written only the newest waiting
    // snapshot is kept: older ones are dropped, never queued.
    void Save(QJsonObject snapshot);
    // Waits until nothing is being or waiting to be written.
    void WaitForWrites();
    // False (and why in LastError) when the most recent write failed; the file before it stays.
    bool LastWriteOk() const;
    QString LastError() const;
    // Waits for writes, then deletes the list.
    void Discard();

    enum class TLoad { Missing, Ok, Garbled, TooNew };
    struct TLoaded {
        TLoad Status = TLoad::Missing;
        QJsonObject List;
        QString SetAside; // where an unreadable file was moved for inspection
    };
    // Reads the list. A file that cannot be read as a list, or one of a newer format, is logged,
    // renamed beside itself (never deleted) and reported as such.
    TLoaded Load();

    struct TRestored {
        int Nodes = 0;
        // Outputs of tasks that had started but not finished: their part files may be left.
        QStringList Interrupted;
        QStringList Sources; // every input of the list, never to be deleted
    };
    // Appends the saved nodes to tree. Finished tasks come back done, with their times; those a
    // batch had taken but not finished come back ready, as new ones wait; the rest as saved.
    // Parses defensively: unknown kinds and malformed entries are passed over.
    static TRestored Restore(const QJsonObject& list, TTaskTree& tree, TMainState& state);

    // Deletes the part files the crashed run pid left for the given outputs: only names the
    // engine gives an unfinished output (".NAME.PID[-n]" + part suffix) beside each output,
    // regular files, never a source, and only while no process pid lives (any pid <= 0 means
    // any dead writer). Returns the deleted paths.
    static QStringList RemovePartFiles(const QStringList& outputs, qint64 pid, const QStringList& sources);

    // --- The running-session marker ---
    // The process id the marker names: 0 for a marker without one, -1 when there is none.
    qint64 MarkerPid() const;
    bool WriteMarker(qint64 pid);
    void RemoveMarker();

private:
    void WriteLoop();

    QString folder_, list_, marker_;
    QThreadPool worker_;
    mutable std::mutex mutex_;
    std::optional<QJsonObject> waiting_;
    bool running_ = false;
    bool lastOk_ = true;
    QString lastError_;
};

} // namespace clivora
