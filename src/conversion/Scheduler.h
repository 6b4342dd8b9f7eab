#pragma once
// The batch: checked tasks are converted on a pool of ThreadCount engines, one task per engine.
// A slot prepares its next task, hands it to a fresh engine, starts it, and when the engine has
// ended, recycles the slot.
//
// Threads: everything here runs on the owner's (UI) thread, and only it touches task records.
// The one slow step of a preparation, the engine opening and probing the source, runs on a
// worker thread (one at a time, in the order asked) and reports back to this thread; the engines
// convert on their own threads and report through a dispatcher that queues onto this thread.
#include "common/MainState.h"
#include "conversion/BatchOutputs.h"
#include "conversion/Preparation.h"
#include "engine/Encoder.h"
#include "options/OutputOptions.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QImage;

namespace clivora {

class TTaskList;
struct TTaskNode;

// The pacing of a batch (milliseconds). The window keeps the program's own; the command-line
// front end, where nobody watches, shortens them.
struct TSchedulerTiming {
    int SlotStagger = 100;     // slots start this far apart
    int EngineStartDelay = 500; // an engine starts this long after its preparation
    int RecycleDelay = 1000;   // a finished engine is replaced after this
    int RecreateDelay = 500;   // and the new one prepares after this
    int BatchEndDelay = 500;
    int ProgressInterval = 1000;
};

struct TSlot {
    std::unique_ptr<engine::TFFEncoder> Engine;
    QTimer* Recycle = nullptr;
    int State = -2; // 1 looking, 0 preparing, a TaskID: holding it, -2 finished
    QStringList Memo; // the slot's script buffer
    bool StoppedBeforeStart = false; // Stop Selected reached the task before its engine started
};

class TScheduler : public QObject {
    Q_OBJECT
public:
    TScheduler(TTaskList& model, TMainState& state, QObject* parent = nullptr);
    ~TScheduler() override;

    TSchedulerTiming Timing;
    TBuildContext Build;        // what the option builders get besides the state's settings
    // An output of the batch may replace an existing file of its name: the window asked the user
    // at Start. Without it (clivora-cli) a taken name gives the next numbered name, also when it
    // was taken while the task ran. Either way the file only takes its name once finished.
    bool ReplaceExisting = true;
    QString TempFolder;    // the program's temporary folder: output folders and scripts go there
    QString ProgramFolder; // holds the frame server's library script (Plugins/)
    QString ScriptFolder;  // scripts and subtitle copies; the temporary folder when empty
    TBuildContext OptionsContext() const; // Build with the folder and thread settings of the state
    bool Preview = false;

    // --- Start checks (the window asks the user about them) ---
    // Free MiB of the output folder's file system is below the total estimate.
    bool NotEnoughSpace() const;
    // The first checked task whose output, moved into the output folder, exists already.
    QString FirstExistingOutput() const;

    void StartBatch();
    // What the batch would hand to the engines, task by task in the order it takes them, with
    // the same resets, names and settings, but nothing deleted, opened or converted.
    void DryRun(const std::function<void(const TTaskNode&, const TPreparedTask&)>& sink);
    void Pause();
    void Resume();
    bool Paused() const { return paused_; }
    // Stops every engine (the caller asked first); the slots end through their events.
    void StopAll();
    // Stops the engines of the given running tasks; their lines go to the stopped list.
    void StopSelected(const std::vector<TTaskNode*>& nodes);
    // Stops one running task; its line in the stopped list names it as given.
    void StopTask(TTaskNode& node, const QString& name);
    bool Running() const { return state_.Converting; }
    bool UserStopedAll() const { return userStopedAll_; }

    // Two lines per task that could not be handed to an engine.
    QStringList Failures;
    // Tasks the user stopped ("n. name -- Users to stop conversion.").
    QStringList Stopped;
    // Tasks that ended with an engine error, with the error.
    QStringList Errors;
    const std::vector<TSlot>& Slots() const { return slots_; }

signals:
    void BatchStarted();
    void BatchEnded();           // after the nodes were reset and temporary files swept
    void EngineError(const QString& message); // "(ID:002) ..."
    void FailuresToShow();       // a slot started while the failure list has lines
    void TaskProgress(TTaskNode* node);
    void TaskEnded(const QString& outputPath);   // its engine terminated, whatever the outcome
    void PreviewPicture(const QString& outputPath, const QImage& picture); // with Preview on
    void TaskWarning(const QString& message); // a task goes on without something it asked for

private:
    void CreateEngine(int slot);
    void Prepare(int slot);              // TIntiTasks: take and hand over the next task
    void PreparationEnded(int slot, bool tookTask);
    void ResetForBatch();                // the records' batch state and the batch's names
    TTaskNode* TakeNext();               // the next checked task not taken yet, marked taken
    TPreparedTask PrepareNode(TTaskNode* node, QStringList& memo);
    void HandOver(TTaskNode* node, int slot, TPreparedTask prepared);
    struct TOpenResult {
        int Task = -1;
        QString OpenError, OutputError;
        QStringList SkippedInputs; // further members of a join that could not be opened
    };
    void EngineOpened(int slot, int taskId, const TPreparedTask& prepared, const TOpenResult& opened);
    void CollectSources(TBatchOutputs& into) const;
    void OnTerminate(int slot, const engine::TTerminateInfo& info);
    void OnProgress(int slot, const engine::TProgressInfo& info);
    void RecycleSlot(int slot);
    void CheckBatchEnd();
    TTaskNode* NodeOfSlot(int slot) const;
    void Fail(const TTaskNode* node, const QString& line);
    void FailConvert(const TTaskNode* node, const QString& why); // "    Cannot convert, error: why"

    TTaskList& model_;
    TMainState& state_;
    std::vector<TSlot> slots_;
    QTimer batchEnd_;
    bool batchEndFlag_ = false;
    bool userStopedAll_ = false;
    bool paused_ = false;
    TBatchOutputs outputs_;
    QThreadPool opener_; // opens sources for the engines, one at a time
};

} // namespace clivora
