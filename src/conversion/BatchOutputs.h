#pragma once
// The output names of one batch. Every task writes its own file, and no task writes over a
// source of the list: a name held by an earlier task or by a source makes the builder take the
// next numbered name instead. Sources are compared as files (device and inode), so a link or a
// second name of a source counts as the source. UI thread only.
#include <QHash>
#include <QSet>
#include <QString>
#include <utility>

namespace clivora {

class TBatchOutputs {
public:
    // A file every task must leave alone (a source, a merge member, ...).
    void AddSource(const QString& path);
    // Gives the name to the task (first come, first served); a name already held stays its
    // holder's. Reserve is called for every task before the first is prepared, Claim with the
    // name a task was finally given.
    void Reserve(const QString& path, int taskId);
    void Claim(const QString& path, int taskId);
    // True when taskId may not write path.
    bool Taken(const QString& path, int taskId) const;
    bool IsSource(const QString& path) const;
    void Clear();

private:
    static QString Key(const QString& path);
    QHash<QString, int> holders_;               // cleaned absolute path, folded case -> task
    QSet<std::pair<quint64, quint64>> sources_; // device, inode
    QSet<QString> sourcePaths_;                 // sources that could not be looked at
};

} // namespace clivora
