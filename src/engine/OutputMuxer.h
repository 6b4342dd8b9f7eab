#pragma once
// The output file of a task. Finds the muxer, opens the file, holds the packets of streams that
// are ready until every stream is (or until too many wait), then adds the streams in their
// order and writes the header; mends timestamps the muxer would refuse (as the ffmpeg command
// does) and writes the trailer. A file it created and did not finish is removed when it goes.
// Owns its format context; used on the conversion thread only. Failures throw TEngineException
// (Option for an unknown muxer, Output for the file itself, Mux for what the muxer refuses).
#include "engine/FFHandles.h"

#include <string>
#include <utility>
#include <vector>

namespace clivora::engine {

class TOutputMuxer {
public:
    // Finds the muxer: the named one, else the one the file name suggests.
    TOutputMuxer(std::string fileName, const std::string& format);
    ~TOutputMuxer(); // Abandon() unless finished
    TOutputMuxer(const TOutputMuxer&) = delete;
    TOutputMuxer& operator=(const TOutputMuxer&) = delete;

    // The named muxer, else the one the file name suggests; null when there is none.
    static const AVOutputFormat* FindFormat(const std::string& format, const std::string& fileName);
    const AVOutputFormat* Format() const { return of_; }
    const std::string& FileName() const { return fileName_; }
    // Creates the file (when the muxer writes to one) and the format context.
    void Open();
    // Muxer options given to the header ("packetsize", "preload" ...).
    void SetHeaderOptions(std::vector<std::pair<std::string, std::string>> options) { headerOptions_ = std::move(options); }

    // A place for a stream; the streams go into the file in the order of their places.
    int AddSlot();
    // The stream's encoder is open: its parameters are copied (with the tag, when not 0).
    void SlotReady(int slot, const AVCodecContext* encoder, uint32_t codecTag = 0);
    // A place that was not ready when the header was written stays out of the file.
    bool SlotDropped(int slot) const;
    int ReadySlots() const;

    // Writes the header when every place is ready, when too many packets wait, or when forced;
    // places not ready are dropped then. True once the header is written.
    bool WriteHeaderIfReady(bool force);
    bool HeaderWritten() const { return headerWritten_; }
    // Takes a packet of the place's stream with timestamps in timeBase; held until the header.
    void Write(int slot, PacketPtr packet, AVRational timeBase);
    // Writes the trailer and closes the file, which stays.
    void Finish();
    // Closes the file and removes it when this muxer created it (after a failure, or a stop
    // before anything was written).
    void Abandon();
    // Bytes written so far (the whole file's after Finish).
    int64_t Size() const;

private:
    struct TSlot {
        CodecParametersPtr Params;
        AVRational TimeBase{0, 1};
        AVRational FrameRate{0, 1};
        AVStream* Stream = nullptr; // owned by the format context
        bool Dropped = false;
        int64_t LastDts = AV_NOPTS_VALUE; // in the stream's time base
        std::vector<std::pair<PacketPtr, AVRational>> Held;
    };
    void OpenFile();
    void Submit(TSlot& slot, AVPacket* packet, AVRational timeBase);
    void Mend(TSlot& slot, AVPacket* packet);
    void Check(int ret, const char* what);

    std::string fileName_;
    const AVOutputFormat* of_ = nullptr;
    OutputFormatPtr oc_;
    std::vector<std::pair<std::string, std::string>> headerOptions_;
    std::vector<TSlot> slots_;
    size_t held_ = 0;
    int64_t finalSize_ = 0;
    bool created_ = false; // the file did not exist before: ours to remove after a failure
    bool headerWritten_ = false;
    bool trailerTried_ = false; // a second av_write_trailer after a failed one crashes
    bool finished_ = false;
};

} // namespace clivora::engine
