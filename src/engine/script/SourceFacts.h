#pragma once
// What a script needs to know about a media file before anything is decoded: its streams'
// picture size, pixel format, frame rate, frame count, channels, sample rate and length. The
// frame count is exact when counted (every packet of the video stream read, as an index does),
// else worked out from the stream's length; a file that does not tell its length is read
// through for it. Pure; any thread.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace clivora::engine::script {

struct TStreamFacts {
    int Index = -1;
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int Width = 0, Height = 0;
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    AVRational FrameRate{0, 1};
    AVRational SampleAspect{1, 1};
    int64_t FrameCount = 0;
    int Channels = 0;
    int SampleRate = 0;
    int64_t SampleCount = 0;
    int64_t DurationUs = 0;
    // Subtitle streams: flagged as the one to show, drawn as pictures (else text), and which
    // subtitle stream of the file it is (0 for the first).
    bool Default = false;
    bool PictureSubtitle = false;
    bool StyledText = false; // SubStation text, which brings its own styles
    int SubtitleNumber = -1;
};

struct TSourceFacts {
    std::string Path;
    std::string FormatName; // FFmpeg's demuxer name ("matroska,webm", "mov,mp4,...")
    std::vector<TStreamFacts> Streams;
    int BestVideo = -1, BestAudio = -1; // stream indexes, -1 when none
    int64_t StartUs = 0;                // where the file's time starts (an MPEG-TS file: often 1.4 s)
    bool FramesCounted = false;
    bool LengthRead = false; // the file does not tell its length: it was read from the packets

    const TStreamFacts* Stream(int index) const {
        return index >= 0 && index < static_cast<int>(Streams.size()) ? &Streams[index] : nullptr;
    }
};

// Throws std::runtime_error with FFmpeg's words when the file cannot be opened.
TSourceFacts ProbeSource(const std::string& path, bool countFrames);

} // namespace clivora::engine::script
