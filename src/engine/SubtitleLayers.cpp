/*
 * Builds and edits the time spans that say when each subtitle layer shows and at which subtitle
 * time. Trims cut the spans to a window and move them to start at zero. Splices put a second set
 * of layers after the first and merge layers that share a source pointer. SameSubtitles compares
 * by content rather than by pointer, and SubtitleTimeAt answers for a single time. All times are
 * in microseconds, and sums saturate at the int64 ends.
 */
#include "engine/SubtitleLayers.h"

#include <algorithm>

namespace clivora::engine {
namespace {

// a + b without running past the ends of the timeline.
int64_t Add(int64_t a, int64_t b) {
    int64_t r = 0;
    // On overflow the result is pinned to the end that b pushes towards, so an INT64_MAX end stays
    // open after a shift.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// The spans within [fromUs, toUs), moved by -offsetUs.
void Cut(const TSubtitleLayer& in, int64_t fromUs, int64_t toUs, int64_t offsetUs, TSubtitleLayer& out) {
    for (const TSubtitleSpan& s : in.Spans) {
        const int64_t a = std::max(s.FromUs, fromUs), b = std::min(s.ToUs, toUs);
        // Spans wholly outside the window give nothing.
        if (a >= b) continue;
        // Example: span [0, MAX) with shift 0, cut to [5 s, 8 s) with offset 5 s, gives [0, 3 s)
        // with shift 5 s, so timeline 0 now shows subtitle time 5 s.
        out.Spans.push_back({Add(a, -offsetUs), Add(b, -offsetUs), Add(s.ShiftUs, offsetUs)});
    }
}

} // namespace

TSubtitleLayer WholeLayer(std::shared_ptr<const TSubtitleSource> source, int64_t shiftUs) {
    TSubtitleLayer l;
    l.Source = std::move(source);
    l.Spans.push_back({0, INT64_MAX, shiftUs});
    return l;
}

TSubtitleLayers TrimLayers(const TSubtitleLayers& layers, int64_t fromUs, int64_t toUs) {
    TSubtitleLayers out;
    for (const TSubtitleLayer& l : layers) {
        TSubtitleLayer t;
        t.Source = l.Source;
        // Layers left with no span are dropped.
        Cut(l, fromUs, toUs, fromUs, t);
        if (!t.Spans.empty()) out.push_back(std::move(t));
    }
    return out;
}

TSubtitleLayers SpliceLayers(const TSubtitleLayers& a, int64_t firstUs, const TSubtitleLayers& b,
                             int64_t secondUs) {
    TSubtitleLayers out = TrimLayers(a, 0, firstUs);
    for (const TSubtitleLayer& l : b) {
        TSubtitleLayer t;
        t.Source = l.Source;
        // b's window starts at 0, and the negative offset moves its spans to begin at firstUs
        // while the shift keeps the subtitle times they show.
        Cut(l, 0, secondUs, -firstUs, t);
        if (t.Spans.empty()) continue;
        // The same subtitle on both sides (a clip spliced with itself) stays one layer.
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const TSubtitleLayer& o) { return o.Source == l.Source; });
        // a's spans all end by firstUs and b's start at firstUs or later, so appending keeps the
        // merged list in time order.
        if (same != out.end())
            same->Spans.insert(same->Spans.end(), t.Spans.begin(), t.Spans.end());
        else
            out.push_back(std::move(t));
    }
    return out;
}

bool SameSubtitles(const TSubtitleLayers& a, const TSubtitleLayers& b) {
    auto same = [](const TSubtitleLayer& x, const TSubtitleLayer& y) {
        // A null source matches only another null source.
        if (!x.Source || !y.Source) return x.Source == y.Source;
        const TSubtitleSource &p = *x.Source, &q = *y.Source;
        // Name, Embedded and Keep are left out of the comparison.
        if (p.Kind != q.Kind || p.Path != q.Path || p.StreamIndex != q.StreamIndex || p.ForceStyle != q.ForceStyle ||
            p.StyleFromProgram != q.StyleFromProgram || p.CanvasWidth != q.CanvasWidth ||
            p.CanvasHeight != q.CanvasHeight || x.Spans.size() != y.Spans.size())
            return false;
        for (size_t i = 0; i < x.Spans.size(); ++i)
            if (x.Spans[i].FromUs != y.Spans[i].FromUs || x.Spans[i].ToUs != y.Spans[i].ToUs ||
                x.Spans[i].ShiftUs != y.Spans[i].ShiftUs)
                return false;
        return true;
    };
    // Layers are compared position by position, so the same layers in another order count as
    // different.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool SubtitleTimeAt(const TSubtitleLayer& layer, int64_t timelineUs, int64_t* subtitleUs) {
    // Example: a picture at 39,999 µs tests 40,499 and so falls in a span that starts at 40,000.
    const int64_t middle = Add(timelineUs, 500); // the middle of the picture's first millisecond
    for (const TSubtitleSpan& s : layer.Spans)
        if (middle >= s.FromUs && middle < s.ToUs) {
            *subtitleUs = Add(timelineUs, s.ShiftUs);
            return true;
        }
    return false;
}

} // namespace clivora::engine
