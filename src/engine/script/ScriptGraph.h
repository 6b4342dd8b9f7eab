#pragma once
// Turns a clip's operation graph into one libavfilter graph description: every node becomes its
// filter, a stream used by several operations gets a split/asplit with one output per use, and
// the clip's video and audio end at the open outputs [vout] and [aout]. File streams enter
// through open inputs [src0], [src1] ... (listed in Sources). Pure; any thread.
#include "engine/script/ClipValue.h"

#include <string>
#include <vector>

namespace clivora::engine::script {

struct TScriptGraph {
    std::string Description;
    bool HasVideo = false, HasAudio = false;
    std::vector<const TStreamNode*> Sources; // File nodes, owned by the clip

    // withVideo/withAudio leave a stream out (one the output does not use is not decoded).
    // Throws TEngineException (OpenInput) for a graph too large to build.
    static TScriptGraph Build(const TClip& clip, bool withVideo = true, bool withAudio = true);
};

} // namespace clivora::engine::script
