#pragma once
// Reads the option strings the program builds, in the ffmpeg command line syntax, into settings
// the transcoder applies. Only command-line-only options are handled here; everything else is
// kept as a codec, format or filter option by name and checked against FFmpeg's own tables
// when the task is opened.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clivora::engine {

// Splits at blanks; double quotes group (and are removed).
std::vector<std::string> SplitOptions(const std::string& text);

struct TStreamMap {
    int File = 0;
    char Type = 0;    // 'v', 'a' or 0 for every stream
    int Index = -1;   // within the type, -1 for all
};

struct TInputSettings {
    std::string Format;          // -f
    std::string VideoDecoder;    // -c:v
    std::string AudioDecoder;    // -c:a
    std::optional<int64_t> StartTime; // -ss, µs
    std::vector<std::pair<std::string, std::string>> DecoderOptions; // -strict, -threads ...
};

// An option name with its stream class: 'v' video encoder, 'a' audio encoder, 'f' muxer,
// 0 either encoder.
struct TNamedOption {
    char Target;
    std::string Name;
    std::string Value;
};

struct TOutputSettings {
    std::string Format;
    std::string VideoCodec, AudioCodec;
    bool VideoDisabled = false, AudioDisabled = false, SubtitleDisabled = false;
    int Width = 0, Height = 0;        // -s
    std::string FrameRate;            // -r, as written ("25", "30000/1001", "29.97")
    int SampleRate = 0;               // -ar
    int Channels = 0;                 // -ac
    std::string Aspect;               // -aspect ("16:9" or "1.778")
    std::string VideoFilter;          // the last -vf / -filter:v
    std::string PixelFormat;          // -pix_fmt
    std::string SampleFormat;         // -sample_fmt
    std::string VideoTag;             // -tag:v
    std::optional<int64_t> Duration;  // -t, µs
    int Volume = 256;                 // -vol
    int AudioSync = 0;                // -async
    double MuxPreload = 0;            // set by -target vcd
    std::string Target;               // -target as given
    std::vector<TStreamMap> Maps;     // -map
    std::vector<TNamedOption> Options; // by name, applied with av_opt_set
};

// Both return an empty string on success, else a message that names the offending option.
std::string ParseInputOptions(const std::string& text, TInputSettings& out);
std::string ParseOutputOptions(const std::string& text, TOutputSettings& out);

// "00:01:02.500", "62.5" or "62500ms" style durations; nullopt when unreadable.
std::optional<int64_t> ParseDuration(const std::string& text);

} // namespace clivora::engine
