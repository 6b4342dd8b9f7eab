#pragma once
// Turns a clip's operation graph into one libavfilter graph description: sources become
// movie/amovie filters, every node its filter, a stream used by several operations gets a
// split/asplit with one output per use, and the clip's video and audio end at the open
// outputs [vout] and [aout]. Subtitle pictures enter through open inputs [pic0], [pic1] ...,
// listed in Pictures in that order. Pure; any thread.
#include "engine/script/ClipValue.h"

#include <string>
#include <vector>

namespace clivora::engine::script {

struct TScriptGraph {
    std::string Description;
    bool HasVideo = false, HasAudio = false;
    std::vector<std::shared_ptr<TSubtitlePictures>> Pictures;

    // withVideo/withAudio leave a stream out (one the output does not use is not decoded).
    static TScriptGraph Build(const TClip& clip, bool withVideo = true, bool withAudio = true);
};

} // namespace clivora::engine::script
