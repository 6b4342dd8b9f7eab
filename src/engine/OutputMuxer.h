#pragma once
// The output file of a task. Finds the muxer, opens the file, holds the packets of streams that
// are ready until every stream is (or until too many wait), then adds the streams in their
// order and writes the header; mends timestamps the muxer would refuse (as the ffmpeg command
// does) and writes the trailer.
// The file is written under a hidden part name beside the output (".NAME.PID.clivora-part",
// created exclusively, never through a link) and takes its name only once it is complete: a
// stopped, failed or crashed task never leaves a file that looks finished, and two writers never
// share one file. Publishing never replaces a file that appeared meanwhile (the next free
// numbered name is taken instead) unless replacing was agreed, and then it replaces it in one
// atomic rename, so the old file stays whole until the new one is complete.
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
    TOutputMuxer(std::string fileName, const std::string& format, bool replaceExisting = false);
    ~TOutputMuxer(); // Abandon() unless finished
    TOutputMuxer(const TOutputMuxer&) = delete;
    TOutputMuxer& operator=(const TOutputMuxer&) = delete;

    // The named muxer, else the one the file name suggests; null when there is none.
    static const AVOutputFormat* FindFormat(const std::string& format, const std::string& fileName);
    const AVOutputFormat* Format() const { return of_; }
    // The output's name: as asked, and after Finish the name it was given.
    const std::string& FileName() const { return fileName_; }
    // Where the file is written until it is finished; empty for muxers that write no file.
    const std::string& PartFileName() const { return partName_; }
    // Creates the part file (when the muxer writes to one) and the format context.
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
    // Writes the trailer, closes the file and gives it its name (see above).
    void Finish();
    // Closes and removes the part file (after a failure or a stop).
    void Abandon();
    // For a program that must end at once (an interrupt it cannot wait for): removes every part
    // file this process is writing, and refuses to create any from now on, so that exiting right
    // after leaves none. Any thread; the conversions writing them are not waited for.
    static void RemoveAllPartFiles();

    // The hidden name a file is written under, and the suffix that marks such files.
    static std::string PartNameFor(const std::string& fileName, int attempt = 0);
    static constexpr const char* kPartSuffix = ".clivora-part";
    // "folder/base_n.ext": the numbered name the program's unique-name rule takes.
    static std::string NumberedName(const std::string& fileName, int n);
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
    void Publish();
    void Submit(TSlot& slot, AVPacket* packet, AVRational timeBase);
    void Mend(TSlot& slot, AVPacket* packet);
    void Check(int ret, const char* what);

    std::string fileName_;
    std::string partName_;
    bool replace_ = false;
    const AVOutputFormat* of_ = nullptr;
    OutputFormatPtr oc_;
    std::vector<std::pair<std::string, std::string>> headerOptions_;
    std::vector<TSlot> slots_;
    size_t held_ = 0;
    int64_t finalSize_ = 0;
    bool created_ = false; // the part file exists and is ours to remove
    bool headerWritten_ = false;
    bool trailerTried_ = false; // a second av_write_trailer after a failed one crashes
    bool finished_ = false;
};

} // namespace clivora::engine
