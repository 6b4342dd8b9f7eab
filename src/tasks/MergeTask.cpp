#include "tasks/MergeTask.h"

#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"

#include <algorithm>
#include <unordered_set>

namespace clivora {
namespace {

bool IsMemberKind(const TTaskNode* n) {
    const int k = n->Rec.ImageIndex;
    return k == nkDVDChecked || k == nkDVDUnchecked || k == nkFile;
}

bool HasVideo(const TOutFileSet& S) { return S.IFP_FirstVideoStreamIndex >= 0; }
bool HasAudio(const TOutFileSet& S) { return S.IFP_FirstAudioStreamIndex >= 0; }

// The nodes of the list that can be members, each once, in tree order: members follow the list,
// not the order in which the user happened to select the rows.
std::vector<TTaskNode*> InTreeOrder(const TTaskTree& tree, const std::vector<TTaskNode*>& nodes) {
    const std::unordered_set<const TTaskNode*> wanted(nodes.begin(), nodes.end());
    std::vector<TTaskNode*> out;
    tree.ForEachNode([&](TTaskNode* n) {
        if (wanted.count(n) && IsMemberKind(n))
            out.push_back(n);
    });
    return out;
}

// A member's record: a copy of its source's with Merged set; the tree gives it no check box.
TMyRec MemberTemplate(const TMyRec& src) {
    TMyRec t = TTaskTree::CopyTemplate(src);
    t.Merged = true;
    return t;
}

// What the joined output can have at most: the smallest picture and sound of the members.
struct TJoinedFacts {
    int VideoBitRate = 100000000;
    bool VideoBitRateGuessed = false;
    double AudioBitRate = 100000000.0;
    int Width = 10000, Height = 10000;
    int SampleRate = 44100;
    double FrameRate = 29.976;
    QString DisplayAspectRatio;
    int FirstVideoStream = -1, FirstAudioStream = -1;
    uint8_t Channels = 0;

    // A member without video (or sound) has only stand-in values for it, which must not shrink
    // the joined picture (or sound).
    void Fold(const TOutFileSet& S) {
        if (HasVideo(S)) {
            if (S.IFP_VideoBitRate < VideoBitRate) {
                VideoBitRate = S.IFP_VideoBitRate;
                VideoBitRateGuessed = S.IFP_VideoBitRateGuessed;
            }
            // A frame narrower or lower than the current one replaces both sides.
            if (S.IFP_VideoWidth < Width || S.IFP_VideoHeight < Height) {
                Width = S.IFP_VideoWidth;
                Height = S.IFP_VideoHeight;
            }
            FrameRate = std::min(FrameRate, S.IFP_VideoFrameRate);
            DisplayAspectRatio = S.IFP_DisplayAspectRatio; // the last member's
            if (FirstVideoStream < 0)
                FirstVideoStream = S.IFP_FirstVideoStreamIndex;
        }
        if (HasAudio(S)) {
            AudioBitRate = std::min(AudioBitRate, S.IFP_AudioBitRate);
            SampleRate = std::min(SampleRate, S.IFP_AudioSampleRate);
            Channels = std::max(Channels, S.IFP_InputChannels);
            if (FirstAudioStream < 0)
                FirstAudioStream = S.IFP_FirstAudioStreamIndex;
        }
    }

    void ApplyTo(TOutFileSet& S) const {
        S.IFP_VideoBitRate = VideoBitRate;
        S.IFP_VideoBitRateGuessed = VideoBitRateGuessed;
        S.IFP_AudioBitRate = AudioBitRate;
        S.IFP_VideoWidth = Width;
        S.IFP_VideoHeight = Height;
        S.IFP_AudioSampleRate = SampleRate;
        S.IFP_VideoFrameRate = FrameRate;
        S.IFP_DisplayAspectRatio = DisplayAspectRatio;
        // A fix beyond the minima: the option builders decide from these whether the joined
        // output has video and sound and how many channels come in. A fresh settings object
        // claims video and sound and no channels, so without them a merge of sound-only files
        // would be given a picture and a profile's channel count would never apply.
        S.IFP_FirstVideoStreamIndex = FirstVideoStream;
        S.IFP_FirstAudioStreamIndex = FirstAudioStream;
        S.IFP_InputChannels = Channels;
    }
};

} // namespace

std::vector<TTaskNode*> MergeAllCandidates(const TTaskTree& tree) {
    std::vector<TTaskNode*> out;
    tree.ForEachNode([&](TTaskNode* n) {
        if (!IsMemberKind(n) || n->Rec.Merged)
            return;
        const bool root = n->Parent == nullptr;
        const bool titleBelowRoot = n->Rec.ImageIndex == nkDVDChecked && n->Parent && !n->Parent->Parent;
        if (root || titleBelowRoot)
            out.push_back(n);
    });
    return out;
}

TTaskNode* AddMergeTask(TTaskTree& tree, const std::vector<TTaskNode*>& candidates, const TMergeContext& ctx) {
    const std::vector<TTaskNode*> sources = InTreeOrder(tree, candidates);
    if (sources.size() < 2)
        return nullptr;

    TMainState& state = tree.State();
    TMyRec t;
    t.ImageIndex = nkMerge;
    t.Caption = ctx.Title + QString::number(++state.MergeCount);
    t.FileExt = GetProfileFileExt(ctx.ProfileStr);
    TTaskNode* merge = tree.AddNode(t, nullptr);
    TMyRec& m = merge->Rec;
    m.InputLength = m.Length = 0;
    auto S = TOutFileSet::ForProfile(ctx.ProfileStr, ctx.Profile1, ctx.Profile2);
    S->IFP_FileIndex = nkMerge;
    S->IFP_Caption = m.Caption;

    TJoinedFacts facts;
    for (TTaskNode* src : sources) {
        const TMyRec& r = src->Rec;
        TTaskNode* member = tree.AddNode(MemberTemplate(r), merge);
        member->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        member->Rec.AudioList = r.AudioList;
        member->Rec.AudioIndex = r.AudioIndex;
        if (r.OutFileSet) {
            const TOutFileSet& C = *r.OutFileSet;
            facts.Fold(C);
            member->Rec.OutFileSet->SetOutFileSet(C);
            // The engine cannot join RealMedia, cut members or burn in subtitles: a script must.
            if (C.IFP_IsRealVideo || C.chkCutClipChecked || C.SubtitleEnabled)
                m.MergedUseInCore = false;
        }
        m.InputFileNameList << r.InputFileName;
        if (r.ImageIndex != nkFile)
            m.MergeHasDVDs = true;
        m.InputLength += r.InputLength;
        m.Length += r.Length;
        tree.SetChecked(src, false);
    }

    facts.ApplyTo(*S);
    m.OutputSize = SizeEstimateText(GetVedioBitRate(ctx.ProfileStr), m.InputLength);
    S->FileName = sources.front()->Rec.InputFileName;
    m.OutputFileName = tree.MakeUniqueOutputName(state.OutPath + m.Caption + m.FileExt, merge);
    S->OutputFileName = m.OutputFileName;
    m.OutFileSet = std::move(S);
    tree.NodeChanged(merge);
    return merge;
}

} // namespace clivora
