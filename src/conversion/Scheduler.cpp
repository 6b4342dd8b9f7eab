#include "conversion/Scheduler.h"
#include "conversion/ConversionHooks.h"

#include "common/SystemInfo.h"
#include "common/ThreadHandOff.h"
#include "conversion/ProgressText.h"
#include "conversion/TempFiles.h"
#include "engine/Logger.h"
#include "i18n/Language.h"
#include "options/AutoOptimize.h"
#include "scripts/AvsScript.h"
#include "profiles/ProfileStr.h"
#include "tasks/TaskList.h"
#include "tasks/TaskNode.h"
#include "conversion/ListOptimize.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <QImage>
#include <QPointer>

namespace clivora {

TBuildContext TScheduler::OptionsContext() const {
    // The preferences of the moment: a change between batches applies to the next one.
    return BuildContextFor(state_, Build);
}

namespace {

int64_t NowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + 1; // never 0: 0 means "not started" in the records
}

} // namespace


TScheduler::TScheduler(TTaskList& model, TMainState& state, QObject* parent)
    : QObject(parent), model_(model), state_(state) {
    batchEnd_.setSingleShot(true);
    connect(&batchEnd_, &QTimer::timeout, this, &TScheduler::CheckBatchEnd);
    opener_.setMaxThreadCount(1);
    opener_.setExpiryTimeout(-1);
}

TScheduler::~TScheduler() {
    opener_.waitForDone(); // it works on the slots' engines
    for (TSlot& s : slots_)
        if (s.Engine)
            s.Engine->Stop(true);
}

bool TScheduler::NotEnoughSpace() const {
    return GetDiskFreeSize(state_.OutPath) < GetTotalOutputSize(model_);
}

void TScheduler::CollectSources(TBatchOutputs& into) const {
    model_.ForEachNode([&](TTaskNode* n) {
        into.AddSource(n->Rec.InputFileName);
        if (n->Rec.OutFileSet)
            into.AddSource(n->Rec.OutFileSet->FileName);
        for (const QString& member : n->Rec.InputFileNameList)
            into.AddSource(member);
    });
}

QString TScheduler::FirstExistingOutput() const {
    // An output that is one of the sources is never written over (it gets a new name), so it
    // is no reason to ask.
    TBatchOutputs sources;
    CollectSources(sources);
    QString found;
    model_.ForEachNode([&](TTaskNode* n) {
        if (!found.isEmpty() || !n->Rec.Checked())
            return;
        const QString path = state_.OutPath + QFileInfo(n->Rec.OutputFileName).fileName();
        if (QFileInfo::exists(path) && !sources.IsSource(path))
            found = path;
    });
    return found;
}

void TScheduler::CreateEngine(int slot) {
    // Events cross from the engine's thread to ours through the event queue.
    QPointer<TScheduler> self(this);
    auto dispatcher = [self](std::function<void()> fn) {
        if (self)
            HandOff([&](auto f) { QMetaObject::invokeMethod(self.data(), std::move(f), Qt::QueuedConnection); },
                    std::move(fn));
    };
    auto e = std::make_unique<engine::TFFEncoder>(dispatcher);
    e->TimerID = slot;
    e->Preview = Preview;
    e->ThreadPriority = state_.ThreadPriority;
    e->ProgressInterval = Timing.ProgressInterval;
    e->OnTerminate = [this, slot](engine::TFFEncoder&, const engine::TTerminateInfo& i) { OnTerminate(slot, i); };
    e->OnProgress = [this, slot](engine::TFFEncoder&, const engine::TProgressInfo& p) { OnProgress(slot, p); };
    // Overlays and the channel filter are drawn on the conversion thread, for the tasks that ask.
    e->OnVideoInputHook = FFVCLVideoInputHook;
    e->OnVideoHookRows = FFVCLVideoHookRows; // only the rows the overlays cover are converted
    e->OnOutputAudioHook = FFVCLAudioHook;
    slots_[slot].Engine = std::move(e);
}

void TScheduler::ResetForBatch() {
    model_.ForEachNode([](TTaskNode* n) {
        TMyRec& r = n->Rec;
        if (!r.Merged && r.ImageIndex != nkGroup) {
            r.BakupTaskInex = -1;
            r.Converted = false;
        }
        // A task of this batch waits as a new one does, not with the last run's bar and times.
        if (r.Checked()) {
            if (r.Progress >= 0 && r.OutFileSet)
                r.OutputSize = SizeEstimateText(GetVedioBitRate(r.OutFileSet->ProfileStr), r.InputLength);
            r.Progress = kProgressReady;
            r.CurSecond = r.TimeBegin = 0;
            r.elespTime = QStringLiteral("00:00 / 00:00");
        }
    });
    model_.AllNodesChanged();
    // Script names count from 0 again at every batch (a name that is taken is still passed
    // over), and a dry run counts as the batch will, so that it shows the names the batch writes.
    state_.AVSFileCount = -1;
    // Every task keeps the name it shows, in list order, unless an earlier one holds it.
    outputs_.Clear();
    CollectSources(outputs_);
    model_.ForEachNode([&](TTaskNode* n) {
        if (!n->Rec.Checked())
            return;
        const QString shown = n->Rec.OutFileSet ? n->Rec.OutFileSet->OutputFileName : n->Rec.OutputFileName;
        if (!shown.isEmpty())
            outputs_.Reserve(state_.OutPath + QFileInfo(shown).fileName(), n->Rec.TaskID);
    });
}

void TScheduler::StartBatch() {
    opener_.waitForDone(); // nothing of a previous batch may still touch its engines
    engine::TFFLogger::Instance().SetActive(true);
    engine::TFFLogger::Instance().SetLevel(engine::TLogLevel::llDebug);
    for (TSlot& s : slots_) {
        if (s.Engine)
            s.Engine->Stop(true);
        delete s.Recycle; // its slot number would point into the new pool
    }
    slots_.clear();
    slots_.resize(std::max<int>(1, state_.ThreadCount));
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        CreateEngine(i);
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(Timing.RecycleDelay);
        connect(t, &QTimer::timeout, this, [this, i] { RecycleSlot(i); });
        slots_[i].Recycle = t;
        slots_[i].State = 1;
    }
    ResetForBatch();
    // Where part files may be left by a crash, for the clean-up of the next start.
    if (!TempFolder.isEmpty())
        RememberOutputFolder(TempFolder, state_.OutPath);
    state_.Converting = true;
    userStopedAll_ = false;
    paused_ = false;
    batchEndFlag_ = false;
    Failures.clear();
    Stopped.clear();
    Errors.clear();
    state_.CanMerge = false;
    emit BatchStarted();
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
        QTimer::singleShot(i * Timing.SlotStagger, this, [this, i] { Prepare(i); });
}

void TScheduler::DryRun(const std::function<void(const TTaskNode&, const TPreparedTask&)>& sink) {
    ResetForBatch();
    QStringList memo;
    while (TTaskNode* n = TakeNext()) {
        TPreparedTask p = PrepareNode(n, memo);
        sink(*n, p);
    }
    // Nothing was converted: the records go back to waiting, as at the end of a batch.
    model_.ForEachNode([](TTaskNode* n) {
        TMyRec& r = n->Rec;
        r.Converted = false;
        r.RetryTimes = 0;
        if (r.Progress == kProgressPreparing)
            r.Progress = kProgressReady;
    });
}

void TScheduler::Fail(const TTaskNode* node, const QString& line) {
    // The source the user added (a script the task reads is no name to him); a merge task has
    // none of its own and is named by its caption.
    const QString source = !node->Rec.InputFileName.isEmpty() ? node->Rec.InputFileName : node->Rec.Caption;
    Failures << QStringLiteral("%1. %2").arg(Failures.size() / 2 + 1).arg(source) << line;
}

void TScheduler::FailConvert(const TTaskNode* node, const QString& why) {
    Fail(node, QStringLiteral("    Cannot convert, error: ") + why);
}

TTaskNode* TScheduler::TakeNext() {
    TTaskNode* taken = nullptr;
    model_.ForEachNode([&](TTaskNode* n) {
        TMyRec& r = n->Rec;
        if (taken || !r.Checked() || r.Converted || r.UseStoped || r.RetryTimes > 2)
            return;
        taken = n;
    });
    if (taken) {
        TMyRec& r = taken->Rec;
        r.Converted = true;
        r.UseStoped = false;
        ++r.RetryTimes;
        r.CurSecond = r.TimeBegin = 0;
        r.Progress = kProgressPreparing;
    }
    return taken;
}

TPreparedTask TScheduler::PrepareNode(TTaskNode* node, QStringList& memo) {
    TMyRec& r = node->Rec;
    TPreparedTask p;
    TBuildContext ctx = OptionsContext();
    ctx.ReplaceExistingOutput = ReplaceExisting;
    const int id = r.TaskID;
    ctx.NameTaken = [this, id](const QString& path) { return outputs_.Taken(path, id); };
    ctx.Warn = [this, node](const QString& text) {
        const QString msg = node->Rec.Caption + QStringLiteral(": ") + text;
        engine::TFFLogger::Instance().Log(engine::TLogLevel::llWarning, msg.toStdString());
        emit TaskWarning(msg);
    };
    // An old output the user agreed to replace stays whole until the new one is complete: the
    // engine replaces it in one rename at the end, so nothing is deleted here (nor by a dry run).
    ctx.RemoveFile = [](const QString&) { return true; };
    TScriptEnv env;
    env.ProgramFolder = ProgramFolder;
    env.TempFolder = ScriptFolder.isEmpty() ? TempFolder : ScriptFolder;
    env.State = &state_;
    p = PrepareNodeTask(*node, ctx, env, memo);
    p.Output.ReplaceExisting = ReplaceExisting;
    if (r.OutFileSet)
        r.OutputFileName = r.OutFileSet->OutputFileName; // the builder may have renamed it

    if (p.Ok())
        outputs_.Claim(p.OutputFileName, id);
    return p;
}

// One preparation: take the next task and build its options here, on the UI thread; the
// engine then opens the source on the opener thread, and EngineOpened finishes the hand-over.
void TScheduler::Prepare(int slot) {
    if (userStopedAll_) {
        PreparationEnded(slot, false);
        return;
    }
    slots_[slot].State = 1;
    TTaskNode* taken = TakeNext();
    if (!taken) {
        PreparationEnded(slot, false);
        return;
    }
    slots_[slot].State = 0;
    model_.NodeChanged(taken);
    TPreparedTask p = PrepareNode(taken, slots_[slot].Memo);
    model_.NodeChanged(taken);
    if (!p.Ok()) {
        FailConvert(taken, p.Error);
        PreparationEnded(slot, true);
        return;
    }
    HandOver(taken, slot, std::move(p));
}

void TScheduler::HandOver(TTaskNode* node, int slot, TPreparedTask p) {
    if (userStopedAll_) {
        PreparationEnded(slot, true);
        return;
    }
    engine::TFFEncoder* e = slots_[slot].Engine.get();
    const int id = node->Rec.TaskID;
    // Opening and probing a source can take long (a network folder, a file still being
    // written): never on the UI thread. The engine is not started, so nothing else uses it.
    HandOff([this](auto f) { opener_.start(std::move(f)); }, [this, e, slot, id, p] {
        TOpenResult o;
        o.Task = e->AddTask(p.Input.FileName, p.Input);
        if (o.Task < 0) {
            o.OpenError = QString::fromUtf8(e->LastErrMsg().c_str());
        } else {
            // A merge joined by the engine: every further member is another input of the task;
            // one that cannot be opened is reported and left out.
            for (const std::string& more : p.MoreInputs)
                if (e->AddInput(o.Task, more, p.Input) < 0)
                    o.SkippedInputs << QString::fromUtf8(e->LastErrMsg().c_str());
            if (e->SetOutput(o.Task, p.Output.FileName, p.Output) < 0) {
                o.OutputError = QString::fromUtf8(e->LastErrMsg().c_str());
                e->RemoveTask(o.Task);
            }
        }
        HandOff([this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
                [=, this] { EngineOpened(slot, id, p, o); });
    });
}

void TScheduler::EngineOpened(int slot, int taskId, const TPreparedTask& p, const TOpenResult& o) {
    TSlot& s = slots_[slot];
    TTaskNode* node = model_.GetTaskNode(taskId, false);
    if (!node) {
        if (s.Engine)
            s.Engine->ClearTasks();
        PreparationEnded(slot, true);
        return;
    }
    TMyRec& r = node->Rec;
    // The engine names the script it opened; the user knows the source (and the clip).
    auto words = [&p, node](QString text) {
        if (p.SourceFileName != p.InputFileName && !p.InputFileName.isEmpty())
            text.replace(p.InputFileName, p.SourceFileName);
        for (auto it = p.SubtitleOriginals.cbegin(); it != p.SubtitleOriginals.cend(); ++it)
            text.replace(it.key(), it.value());
        return NameTheClip(*node, p.ClipLines, text);
    };
    const bool join = p.Output.Join;
    const int task = o.Task;
    for (const QString& skipped : o.SkippedInputs)
        Fail(node, QStringLiteral("    File open error: %1").arg(words(skipped)));
    if (!o.OpenError.isEmpty()) {
        Fail(node, (join ? QStringLiteral("    File open error: %1") : QStringLiteral("    File open error! %1"))
                       .arg(words(o.OpenError)));
    } else if (!userStopedAll_) {
        s.State = r.TaskID;
        r.TaskIndex = task;
        r.BakupTaskInex = r.TaskID;
        if (!o.OutputError.isEmpty()) {
            if (join)
                Fail(node, QStringLiteral("    cannot do output file, error: %1").arg(words(o.OutputError)));
            else
                FailConvert(node, words(o.OutputError));
        } else {
            if (join)
                r.FileType = p.Output.mDisableVideo ? 0 : 1;
            // The per-task copy: the task object carries the output options' program fields.
            if (engine::TTaskObject* t = s.Engine->Task(task))
                t->FfileName = p.Output.FileName;
            if (Preview) {
                // Pictures arrive on the engine's thread, made to the window's size by the
                // engine: copy them there, show them on ours.
                QPointer<TScheduler> self(this);
                // The tab is named by the output as it will be written.
                const QString path = p.OutputFileName;
                // One picture of a task on its way at a time: while the window has not shown the
                // last one, a new one is dropped rather than queued behind it.
                auto waiting = std::make_shared<std::atomic<bool>>(false);
                s.Engine->PreviewMaxWidth = 480;
                s.Engine->PreviewMaxHeight = 270;
                s.Engine->PreviewSink = [self, path, waiting](engine::TFFEncoder&, int, const engine::TBitmap& b, int,
                                                              int64_t) {
                    if (!self || !b.Bits || b.Width <= 0 || b.Height <= 0)
                        return static_cast<bool>(self);
                    if (waiting->exchange(true))
                        return true;
                    const QImage small =
                        QImage(b.Bits, b.Width, b.Height, b.Stride, QImage::Format_ARGB32).copy();
                    HandOff(
                        [&](auto f) { QMetaObject::invokeMethod(self.data(), std::move(f), Qt::QueuedConnection); },
                        [self, path, small, waiting] {
                            waiting->store(false);
                            if (self)
                                emit self->PreviewPicture(path, small);
                        });
                    return true;
                };
            }
        }
    }
    model_.NodeChanged(node);
    PreparationEnded(slot, true);
}

void TScheduler::PreparationEnded(int slot, bool tookTask) {
    TSlot& s = slots_[slot];
    if (tookTask && s.Engine && s.Engine->TasksCount() == 0 && !userStopedAll_) {
        // The task failed to prepare (it is in the failure list and not taken again): the slot
        // goes on with the next task rather than leaving the rest of the list unconverted.
        QTimer::singleShot(Timing.SlotStagger, this, [this, slot] { Prepare(slot); });
        return;
    }
    if (s.Engine && s.Engine->TasksCount() > 0 && !userStopedAll_) {
        if (!Failures.isEmpty())
            QTimer::singleShot(1, this, [this] { emit FailuresToShow(); });
        QTimer::singleShot(Timing.EngineStartDelay, this, [this, slot] {
            TSlot& sl = slots_[slot];
            if (!sl.Engine || userStopedAll_) {
                sl.State = -2;
                batchEnd_.start(Timing.BatchEndDelay);
                return;
            }
            if (sl.StoppedBeforeStart) {
                // Stop Selected came before the engine started: the task is not converted and
                // the slot goes on with a fresh engine.
                sl.StoppedBeforeStart = false;
                sl.Engine->ClearTasks();
                sl.Engine.reset();
                QTimer::singleShot(Timing.RecreateDelay, this, [this, slot] {
                    CreateEngine(slot);
                    Prepare(slot);
                });
                return;
            }
            engine::TFFLogger::Instance().SetLevel(engine::TLogLevel::llError);
            sl.Engine->Start(1);
            if (paused_)
                sl.Engine->Pause();
        });
        return;
    }
    s.State = -2;
    if (s.Recycle)
        s.Recycle->stop();
    batchEnd_.start(Timing.BatchEndDelay);
}

TTaskNode* TScheduler::NodeOfSlot(int slot) const {
    const int id = slots_[slot].State;
    return id > 0 ? model_.GetTaskNode(id, false) : nullptr;
}

void TScheduler::OnTerminate(int slot, const engine::TTerminateInfo& info) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size()))
        return;
    if (info.TaskIndex < 0) {
        slots_[slot].Recycle->start();
        return;
    }
    TTaskNode* node = NodeOfSlot(slot);
    if (node)
        emit TaskEnded(node->Rec.OutputFileName);
    // The name the output was finally given: the one asked, or the next free one when another
    // program took it meanwhile.
    if (node && info.Finished && !info.OutputFileName.empty()) {
        const QString given = QFile::decodeName(QByteArray::fromStdString(info.OutputFileName));
        node->Rec.OutputFileName = given;
        if (node->Rec.OutFileSet)
            node->Rec.OutFileSet->OutputFileName = given;
    }
    QString error = info.Exception ? QString::fromUtf8(info.ExceptionMsg.c_str()) : QString();
    // An output folder removed while the task wrote into it leaves nothing behind: that is no
    // finished task.
    if (info.Finished && !info.Exception && node && !QFileInfo::exists(node->Rec.OutputFileName))
        error = QStringLiteral("The output file is gone: %1").arg(node->Rec.OutputFileName);
    if (node) {
        TMyRec& r = node->Rec;
        if (info.Finished && error.isEmpty()) {
            r.Progress = 100;
            r.elespTime = ElapsedRemainingText(1, 1, r.CurSecond / 1000);
        } else if (!error.isEmpty() && r.Progress >= 100) {
            // The row keeps its last progress, but a failed task must never look finished.
            r.Progress = kProgressReady;
        }
        model_.NodeChanged(node);
    }
    if (!error.isEmpty()) {
        if (node)
            error = NameTheClip(*node, {}, error);
        const QString msg = QStringLiteral("(ID:002) ") + error;
        if (node)
            Errors << QFileInfo(node->Rec.InputFileName).fileName() + QStringLiteral(" -- ") + msg;
        emit EngineError(msg);
    }
}

void TScheduler::OnProgress(int slot, const engine::TProgressInfo& info) {
    if (info.TotalDuration <= 0)
        return;
    TTaskNode* node = NodeOfSlot(slot);
    if (!node)
        return;
    ApplyProgress(node->Rec, info, NowMs());
    model_.NodeChanged(node); // only this row repaints
    emit TaskProgress(node);
}

void TScheduler::RecycleSlot(int slot) {
    TSlot& s = slots_[slot];
    if (!s.Engine || !s.Engine->Working() || !s.Engine->Terminated())
        return;
    s.Engine->Stop(true);
    s.Engine->ClearTasks();
    s.Engine.reset();
    QTimer::singleShot(Timing.RecreateDelay, this, [this, slot] {
        CreateEngine(slot);
        Prepare(slot);
    });
}

void TScheduler::CheckBatchEnd() {
    for (const TSlot& s : slots_)
        if (s.State != -2 || (s.Engine && s.Engine->Working() && !s.Engine->Terminated()))
            return; // a slot still works; its end comes back here
    if (batchEndFlag_)
        return;
    batchEndFlag_ = true;
    state_.Converting = false;
    model_.ForEachNode([](TTaskNode* n) {
        TMyRec& r = n->Rec;
        if (r.Merged)
            return;
        if (r.TaskIndex >= 0) {
            r.CheckState = TCheckState::csCheckedNormal;
            r.TaskIndex = -1;
        }
        if (r.Progress >= 100)
            r.elespTime = ElapsedRemainingText(1, 1, r.CurSecond / 1000);
        if (r.Progress == kProgressPreparing)
            r.Progress = kProgressReady;
        r.UseStoped = false;
        r.RetryTimes = 0;
    });
    model_.AllNodesChanged();
    emit BatchEnded();
}

void TScheduler::Pause() {
    paused_ = true;
    for (TSlot& s : slots_)
        if (s.Engine)
            s.Engine->Pause();
}

void TScheduler::Resume() {
    paused_ = false;
    for (TSlot& s : slots_)
        if (s.Engine)
            s.Engine->Resume();
}

void TScheduler::StopAll() {
    userStopedAll_ = true;
    Stopped.clear(); // the whole batch was stopped: no list of single stops follows

    for (TSlot& s : slots_)
        if (s.Engine && s.Engine->Working())
            s.Engine->Stop(true);
    batchEnd_.start(Timing.BatchEndDelay);
}

void TScheduler::StopSelected(const std::vector<TTaskNode*>& nodes) {
    for (TTaskNode* n : nodes)
        if (n)
            StopTask(*n, n->Rec.ImageIndex == nkFile ? QFileInfo(n->Rec.InputFileName).fileName() : n->Rec.Caption);
}

void TScheduler::StopTask(TTaskNode& n, const QString& name) {
    if (n.Rec.TaskIndex < 0)
        return;
    bool stopped = false;
    for (TSlot& s : slots_) {
        if (s.State != n.Rec.TaskID || !s.Engine || s.Engine->Terminated())
            continue; // an engine that has ended already has nothing to stop
        if (s.Engine->Working()) {
            s.Engine->Stop(true);
        } else {
            s.StoppedBeforeStart = true;
            n.Rec.Progress = kProgressReady;
        }
        stopped = true;
    }
    if (!stopped)
        return;
    Stopped << QStringLiteral("%1. %2 -- %3").arg(Stopped.size() + 1).arg(name, Tr(LK::Finished_UserStop));
    model_.NodeChanged(&n);
}

} // namespace clivora
