/*
 * Parses ffmpeg-style option strings into input and output settings. SplitOptions breaks the text
 * into tokens. Each option takes the following token as its value, except -vn, -an and -sn on
 * output. NameAndClass splits off the stream specifier. Options the engine handles itself fill
 * fields; other output options are kept by name in Options, and other input options in
 * DecoderOptions. A -target fills a whole preset, and its named options are added only where the
 * line has not already set that name.
 */
#include "engine/OptionParser.h"

#include <cstdlib>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/rational.h>
}

namespace clivora::engine {

// Quotes toggle grouping and are dropped, so -vf "scale=640:480, fps=25" yields two tokens. A pair
// of empty quotes yields an empty token. An unclosed quote makes the rest of the text a single
// token.
std::vector<std::string> SplitOptions(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, have = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && !quoted) {
            if (have)
                out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        out.push_back(cur);
    return out;
}

// The last argument makes av_parse_time read a duration rather than a date, giving microseconds:
// "62.5" becomes 62500000. Empty text is refused before the call.
std::optional<int64_t> ParseDuration(const std::string& text) {
    int64_t us = 0;
    if (text.empty() || av_parse_time(&us, text.c_str(), 1) < 0)
        return std::nullopt;
    return us;
}

namespace {

// Splits "name:specifier" into the name and the stream class it addresses.
std::pair<std::string, char> NameAndClass(const std::string& opt) {
    // Only the first character of the specifier counts: "b:v" gives ("b", 'v'), "c:v:0" gives
    // ("c", 'v'), "c:s" gives ("c", '?') and "b" gives ("b", 0).
    const size_t colon = opt.find(':');
    if (colon == std::string::npos)
        return {opt, 0};
    const std::string specifier = opt.substr(colon + 1);
    char cls = specifier.empty() ? 0 : specifier[0];
    if (cls != 'v' && cls != 'a')
        cls = '?';
    return {opt.substr(0, colon), cls};
}

// With ifAbsent, an existing option of the same name blocks the new one if it targets the same
// class or both encoders (target 0). So "-b:v 2000000 -target pal-dvd" keeps 2000000.
void SetNamed(TOutputSettings& s, char target, const std::string& name, const std::string& value, bool ifAbsent) {
    if (ifAbsent) {
        for (const TNamedOption& o : s.Options)
            if (o.Name == name && (o.Target == target || o.Target == 0))
                return; // a value given earlier on the line stays
    }
    s.Options.push_back({target, name, value});
}

std::string ApplyTarget(TOutputSettings& s, const std::string& target) {
    std::string kind = target;
    // The norm also indexes rates below, so the order must match: PAL 25, NTSC 30000/1001, film
    // 24000/1001.
    int norm = -1; // 0 PAL, 1 NTSC, 2 film
    if (kind.rfind("pal-", 0) == 0) {
        norm = 0;
        kind = kind.substr(4);
    } else if (kind.rfind("ntsc-", 0) == 0) {
        norm = 1;
        kind = kind.substr(5);
    } else if (kind.rfind("film-", 0) == 0) {
        norm = 2;
        kind = kind.substr(5);
    }
    // A target without one of the three prefixes is refused before any setting changes.
    if (norm < 0)
        return "Could not determine the norm of target " + target + " (use pal-, ntsc- or film-)";
    static const char* const rates[] = {"25", "30000/1001", "24000/1001"};
    const bool pal = norm == 0;
    auto size = [&](int w, int h) {
        s.Width = w;
        s.Height = h;
    };
    s.Target = target;
    if (kind == "vcd") {
        s.VideoCodec = "mpeg1video";
        s.AudioCodec = "mp2";
        s.Format = "vcd";
        pal ? size(352, 288) : size(352, 240);
        s.FrameRate = rates[norm];
        SetNamed(s, 0, "g", pal ? "15" : "18", true);
        SetNamed(s, 'v', "b", "1150000", true);
        SetNamed(s, 'v', "maxrate", "1150000", true);
        SetNamed(s, 'v', "minrate", "1150000", true);
        SetNamed(s, 'v', "bufsize", "327680", true);
        SetNamed(s, 'a', "b", "224000", true);
        s.SampleRate = 44100;
        s.Channels = 2;
        SetNamed(s, 'f', "packetsize", "2324", true);
        SetNamed(s, 'f', "muxrate", "1411200", true);
        // (36000 + 3 × 1200) / 90000 = 39600 / 90000 = 0.44 seconds.
        s.MuxPreload = (36000 + 3 * 1200) / 90000.0;
    } else if (kind == "svcd") {
        s.VideoCodec = "mpeg2video";
        s.AudioCodec = "mp2";
        s.Format = "svcd";
        pal ? size(480, 576) : size(480, 480);
        s.FrameRate = rates[norm];
        s.PixelFormat = "yuv420p";
        SetNamed(s, 0, "g", pal ? "15" : "18", true);
        SetNamed(s, 'v', "b", "2040000", true);
        SetNamed(s, 'v', "maxrate", "2516000", true);
        SetNamed(s, 'v', "minrate", "0", true);
        SetNamed(s, 'v', "bufsize", "1835008", true);
        SetNamed(s, 'v', "scan_offset", "1", true);
        SetNamed(s, 'a', "b", "224000", true);
        s.SampleRate = 44100;
        SetNamed(s, 'f', "packetsize", "2324", true);
    } else if (kind == "dvd") {
        s.VideoCodec = "mpeg2video";
        s.AudioCodec = "ac3";
        s.Format = "dvd";
        pal ? size(720, 576) : size(720, 480);
        s.FrameRate = rates[norm];
        s.PixelFormat = "yuv420p";
        SetNamed(s, 0, "g", pal ? "15" : "18", true);
        SetNamed(s, 'v', "b", "6000000", true);
        SetNamed(s, 'v', "maxrate", "9000000", true);
        SetNamed(s, 'v', "minrate", "0", true);
        SetNamed(s, 'v', "bufsize", "1835008", true);
        SetNamed(s, 'f', "packetsize", "2048", true);
        SetNamed(s, 'f', "muxrate", "10080000", true);
        SetNamed(s, 'a', "b", "448000", true);
        s.SampleRate = 48000;
    } else if (kind.rfind("dv", 0) == 0) {
        s.Format = "dv";
        pal ? size(720, 576) : size(720, 480);
        s.PixelFormat = kind.rfind("dv50", 0) == 0 ? "yuv422p" : pal ? "yuv420p" : "yuv411p";
        s.FrameRate = rates[norm];
        s.SampleRate = 48000;
        s.Channels = 2;
    } else {
        return "Unknown target: " + target;
    }
    return {};
}

// Example: "0:a:2" gives File 0, Type 'a', Index 2. With "0:v" the type is set and Index is left
// as it was. strtol accepts a sign, so "-1" fails the range check. "1x" fails because "x" does not
// start with ":v" or ":a".
bool ParseMap(const std::string& v, TStreamMap& m) {
    // "0", "0:v", "0:a", "0:v:1", "0:a:2"
    char* end = nullptr;
    m.File = static_cast<int>(std::strtol(v.c_str(), &end, 10));
    if (end == v.c_str() || m.File < 0)
        return false;
    std::string rest(end);
    if (rest.empty())
        return true;
    if (rest.size() < 2 || rest[0] != ':' || (rest[1] != 'v' && rest[1] != 'a'))
        return false;
    m.Type = rest[1];
    rest = rest.substr(2);
    if (rest.empty())
        return true;
    if (rest[0] != ':')
        return false;
    m.Index = static_cast<int>(std::strtol(rest.c_str() + 1, &end, 10));
    // Text after the index makes the map invalid, so "0:v:1x" fails.
    return *end == 0 && m.Index >= 0;
}

} // namespace

// Every input option takes a value, because there are no flag options here. Unrecognised options
// keep their full name, specifier included: "-threads 4" is stored as ("threads", "4") and "-c:s
// x" as ("c:s", "x"). Parsing stops at the first error, so the settings may be partly filled when
// a message is returned.
std::string ParseInputOptions(const std::string& text, TInputSettings& s) {
    const std::vector<std::string> t = SplitOptions(text);
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string& opt = t[i];
        if (opt.size() < 2 || opt[0] != '-')
            return "Unexpected text in the input options: " + opt;
        if (i + 1 >= t.size())
            return "Missing argument for option " + opt;
        // The value token is consumed here, so the loop resumes at the next option.
        const std::string& val = t[++i];
        const auto [name, cls] = NameAndClass(opt.substr(1));
        if (name == "f")
            s.Format = val;
        else if ((name == "c" || name == "codec") && cls == 'v')
            s.VideoDecoder = val;
        else if ((name == "c" || name == "codec") && cls == 'a')
            s.AudioDecoder = val;
        else if (name == "vcodec")
            s.VideoDecoder = val;
        else if (name == "acodec")
            s.AudioDecoder = val;
        else if (name == "ss") {
            const auto us = ParseDuration(val);
            if (!us)
                return "Invalid duration for option -ss: " + val;
            s.StartTime = *us;
        } else
            s.DecoderOptions.emplace_back(opt.substr(1), val);
    }
    return {};
}

// Same token rules as the input parser, with three flag options that take no value. A stream
// specifier other than v or a is refused here, unlike on input. Parsing stops at the first error,
// leaving the settings partly filled.
std::string ParseOutputOptions(const std::string& text, TOutputSettings& s) {
    const std::vector<std::string> t = SplitOptions(text);
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string& opt = t[i];
        if (opt.size() < 2 || opt[0] != '-')
            return "Unexpected text in the output options: " + opt;
        const std::string bare = opt.substr(1);
        // Checked against the bare name before the argument check, so these flags work even as the
        // last token.
        if (bare == "vn") {
            s.VideoDisabled = true;
            continue;
        }
        if (bare == "an") {
            s.AudioDisabled = true;
            continue;
        }
        if (bare == "sn") {
            s.SubtitleDisabled = true;
            continue;
        }
        if (i + 1 >= t.size())
            return "Missing argument for option " + opt;
        const std::string& val = t[++i];
        const auto [name, cls] = NameAndClass(bare);
        if (cls == '?')
            return "Unsupported stream specifier in option " + opt;
        if (name == "f") {
            s.Format = val;
        } else if (name == "target") {
            if (std::string err = ApplyTarget(s, val); !err.empty())
                return err;
        } else if (((name == "c" || name == "codec") && cls == 'v') || name == "vcodec") {
            s.VideoCodec = val;
        } else if (((name == "c" || name == "codec") && cls == 'a') || name == "acodec") {
            s.AudioCodec = val;
        } else if (name == "s") {
            // av_parse_video_size accepts both "640x480" and named sizes such as "hd720".
            if (av_parse_video_size(&s.Width, &s.Height, val.c_str()) < 0)
                return "Invalid frame size for option -s: " + val;
        } else if (name == "r") {
            AVRational r{};
            // The rate is only checked for validity here; the text as written is stored, so
            // "29.97" stays text for the transcoder.
            if (av_parse_video_rate(&r, val.c_str()) < 0)
                return "Invalid frame rate for option -r: " + val;
            s.FrameRate = val;
        } else if (name == "ar") {
            // atoi reads a leading number, so "44100Hz" is taken as 44100; text without one gives
            // 0 and is refused.
            s.SampleRate = std::atoi(val.c_str());
            if (s.SampleRate <= 0)
                return "Invalid sample rate for option -ar: " + val;
        } else if (name == "ac") {
            s.Channels = std::atoi(val.c_str());
            if (s.Channels <= 0)
                return "Invalid channel count for option -ac: " + val;
        } else if (name == "aspect") {
            s.Aspect = val;
        } else if (name == "vf" || (name == "filter" && cls == 'v')) {
            s.VideoFilter = val; // the later one wins, as on the command line
        } else if (name == "map") {
            TStreamMap m;
            if (!ParseMap(val, m))
                return "Invalid stream map for option -map: " + val;
            s.Maps.push_back(m);
        } else if (name == "t") {
            const auto us = ParseDuration(val);
            if (!us)
                return "Invalid duration for option -t: " + val;
            s.Duration = *us;
        } else if (name == "pix_fmt") {
            s.PixelFormat = val;
        } else if (name == "sample_fmt") {
            s.SampleFormat = val;
        } else if (name == "tag" && cls == 'v') {
            s.VideoTag = val;
        } else if (name == "vtag") {
            s.VideoTag = val;
        } else if (name == "vol") {
            s.Volume = std::atoi(val.c_str());
        } else if (name == "async") {
            s.AudioSync = std::atoi(val.c_str());
        } else if (name == "vprofile") {
            // These old-style aliases become named options for the class they imply.
            SetNamed(s, 'v', "profile", val, false);
        } else if (name == "vstrict") {
            SetNamed(s, 'v', "strict", val, false);
        } else if (name == "astrict") {
            SetNamed(s, 'a', "strict", val, false);
        } else if (name == "ab") {
            SetNamed(s, 'a', "b", val, false);
        } else if (name == "b" && cls == 0) {
            SetNamed(s, 'v', "b", val, false);
        } else {
            // A class of 0 applies the option to both encoders.
            SetNamed(s, cls, name, val, false); // checked against FFmpeg's tables when opened
        }
    }
    return {};
}

} // namespace clivora::engine
