#pragma once
// Records of the conversion engine's contract. Plain C++: the engine knows nothing of Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clivora::engine {

// One input of a task: the file (or, later, a script) and its options in the ffmpeg command
// line syntax. Presets are carried but not used.
struct TInputOptions {
    std::string FileName;
    std::string Options;
    std::string Presets;
    int Tag = 0;
    void* Data = nullptr;
};

// A 32-bit picture the program can wrap without copying: bytes blue, green, red, alpha.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    int Stride = 0; // bytes per row
    uint8_t* Bits = nullptr;
    std::shared_ptr<std::vector<uint8_t>> Storage; // owner of Bits when the bitmap owns its pixels
    static TBitmap Make(int width, int height);
};

// Font style bits of the text overlay.
enum TFontStyleBits : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The output of a task. The fields before FileName are the program's own and travel with the
// task (overlays, cut, bit rates); the engine reads only the ones from FileName on.
struct TOutputOptions {
    bool EnableCliped = false;
    bool AddImgEnabled = false;
    std::string AddImageFileName;
    int AddImageLeft = 0, AddImageTop = 0;
    int AlphaBlendValue = 255;
    uint32_t TransparentColor = 0;
    TBitmap FBitmapImg;
    bool AddTxetEnabled = false;
    std::string AddTxet;
    int AddTextLeft = 0, AddTextTop = 0;
    std::string AddTextFontDalogName;
    int AddTextFontDalogSize = 0;
    uint32_t AddTextFontDalogColor = 0;
    uint8_t AddTextFontDalogStyle = 0;
    int64_t AddTextStartTime = 0, AddTextEndTime = 0, AddImgStartTime = 0, AddImgEndTime = 0;
    uint8_t AudioFilterChennls = 0;
    int64_t mTimeLength = 0;
    bool mDisableVideo = false;
    int32_t mVideoBitrate = 0, mAudioBitrate = 0;
    // Engine fields.
    std::string FileName;
    std::string Options;
    std::string Presets;
    bool AudioInputHook = false, AudioOutputHook = false, VideoInputHook = false, VideoOutputHook = false;
    int VideoHookBitsPixel = 32;
    bool FrameInputHook = false, FrameOutputHook = false;
    bool Join = false;
    int Tag = 0;
    void* Data = nullptr;
    // The output may replace an existing file of its name (the user agreed); otherwise a name
    // taken while the task ran gives the next numbered name.
    bool ReplaceExisting = false;
};

struct TProgressInfo {
    int32_t TaskIndex = 0;
    int32_t FileIndex = 0;
    int32_t FrameNumber = 0;
    int32_t FPS = 0;
    float Quality = 0;
    float BitRate = 0; // kbit/s
    int64_t CurrentSize = 0;     // bytes
    int64_t CurrentDuration = 0; // µs
    int64_t TotalDuration = 0;   // µs
};

// What kind of failure an engine operation or a task ended with; the detail text (LastErrMsg,
// ExceptionMsg) says which file, option or stream and why.
enum class TEngineError {
    None,
    State,       // not now: the engine converts, or there is no such task
    Option,      // an option, encoder, muxer, filter or format name the engine cannot use
    OpenInput,   // the input cannot be opened or holds no stream
    Unsupported, // an input kind the engine cannot read yet (scripts)
    Decode,      // nothing could be decoded, or a decoder cannot be opened
    Filter,      // the filter chain cannot be built or run
    Encode,      // an encoder cannot be opened or fails
    Output,      // the output file cannot be created or written (missing folder, full disk)
    Mux,         // the muxer refuses the header, a packet or the trailer
    Stopped,     // the task was stopped before its end (no error)
    Internal,
};

// TaskIndex < 0: the engine has ended all its tasks.
struct TTerminateInfo {
    int32_t TaskIndex = 0;
    bool Finished = false;
    bool Exception = false;
    std::string ExceptionMsg;
    TEngineError ErrorCode = TEngineError::None; // Stopped for a task stopped before its end
    std::string OutputFileName; // the name the finished output was given (it may differ from the one asked)
};

// The parts of a picture that the video input hook draws on: rows [First, Last) and, within
// them, columns [Left, Right) (all of them unless given); at most four, none skips the hook for
// that picture.
struct THookRows {
    static constexpr int kMax = 4;
    static constexpr int kAllColumns = 1 << 30;
    int Count = 0;
    struct TBand {
        int First = 0, Last = 0;
        int Left = 0, Right = kAllColumns;
    } Bands[kMax];
    void Add(int first, int last, int left = 0, int right = kAllColumns) {
        if (first < last && left < right && Count < kMax) Bands[Count++] = {first, last, left, right};
    }
};

struct THookInfo {
    int32_t TaskIndex = 0;
    // The part of the frame from column OriginX and row OriginY on, Bitmap.Width by
    // Bitmap.Height (the whole frame unless the program asked for less): draw at frame point
    // (x, y) into Bitmap point (x - OriginX, y - OriginY).
    TBitmap Bitmap;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t FrameNumber = 0;
    int64_t PTS = 0; // µs
    bool Update = true;
    bool StopHook = false;
};

enum class TLogLevel { llQuiet = -8, llPanic = 0, llFatal = 8, llError = 16, llWarning = 24, llInfo = 32,
                       llVerbose = 40, llDebug = 48 };

// Runs a closure on the owner's thread (the program's UI thread). The engine posts every event
// through it; a test may run the closure at once.
using TDispatcher = std::function<void(std::function<void()>)>;

} // namespace clivora::engine
