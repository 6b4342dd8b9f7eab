#include "engine/script/ScriptGraph.h"

#include "engine/script/FilterText.h"

#include <map>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clivora::engine::script {
namespace {

class TBuilder {
public:
    TScriptGraph& out;
    explicit TBuilder(TScriptGraph& g) : out(g) {}

    // Counts how often each node is used, depth first.
    void Count(const TStreamNode* n) {
        if (uses_[n]++ > 0) return;
        for (const TStreamNodePtr& in : n->Inputs)
            Count(in.get());
    }

    // The label of one use of the node's output, writing the node (and its split) the first time.
    std::string Use(const TStreamNode* n) {
        auto it = labels_.find(n);
        if (it == labels_.end()) {
            const std::string label = Emit(n);
            std::vector<std::string> outs;
            const int uses = uses_[n];
            if (uses > 1) {
                std::string split =
                    "[" + label + "]" + (n->Video ? "split" : "asplit") + "=" + std::to_string(uses);
                for (int i = 0; i < uses; ++i) {
                    outs.push_back(label + "_" + std::to_string(i));
                    split += "[" + outs.back() + "]";
                }
                Add(split);
            } else {
                outs.push_back(label);
            }
            it = labels_.emplace(n, std::make_pair(outs, size_t(0))).first;
        }
        auto& [outs, next] = it->second;
        return outs[next++];
    }

    void Add(const std::string& chain) {
        if (!out.Description.empty()) out.Description += ";\n";
        out.Description += chain;
    }

private:
    std::string Emit(const TStreamNode* n) {
        const std::string label = "s" + std::to_string(next_++);
        switch (n->Kind) {
        case TStreamNode::TKind::File: {
            const std::string in = "src" + std::to_string(out.Sources.size());
            out.Sources.push_back(n);
            Add("[" + in + "]" + (n->Video ? "null" : "anull") + "[" + label + "]");
            break;
        }
        case TStreamNode::TKind::Filter: {
            std::string ins;
            for (const TStreamNodePtr& in : n->Inputs)
                ins += "[" + Use(in.get()) + "]";
            Add(ins + n->Filter + "[" + label + "]");
            break;
        }
        }
        return label;
    }

    std::map<const TStreamNode*, int> uses_;
    std::map<const TStreamNode*, std::pair<std::vector<std::string>, size_t>> labels_;
    int next_ = 0;
};

} // namespace

TScriptGraph TScriptGraph::Build(const TClip& clip, bool withVideo, bool withAudio) {
    TScriptGraph g;
    TBuilder b(g);
    const TStreamNode* video = withVideo ? clip.Video.get() : nullptr;
    const TStreamNode* audio = withAudio ? clip.Audio.get() : nullptr;
    if (video) b.Count(video);
    if (audio) b.Count(audio);
    if (video) {
        // The picture leaves in the format the script was told it has.
        const char* format = av_get_pix_fmt_name(clip.PixelFormat);
        b.Add("[" + b.Use(video) + "]" + (format ? FilterText("format", {{"pix_fmts", format}}) : "null") +
              "[vout]");
        g.HasVideo = true;
    }
    if (audio) {
        b.Add("[" + b.Use(audio) + "]anull[aout]");
        g.HasAudio = true;
    }
    return g;
}

} // namespace clivora::engine::script
