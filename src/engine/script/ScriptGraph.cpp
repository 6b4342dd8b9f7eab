#include "engine/script/ScriptGraph.h"

#include "engine/EngineError.h"
#include "engine/script/FilterText.h"

#include <map>
#include <tuple>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clivora::engine::script {
namespace {

// Each part of a splice is read on its own: concat takes its parts one after the other, so a
// stream that two parts share, fed to both through a split, would have every frame the later
// part needs held in memory while the earlier one is read (clips out of time order, a clip
// spliced with itself). Every part is therefore built in a reading of its own (a context), with
// its own file readers; within one reading, consumers are read in step (the channels of one
// sound) and share a split as before.
class TBuilder {
public:
    TScriptGraph& out;
    explicit TBuilder(TScriptGraph& g) : out(g) {}

    // Counts how often each node is used in each reading, depth first.
    void Count(const TStreamNode* n, int context) {
        if (uses_[{n, context}]++ > 0) return;
        if (++nodes_ > kMaxNodes)
            ThrowEngineError(TEngineError::OpenInput, "the script splices its parts into more than " +
                                                          std::to_string(kMaxNodes) + " filters");
        for (size_t i = 0; i < n->Inputs.size(); ++i)
            Count(n->Inputs[i].get(), InputContext(n, i, context));
    }

    // The label of one use of the node's output, writing the node (and its split) the first time.
    std::string Use(const TStreamNode* n, int context) {
        const std::pair<const TStreamNode*, int> key{n, context};
        auto it = labels_.find(key);
        if (it == labels_.end()) {
            const std::string label = Emit(n, context);
            std::vector<std::string> outs;
            const int uses = uses_[key];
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
            it = labels_.emplace(key, std::make_pair(outs, size_t(0))).first;
        }
        auto& [outs, next] = it->second;
        return outs[next++];
    }

    void Add(const std::string& chain) {
        if (!out.Description.empty()) out.Description += ";\n";
        out.Description += chain;
    }

private:
    // Far beyond what a script the program writes makes (a few hundred), and below what the
    // filter graph takes in good time: a script that splices itself over and over stops here.
    static constexpr int kMaxNodes = 4096;

    static bool IsSplice(const TStreamNode* n) {
        return n->Kind == TStreamNode::TKind::Filter && n->Inputs.size() > 1 && n->Filter.rfind("concat=", 0) == 0;
    }

    // The reading input i of n is built in: a part of a splice gets one of its own.
    int InputContext(const TStreamNode* n, size_t i, int context) {
        if (!IsSplice(n)) return context;
        const auto key = std::make_tuple(n, i, context);
        auto it = contexts_.find(key);
        if (it == contexts_.end()) it = contexts_.emplace(key, static_cast<int>(contexts_.size()) + 1).first;
        return it->second;
    }

    std::string Emit(const TStreamNode* n, int context) {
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
            for (size_t i = 0; i < n->Inputs.size(); ++i)
                ins += "[" + Use(n->Inputs[i].get(), InputContext(n, i, context)) + "]";
            Add(ins + n->Filter + "[" + label + "]");
            break;
        }
        }
        return label;
    }

    std::map<std::pair<const TStreamNode*, int>, int> uses_;
    std::map<std::pair<const TStreamNode*, int>, std::pair<std::vector<std::string>, size_t>> labels_;
    std::map<std::tuple<const TStreamNode*, size_t, int>, int> contexts_;
    int nodes_ = 0;
    int next_ = 0;
};

} // namespace

TScriptGraph TScriptGraph::Build(const TClip& clip, bool withVideo, bool withAudio) {
    TScriptGraph g;
    TBuilder b(g);
    const TStreamNode* video = withVideo ? clip.Video.get() : nullptr;
    const TStreamNode* audio = withAudio ? clip.Audio.get() : nullptr;
    if (video) b.Count(video, 0);
    if (audio) b.Count(audio, 0);
    if (video) {
        // The picture leaves in the format the script was told it has.
        const char* format = av_get_pix_fmt_name(clip.PixelFormat);
        b.Add("[" + b.Use(video, 0) + "]" + (format ? FilterText("format", {{"pix_fmts", format}}) : "null") +
              "[vout]");
        g.HasVideo = true;
    }
    if (audio) {
        b.Add("[" + b.Use(audio, 0) + "]anull[aout]");
        g.HasAudio = true;
    }
    return g;
}

} // namespace clivora::engine::script
