#pragma once
// The decoder: opens a file and tells what it holds. Used for probing, reports and the editors.
// Not thread-safe; each owner uses its own instance.
#include "engine/FFHandles.h"

#include <string>

namespace clivora::engine {

// No time: the value of durations and start times the file does not give.
inline constexpr int64_t kNoTime = INT64_MIN;

struct TRational {
    int Num = 0;
    int Den = 1;
};

struct TFileStreamInfo {
    int64_t StartTime = kNoTime; // µs
    int64_t Duration = kNoTime;  // µs
    int64_t BitRate = 0;
    std::string Year, Track, Title, Author, Copyright, Comment, Album, Genre;
};

struct TVideoStreamInfo {
    std::string Language, CodecName;
    int64_t StartTime = kNoTime, StartTimeScaled = kNoTime, Duration = kNoTime, DurationScaled = kNoTime;
    int64_t BitRate = 0;
    int Height = 0, Width = 0;
    float SampleAspectRatio = 0, DisplayAspectRatio = 0;
    TRational SAR, DAR;
    std::string PixFmt;
    TRational FrameRate;    // the rate FFmpeg guesses (may be a container's time base, such as ASF's 1000/1)
    TRational AvgFrameRate; // pictures over time as the container tells them; 0/1 when it does not
};

struct TAudioStreamInfo {
    std::string Language, CodecName;
    int64_t StartTime = kNoTime, StartTimeScaled = kNoTime, Duration = kNoTime, DurationScaled = kNoTime;
    int64_t BitRate = 0;
    int Channels = 0, SampleRate = 0;
    std::string SampleFormat;
};

class TFFDecoder {
public:
    ~TFFDecoder();
    // formatName empty: detect. False with LastErrMsg when the file cannot be opened or read.
    bool LoadFile(const std::string& fileName, const std::string& formatName = {});
    void CloseFile();
    bool IsOpen() const { return ctx_ != nullptr; }

    std::string FormatName() const;
    std::string FormatLongName() const;
    const std::string& FileName() const { return fileName_; }
    int64_t FileSize() const;
    TFileStreamInfo FileStreamInfo() const;
    TVideoStreamInfo FirstVideoStreamInfo() const { return VideoStreamInfo(FirstVideoStreamIndex()); }
    TAudioStreamInfo FirstAudioStreamInfo() const { return AudioStreamInfo(FirstAudioStreamIndex()); }
    TVideoStreamInfo VideoStreamInfo(int streamIndex) const;
    TAudioStreamInfo AudioStreamInfo(int streamIndex) const;
    bool IsAudioStream(int streamIndex) const;
    bool IsVideoStream(int streamIndex) const;
    int StreamCount() const;
    int VideoStreamCount() const;
    int AudioStreamCount() const;
    int SubtitleStreamCount() const;
    int FirstVideoStreamIndex() const;
    int FirstAudioStreamIndex() const;
    const std::string& ForceFormat() const { return forceFormat_; }
    void SetForceFormat(const std::string& name) { forceFormat_ = name; }
    const std::string& LastErrMsg() const { return lastErrMsg_; }

private:
    int CountOf(AVMediaType type) const;
    const AVStream* Stream(int index) const;

    InputFormatPtr ctx_;
    std::string fileName_;
    std::string forceFormat_;
    std::string lastErrMsg_;
};

} // namespace clivora::engine
