/*
 * Gathers what a script needs to know about a media file through FFmpeg, and keeps the costly
 * results in a cache for the whole process. ProbeSource stats the file and looks up a map under a
 * mutex. The key is the path, size, modification time and countFrames. On a miss it calls Probe.
 * Probe reads the stream facts from the container's headers. When frames must be counted, or a
 * video or audio stream gives no length, it also reads every packet without decoding. Only such
 * read-through results are stored.
 */
#include "engine/script/SourceFacts.h"

#include "engine/FFHandles.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <tuple>

namespace clivora::engine::script {
namespace {

TSourceFacts Probe(const std::string& path, bool countFrames);

// A script is evaluated when it is probed, when the engine takes it and when it converts; an
// exact frame count, or the length of a file that does not tell it, reads every packet of the
// file, so such facts are kept for a file that has not changed since (same size and
// modification time).
struct TCounted {
    // Held only around the lookup and the insert, never during Probe, so two threads may probe the
    // same file at once.
    std::mutex Lock;
    std::map<std::tuple<std::string, int64_t, int64_t, int64_t, bool>, TSourceFacts> Facts;
};

// A function-local static, so the cache is built on first use and shared by every caller.
TCounted& Counted() {
    static TCounted counted;
    return counted;
}

} // namespace

TSourceFacts ProbeSource(const std::string& path, bool countFrames) {
    struct stat st {};
    // A pipe, a device or a name that stat cannot find has no size or time that would show a
    // change, so it is probed each time and never cached.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Probe(path, countFrames);
    // The nanosecond part of the modification time lets a rewrite within the same second that
    // keeps the size still miss the cache.
    const auto key = std::make_tuple(path, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                                     static_cast<int64_t>(st.st_mtim.tv_nsec), countFrames);
    TCounted& c = Counted();
    {
        std::lock_guard lock(c.Lock);
        if (auto it = c.Facts.find(key); it != c.Facts.end())
            return it->second;
    }
    // If Probe throws, nothing is stored and the error reaches the caller.
    TSourceFacts facts = Probe(path, countFrames);
    if (!countFrames && !facts.LengthRead)
        return facts; // cheap to probe again: not kept
    std::lock_guard lock(c.Lock);
    // Drops every entry at once rather than the oldest one; the next probes of those files then
    // read them through again.
    if (c.Facts.size() > 256)
        c.Facts.clear(); // a long-running program must not grow without end
    // emplace keeps an entry another thread stored for the same key in the meantime.
    c.Facts.emplace(key, facts);
    return facts;
}

namespace {

TSourceFacts Probe(const std::string& path, bool countFrames) {
    std::string error;
    InputFormatPtr ctx = OpenInput(path, {}, &error);
    if (!ctx) throw std::runtime_error(error);
    TSourceFacts facts;
    facts.Path = path;
    facts.FormatName = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
    int subtitles = 0;
    facts.StartUs = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    const int64_t fileUs = ctx->duration == AV_NOPTS_VALUE ? 0 : ctx->duration;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        TStreamFacts s;
        s.Index = static_cast<int>(i);
        s.Type = st->codecpar->codec_type;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) s.Type = AVMEDIA_TYPE_ATTACHMENT;
        // A stream without its own duration takes the whole file's duration, or 0 when neither is
        // known.
        s.DurationUs = st->duration != AV_NOPTS_VALUE ? ToMicro(st->duration, st->time_base) : fileUs;
        if (s.Type == AVMEDIA_TYPE_VIDEO) {
            s.Width = st->codecpar->width;
            s.Height = st->codecpar->height;
            s.PixelFormat = static_cast<AVPixelFormat>(st->codecpar->format);
            s.FrameRate = av_guess_frame_rate(ctx.get(), st, nullptr);
            if (s.FrameRate.num <= 0 || s.FrameRate.den <= 0) s.FrameRate = AVRational{25, 1};
            const AVRational sar = av_guess_sample_aspect_ratio(ctx.get(), st, nullptr);
            if (sar.num > 0 && sar.den > 0) s.SampleAspect = sar;
            // Without a header count, the count is estimated from the duration. For example,
            // 10,000,000 µs at 30000/1001 gives 299.7, rounded to 300.
            s.FrameCount = st->nb_frames > 0
                               ? st->nb_frames
                               : av_rescale_rnd(s.DurationUs, s.FrameRate.num,
                                                int64_t(s.FrameRate.den) * 1000000, AV_ROUND_NEAR_INF);
        } else if (s.Type == AVMEDIA_TYPE_AUDIO) {
            s.Channels = st->codecpar->ch_layout.nb_channels;
            s.SampleRate = st->codecpar->sample_rate;
            // For example, 2,500,000 µs at 48000 Hz gives 120000 samples.
            s.SampleCount = av_rescale_rnd(s.DurationUs, s.SampleRate, 1000000, AV_ROUND_NEAR_INF);
        } else if (s.Type == AVMEDIA_TYPE_SUBTITLE) {
            const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
            s.PictureSubtitle = d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
            s.StyledText = st->codecpar->codec_id == AV_CODEC_ID_ASS || st->codecpar->codec_id == AV_CODEC_ID_SSA;
            s.Default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
            // Counts subtitle streams only, so the first subtitle stream is 0 whatever its stream
            // index.
            s.SubtitleNumber = subtitles++;
        }
        facts.Streams.push_back(s);
    }
    facts.BestVideo = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    facts.BestAudio = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (facts.BestVideo >= 0 && facts.Streams[facts.BestVideo].Type != AVMEDIA_TYPE_VIDEO)
        facts.BestVideo = -1;
    // av_find_best_stream returns a negative error code when nothing fits; every such code becomes
    // -1.
    if (facts.BestVideo < 0) facts.BestVideo = -1;
    if (facts.BestAudio < 0) facts.BestAudio = -1;
    // A file that does not tell its length (Matroska written to a pipe, a raw stream) has it
    // read from its packets: a script cuts by frame and by sample, and a length of 0 would leave
    // nothing to cut.
    auto lengthUnknown = [](const TStreamFacts& s) {
        return (s.Type == AVMEDIA_TYPE_VIDEO && s.FrameCount <= 0) ||
               (s.Type == AVMEDIA_TYPE_AUDIO && s.SampleCount <= 0);
    };
    const bool readLength = std::any_of(facts.Streams.begin(), facts.Streams.end(), lengthUnknown);
    if ((countFrames && facts.BestVideo >= 0) || readLength) {
        // Read the packets, as an index would; nothing is decoded.
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const TStreamFacts& s = facts.Streams[i];
            const bool wanted = (countFrames && s.Type == AVMEDIA_TYPE_VIDEO) || lengthUnknown(s);
            // Streams set to AVDISCARD_ALL are skipped by the demuxer, so only the wanted streams'
            // packets are counted.
            ctx->streams[i]->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        std::vector<int64_t> counts(ctx->nb_streams, 0), ends(ctx->nb_streams, 0);
        PacketPtr pkt = MakePacket();
        while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
            const int i = pkt->stream_index;
            if (i >= 0 && i < static_cast<int>(counts.size())) {
                ++counts[i];
                const AVStream* st = ctx->streams[i];
                const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                if (pkt->pts != AV_NOPTS_VALUE)
                    ends[i] = std::max(ends[i], ToMicro(pkt->pts + pkt->duration - start, st->time_base));
            }
            av_packet_unref(pkt.get());
        }
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            TStreamFacts& s = facts.Streams[i];
            if (lengthUnknown(s)) {
                // A duration already known is kept; only a missing one takes the latest packet
                // end.
                if (s.DurationUs <= 0) s.DurationUs = ends[i];
                if (s.Type == AVMEDIA_TYPE_VIDEO)
                    s.FrameCount = counts[i];
                else
                    s.SampleCount = av_rescale_rnd(s.DurationUs, s.SampleRate, 1000000, AV_ROUND_NEAR_INF);
            } else if (countFrames && s.Type == AVMEDIA_TYPE_VIDEO && counts[i] > 0) {
                s.FrameCount = counts[i];
            }
        }
        facts.FramesCounted = countFrames && facts.BestVideo >= 0;
        facts.LengthRead = readLength;
    }
    return facts;
}

} // namespace

} // namespace clivora::engine::script
