/*
 * Runs a list of conversion tasks on a worker thread. The caller builds the tasks with AddTask,
 * AddInput and SetOutput, which are refused while a run is in progress; each input is opened at
 * once, so a bad source fails early, and its duration and facts are kept. Start launches Run,
 * which converts the tasks in order and posts one terminate event per task, then a last one with
 * index -1. Post hands events to the dispatcher and drops them once the encoder is gone; Pause,
 * Resume and Stop reach the worker through flags and a condition variable.
 */
#include "engine/Encoder.h"

#include "engine/Logger.h"
#include "engine/MediaSource.h"
#include "engine/OptionParser.h"
#include "engine/Transcoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <filesystem>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace clivora::engine {

bool EncoderExists(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

// Four bytes per pixel and rows without padding: 100 by 50 gives a stride of 400 and 20,000 bytes.
// Copies of the bitmap share the same storage.
TBitmap TBitmap::Make(int width, int height) {
    TBitmap b;
    b.Width = width;
    b.Height = height;
    b.Stride = width * 4;
    b.Storage = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(b.Stride) * height);
    b.Bits = b.Storage->data();
    return b;
}

TFFEncoder::TFFEncoder(TDispatcher dispatcher) : dispatcher_(std::move(dispatcher)) {
    // Opening inputs already makes FFmpeg talk: its words go to the log, not the terminal.
    TFFLogger::Instance().Install();
}

// Returns -1 so that callers can return its result directly.
int TFFEncoder::SetError(TEngineError code, const std::string& message) {
    lastErrCode_ = code;
    lastErrMsg_ = message;
    return -1;
}

TFFEncoder::~TFFEncoder() {
    // Events still queued for the owner must not reach a dead engine: detach them first.
    Stop(true);
    life_.reset();
}

// A function-local static: one lock shared by every encoder.
std::mutex& TFFEncoder::PreviewLock() {
    static std::mutex lock;
    return lock;
}

void TFFEncoder::Post(std::function<void()> fn) {
    std::weak_ptr<int> alive = life_;
    // The check runs when the event is delivered, not when it is posted; with no dispatcher the
    // event runs at once on the posting thread.
    auto guarded = [alive, fn = std::move(fn)] {
        if (alive.lock())
            fn();
    };
    if (dispatcher_)
        dispatcher_(std::move(guarded));
    else
        guarded();
}

int TFFEncoder::AddTask(const std::string& fileName, const TInputOptions& options) {
    // A run is in progress while working_ is set and terminated_ is not; once Run ends, changes
    // are allowed again.
    if (working_ && !terminated_)
        return SetError(TEngineError::State, "Tasks cannot be added while the engine converts");
    auto task = std::make_unique<TTaskObject>();
    task->Index = static_cast<int>(tasks_.size());
    task->Preview = Preview;
    tasks_.push_back(std::move(task));
    const int index = static_cast<int>(tasks_.size()) - 1;
    // The task is pushed first so that AddInput can find it; on failure it is popped, so the list
    // stays as it was and the result is -1.
    if (AddInput(index, fileName, options) < 0) {
        tasks_.pop_back();
        return -1;
    }
    return index;
}

int TFFEncoder::AddInput(int taskIndex, const std::string& fileName, const TInputOptions& options) {
    TTaskObject* task = Task(taskIndex);
    if (!task)
        return SetError(TEngineError::State, "No task " + std::to_string(taskIndex));
    TInputSettings settings;
    if (std::string err = ParseInputOptions(options.Options, settings); !err.empty())
        return SetError(TEngineError::Option, err);
    // The input must open and show its streams now, so that a bad source fails here.
    int64_t duration = kNoTime;
    TInputFacts facts;
    try {
        const std::unique_ptr<TMediaSource> source = OpenSource(fileName, settings);
        // A script that fell into its catch branch would convert its error picture as if it
        // were the source: the task fails with the script's reason instead.
        if (const std::string failure = source->ScriptFailure(); !failure.empty())
            return SetError(TEngineError::OpenInput, fileName + ": the script failed: " + failure);
        // A duration that is not positive stays kNoTime.
        if (source->Duration() > 0)
            duration = source->Duration();
        facts = ReadInputFacts(*source);
    } catch (const TEngineException& e) {
        return SetError(e.Code(), e.what());
    }
    TInputOptions in = options;
    in.FileName = fileName;
    task->Inputs.push_back(in);
    task->InputDurations.push_back(duration);
    task->InputFacts.push_back(facts);
    lastErrCode_ = TEngineError::None;
    return static_cast<int>(task->Inputs.size()) - 1;
}

int TFFEncoder::SetOutput(int taskIndex, const std::string& fileName, const TOutputOptions& options) {
    TTaskObject* task = Task(taskIndex);
    if (!task)
        return SetError(TEngineError::State, "No task " + std::to_string(taskIndex));
    TOutputSettings settings;
    if (std::string err = ParseOutputOptions(options.Options, settings); !err.empty())
        return SetError(TEngineError::Option, err);
    if (std::string err = ValidateOutput(fileName, settings); !err.empty())
        return SetError(TEngineError::Option, err);
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    std::error_code ec;
    // Only the folder is checked; a bare file name with no folder passes.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return SetError(TEngineError::Output, "The output folder does not exist: " + folder.string());
    task->Output = options;
    task->Output.FileName = fileName;
    task->FfileName = fileName;
    task->OutputSet = true;
    lastErrCode_ = TEngineError::None;
    return 0;
}

TTaskObject* TFFEncoder::Task(int taskIndex) {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(tasks_.size()))
        return nullptr;
    return tasks_[taskIndex].get();
}

void TFFEncoder::RemoveTask(int taskIndex) {
    if (working_ && !terminated_)
        return;
    if (taskIndex < 0 || taskIndex >= static_cast<int>(tasks_.size()))
        return;
    tasks_.erase(tasks_.begin() + taskIndex);
    // Indexes are renumbered after the erase: removing task 1 of 3 makes the old task 2 index 1.
    for (size_t i = 0; i < tasks_.size(); ++i)
        tasks_[i]->Index = static_cast<int>(i);
}

void TFFEncoder::ClearTasks() {
    if (working_ && !terminated_)
        return;
    tasks_.clear();
}

int TFFEncoder::TasksCount() const { return static_cast<int>(tasks_.size()); }

void TFFEncoder::Start(int) {
    if (working_ && !terminated_)
        return;
    // The previous run's thread must be joined before thread_ is assigned again; assigning to a
    // joinable std::thread ends the program.
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    paused_ = false;
    terminated_ = false;
    working_ = true;
    thread_ = std::thread([this] { Run(); });
}

void TFFEncoder::Pause() {
    // Only sets the flag; the worker stops when it next calls WaitWhilePaused.
    if (working_ && !terminated_)
        paused_ = true;
}

void TFFEncoder::Resume() {
    {
        // Changed under the mutex so that a waiting worker cannot miss it between its check and
        // its sleep.
        std::lock_guard lock(pauseMutex_);
        paused_ = false;
    }
    pauseCv_.notify_all();
}

void TFFEncoder::Stop(bool wait) {
    stop_ = true;
    // Resuming wakes a paused worker so that it sees stop_; the worker never joins itself.
    Resume();
    if (wait && thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
        thread_.join();
}

void TFFEncoder::WaitWhilePaused() {
    std::unique_lock lock(pauseMutex_);
    pauseCv_.wait(lock, [this] { return !paused_ || stop_; });
}

void TFFEncoder::Run() {
    // 2 lower than normal, 3 normal, 4 higher (needs the right to raise priority; else normal).
    const int nice = ThreadPriority <= 2 ? 5 : ThreadPriority >= 4 ? -5 : 0;
    if (nice != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
    for (size_t i = 0; i < tasks_.size(); ++i) {
        TTaskObject& task = *tasks_[i];
        TTerminateInfo info;
        info.TaskIndex = static_cast<int>(i);
        // After a stop, each remaining task still gets its own event, marked Stopped.
        if (stop_) {
            info.Finished = false;
            info.ErrorCode = TEngineError::Stopped;
        } else if (!task.OutputSet) {
            info.Exception = true;
            info.ExceptionMsg = "The task has no output";
            info.ErrorCode = TEngineError::State;
        } else {
            const TTranscodeResult r = RunTask(*this, task);
            info.Finished = r.Finished;
            info.Exception = !r.Error.empty();
            info.ExceptionMsg = r.Error;
            info.ErrorCode = r.Code;
            info.OutputFileName = r.OutputFileName;
            if (r.Finished && !r.OutputFileName.empty())
                task.FfileName = r.OutputFileName;
        }
        // info is copied into the event because it is delivered on another thread, after this loop
        // has moved on.
        Post([this, info] {
            if (OnTerminate)
                OnTerminate(*this, info);
        });
    }
    // Set before the last event, so its handler can already add or start tasks.
    terminated_ = true;
    TTerminateInfo last;
    last.TaskIndex = -1;
    // The last event reports Finished only when the run was not stopped.
    last.Finished = !stop_;
    Post([this, last] {
        if (OnTerminate)
            OnTerminate(*this, last);
    });
}

} // namespace clivora::engine
