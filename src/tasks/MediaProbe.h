#pragma once
// What a source holds, from MediaInfo and the engine's decoder, into the task's settings
// (IFP_ fields), the node's length and its audio track labels; and the audio track box.
#include "profiles/TOutFileSet.h"

#include <QString>
#include <QStringList>

namespace clivora {

namespace engine {
class TFFDecoder;
}
class TMediaInfo;

// Fills S's source facts. The decoder must hold the source open (a source it cannot open is
// reported by the adding path and never probed). Returns the MediaInfo duration in µs (0 when
// it has none).
// info: MediaInfo already opened on path (the adding path opens it once for both readers);
// without it each reader opens its own.
// The video bit rate (bit/s) MediaInfo names, else one estimated from the file's overall rate
// (or its size and duration) less the audio; 0 when there is no video or nothing to go on.
int64_t EstimateVideoBitRate(const TMediaInfo& info, int64_t fileBytes, int64_t durationUs, bool hasVideo);

void ProbeSource(const QString& path, TOutFileSet& S, const engine::TFFDecoder& decoder,
                 const TMediaInfo* info = nullptr);

// One line per audio stream of the decoder: language and title, codec, channels, stream index.
// Length (µs) becomes MediaInfo's duration when that is above 0.
void ReadAudioLabels(const QString& path, const engine::TFFDecoder& decoder, double& Length, QStringList& AudioList,
                     const TMediaInfo* info = nullptr);

// The label text of one audio stream (without MediaInfo: language and title empty).
QString AudioTrackLabel(const QString& language, const QString& title, const QString& codecName, int channels,
                        int streamIndex);

// The items of the audio box for a file task, and which is selected.
struct TAudioBox {
    QStringList Items;
    int Selected = 0;
};
TAudioBox FillAudioBox(const QStringList& AudioList, int AudioIndex);

// What choosing item n of the audio box means for a task.
struct TAudioChoice {
    QString Option;             // for MyExtOptions
    int IFP_AudioTrackIndex = -1;
    int InputChannels = -1;     // -1: unchanged
    QString Message;            // an error to show; then nothing else changes but the selection
    bool SelectFirst = false;
    int PlayerStream = -1;      // the preview player switches to this stream (-1: no change)
    bool PlayerMute = false;
};
TAudioChoice AudioTrackOption(const QStringList& items, int n, const QString& profileStr, bool subtitleEnabled);

// True for a profile without any video setting.
bool IsAudioOnlyProfile(const QString& profileStr);

} // namespace clivora
