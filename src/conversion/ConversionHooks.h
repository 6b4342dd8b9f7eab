#pragma once
// The handlers the conversion engines call for every frame of a task that asks for them: the
// picture and text overlays drawn into each decoded picture inside their time windows, and the
// channel filter that silences one side of a stereo output. They run on the conversion threads,
// read the task's values afresh each call, write only into the frame they are given and touch
// no window. Plain functions; nothing is owned.
#include "engine/EngineTypes.h"

#include <cstdint>
#include <utility>

struct AVFrame;

namespace clivora {

namespace engine {
class TFFEncoder;
}

// Draws the task's picture overlay, then its text overlay (on top), into a BGRA frame at pts;
// the bitmap holds the part of the frame from column originX and row originY on.
void DrawTaskOverlays(const engine::TOutputOptions& o, engine::TBitmap& frame, int64_t pts, int originX = 0,
                      int originY = 0);
// The parts of a w × h frame at pts that the overlays draw on (none: nothing to draw).
engine::THookRows TaskOverlayRows(const engine::TOutputOptions& o, int64_t pts, int w, int h);

// Silences the channel the task's filter names (1 the right, 2 the left) in an audio frame of
// two channels, in the frame's own sample format, packed or planar. Other frames stay.
void SilenceTaskChannel(const engine::TOutputOptions& o, AVFrame* f);

// The engine events: attached to every conversion engine.
void FFVCLVideoInputHook(engine::TFFEncoder& engine, engine::THookInfo& info);
engine::THookRows FFVCLVideoHookRows(engine::TFFEncoder& engine, int taskIndex, int64_t pts, int w, int h);
void FFVCLAudioHook(engine::TFFEncoder& engine, int taskIndex, int64_t pts, AVFrame* frame, int size,
                    int sampleRate, int channels, int sampleFormat);

} // namespace clivora
