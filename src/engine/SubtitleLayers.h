#pragma once
// Burnt-in subtitles as a source hands them to whoever shows or encodes its pictures: each layer
// names what to draw (a text subtitle file, a text or picture stream of a media file, a VobSub
// pair) and when, as spans of the source's own timeline mapped to the subtitle's time. The
// consumer draws them on the picture as it leaves its filter chain (TSubtitleDrawer), so a crop,
// a rotation or a scale never cuts or turns them. Values; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clivora::engine {

// [FromUs, ToUs) of the source's timeline shows the subtitle's time t + ShiftUs.
struct TSubtitleSpan {
    int64_t FromUs = 0;
    int64_t ToUs = INT64_MAX;
    int64_t ShiftUs = 0;
};

// What a layer draws; shared by the layers that trims and splices make of it.
struct TSubtitleSource {
    enum class TKind {
        Text,     // libass: a subtitle file, or a text stream of a media file
        Pictures, // bitmaps: a VobSub pair (Path is its .idx) or a picture stream of a media file
    };
    TKind Kind = TKind::Text;
    std::string Path;
    int StreamIndex = -1;     // the file's stream (Pictures), or its n-th subtitle stream (Text); -1: the file is the subtitle
    std::string ForceStyle;   // libass style overrides (Text)
    bool StyleFromProgram = false; // a style the program wrote: its sizes are the output frame's pixels
    bool Embedded = false;    // a stream of the source itself (an external subtitle replaces it)
    int CanvasWidth = 0, CanvasHeight = 0; // the picture the subtitle was made for (the source's)
    std::string Name;         // for messages: the file, and the stream when it is one
    std::shared_ptr<const void> Keep; // a private copy the layer reads, kept while it lives
};

struct TSubtitleLayer {
    std::shared_ptr<const TSubtitleSource> Source;
    std::vector<TSubtitleSpan> Spans; // in time order, not overlapping
};
using TSubtitleLayers = std::vector<TSubtitleLayer>;

// A fresh layer shown over the whole timeline, subtitle time = timeline time + shiftUs.
TSubtitleLayer WholeLayer(std::shared_ptr<const TSubtitleSource> source, int64_t shiftUs = 0);

// The layers of [fromUs, toUs) of a timeline, as a timeline of their own starting at 0.
TSubtitleLayers TrimLayers(const TSubtitleLayers& layers, int64_t fromUs, int64_t toUs);

// The layers of a lasting firstUs followed by b: b's move behind a's end.
TSubtitleLayers SpliceLayers(const TSubtitleLayers& a, int64_t firstUs, const TSubtitleLayers& b,
                             int64_t secondUs);

// Whether two sets of layers draw the same (the same files and streams, styles and times), so
// that a reader opening its source again (a player seeking) can keep what it has read of them.
bool SameSubtitles(const TSubtitleLayers& a, const TSubtitleLayers& b);

// The subtitle time the layer shows at timeline time t, or false when it shows nothing then. A
// picture belongs to the span its first millisecond falls in, so times a microsecond off a
// boundary (rounding between time bases) still land on the right side.
bool SubtitleTimeAt(const TSubtitleLayer& layer, int64_t timelineUs, int64_t* subtitleUs);

} // namespace clivora::engine
