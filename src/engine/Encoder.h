#pragma once
// The conversion engine. Owns tasks (inputs, output, the program's per-task record), converts
// them one after another on its own thread and reports through the owner's dispatcher.
//
// Threads: the public operations are called from the owner's thread. The conversion thread
// raises the hooks directly (under the engine's hook locks) and posts progress and termination
// events through the dispatcher, which runs them on the owner's thread.
#include "engine/Decoder.h"
#include "engine/EngineTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;

namespace clivora::engine {

class TFFEncoder;

// Whether this FFmpeg build has an encoder of that name.
bool EncoderExists(const std::string& name);

// What AddInput saw of an input: the picture and the sound a conversion would take from it.
// A join reads them to know, before it starts, which streams its members hold between them.
struct TInputFacts {
    bool Video = false, Audio = false;
    int Width = 0, Height = 0;
    int AspectNum = 0, AspectDen = 1; // pixel shape (0/1 unknown)
    int RateNum = 0, RateDen = 1;     // frame rate (0/1 unknown)
    int SampleRate = 0, Channels = 0;
};

// The engine's object for one task. The program copies its per-task values (overlays, channel
// filter, output name) into Output after SetOutput and reads them back from the hooks.
struct TTaskObject {
    int Index = 0;
    std::vector<TInputOptions> Inputs;
    std::vector<int64_t> InputDurations; // µs, as the inputs were opened when added (kNoTime unknown)
    std::vector<TInputFacts> InputFacts; // one per input, as added
    TOutputOptions Output;
    bool OutputSet = false;
    bool Preview = false;
    uint32_t PreviewInterval = 100000; // µs between two preview pictures
    // Steady-clock µs at which the engine took the picture it is handing to PreviewSink: the
    // time the interval above is measured from. Written and read on the conversion thread.
    int64_t PreviewStamp = 0;
    std::string FfileName;
    std::shared_ptr<void> ProgramData; // the program's own state (its preview tab and the like)
};

using TProgressEvent = std::function<void(TFFEncoder&, const TProgressInfo&)>;
using TTerminateEvent = std::function<void(TFFEncoder&, const TTerminateInfo&)>;
using TVideoHookEvent = std::function<void(TFFEncoder&, THookInfo&)>;
// task index, PTS µs, frame (change its samples in place), bytes of sample data, rate, channels,
// sample format (an AVSampleFormat)
using TAudioHookEvent = std::function<void(TFFEncoder&, int, int64_t, AVFrame*, int, int, int, int)>;
// task index, PTS µs, frame width and height: the bands of rows the video input hook will draw
// on for this frame; none skips the hook for it.
using THookRowsEvent = std::function<THookRows(TFFEncoder&, int, int64_t, int, int)>;
// task index, picture (BGRA), frame number, PTS µs; false ends the task's preview
using TPreviewSink = std::function<bool(TFFEncoder&, int, const TBitmap&, int, int64_t)>;

class TFFEncoder {
public:
    explicit TFFEncoder(TDispatcher dispatcher = {});
    ~TFFEncoder(); // stops and waits
    TFFEncoder(const TFFEncoder&) = delete;
    TFFEncoder& operator=(const TFFEncoder&) = delete;

    // Task index (0 for the first) or a negative value with LastErrMsg and LastErrCode. The input
    // is opened through the source factory: a file, a lavfi graph (-f lavfi) or a script (.avs).
    int AddTask(const std::string& fileName, const TInputOptions& options);
    int AddInput(int taskIndex, const std::string& fileName, const TInputOptions& options);
    // Negative with LastErrMsg when an option, encoder or muxer is unknown; the task stays.
    int SetOutput(int taskIndex, const std::string& fileName, const TOutputOptions& options);
    TTaskObject* Task(int taskIndex);
    void RemoveTask(int taskIndex);
    void ClearTasks();
    int TasksCount() const;

    void Start(int threads = 1);
    void Pause();
    void Resume();
    void Stop(bool wait = true);
    bool Working() const { return working_; }
    bool Terminated() const { return terminated_; }
    bool Paused() const { return paused_; }

    int Tag = 0;
    int TimerID = 0;
    bool Preview = false;
    int ProgressInterval = 1000; // ms
    int ThreadPriority = 3;      // 2 lower, 3 normal, 4 higher
    const std::string& LastErrMsg() const { return lastErrMsg_; }
    // The kind of the last error (None after a success of AddTask, AddInput or SetOutput).
    TEngineError LastErrCode() const { return lastErrCode_; }

    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;
    TVideoHookEvent OnVideoInputHook;
    // Optional: only these rows are handed to the video input hook (unset: the whole picture).
    THookRowsEvent OnVideoHookRows;
    TAudioHookEvent OnOutputAudioHook;
    TPreviewSink PreviewSink;
    // The box preview pictures are made to fit (their shape kept, never enlarged), straight from
    // the encoder's picture in one conversion; 0 × 0: the picture's own size.
    int PreviewMaxWidth = 0, PreviewMaxHeight = 0;

    std::mutex VideoHookLock;
    std::mutex AudioHookLock;
    // Preview pictures of every engine are painted one after another.
    static std::mutex& PreviewLock();

    // Used by the conversion thread.
    bool StopRequested() const { return stop_; }
    void WaitWhilePaused();
    void Post(std::function<void()> fn);

private:
    void Run();
    int SetError(TEngineError code, const std::string& message); // returns -1

    TDispatcher dispatcher_;
    std::vector<std::unique_ptr<TTaskObject>> tasks_;
    std::string lastErrMsg_;
    TEngineError lastErrCode_ = TEngineError::None;
    std::thread thread_;
    std::atomic<bool> working_{false}, terminated_{false}, paused_{false}, stop_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
    // Queued events hold a weak reference: an engine destroyed before they run is skipped.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace clivora::engine
