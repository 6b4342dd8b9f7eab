#include "conversion/Preparation.h"

#include "common/Numbers.h"
#include "common/TimeText.h"
#include "i18n/Language.h"
#include "profiles/ProfileStr.h"
#include "tasks/TMyRec.h"
#include "tasks/TaskNode.h"

#include <QFile>
#include <QRegularExpression>
#include <exception>

namespace clivora {
namespace {

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

void Build(TPreparedTask& p, TOutFileSet& S, const TBuildContext& ctx, const QString& input) {
    SetInputOptions(p.Input, S);
    if (!input.isEmpty())
        p.Input.FileName = Encoded(input);
    SetOutputOptions(p.Output, S, ctx);
    p.InputFileName = QFile::decodeName(QByteArray::fromStdString(p.Input.FileName));
    p.OutputFileName = S.OutputFileName;
}

bool IsClip(const TTaskNode& node) {
    return node.Rec.Trimed && node.Rec.OutFileSet && node.Parent && node.Parent->Rec.ImageIndex == nkTrim;
}

// Which line of the trim-merge script in memo cuts which clip of the group.
std::vector<std::pair<int, QString>> TrimLines(const TTaskNode& group, const QStringList& memo) {
    std::vector<const TTaskNode*> clips;
    for (const auto& child : group.Children)
        if (child->Rec.OutFileSet) clips.push_back(child.get());
    std::vector<std::pair<int, QString>> lines;
    size_t k = 0;
    for (int i = 0; i < memo.size() && k < clips.size(); ++i)
        if (memo[i].contains(QStringLiteral("Trim(clip1,")))
            lines.emplace_back(i + 1, ClipNameOf(*clips[k++]));
    return lines;
}

} // namespace

QString ClipNameOf(const TTaskNode& clip) {
    int n = 1;
    if (clip.Parent)
        for (size_t i = 0; i < clip.Parent->Children.size(); ++i)
            if (clip.Parent->Children[i].get() == &clip) n = static_cast<int>(i) + 1;
    const TOutFileSet* S = clip.Rec.OutFileSet.get();
    const QString range =
        S ? FormatTimeText(S->trcPreviewSelStart) + u'-' + FormatTimeText(S->trcPreviewSelEnd) : QString();
    return QStringLiteral("%1 %2 (%3)").arg(Tr(LK::OutputSettings_Clip)).arg(n).arg(range);
}

QString NameTheClip(const TTaskNode& node, const std::vector<std::pair<int, QString>>& clipLines,
                    const QString& text) {
    if (IsClip(node)) return ClipNameOf(node) + QStringLiteral(": ") + text;
    // The frame server ends a failure inside the script's try with "(line N)".
    static const QRegularExpression lineOf(QStringLiteral("\\(line ([0-9]+)\\)"));
    const QRegularExpressionMatch m = lineOf.match(text);
    if (m.hasMatch())
        for (const auto& [line, name] : clipLines)
            if (line == m.captured(1).toInt()) return name + QStringLiteral(": ") + text;
    return text;
}

TPreparedTask PrepareTask(TOutFileSet& S, const TBuildContext& ctx, const TScriptEnv* env, QStringList* memo,
                          TMyRec* rec) {
    TPreparedTask p;
    p.SourceFileName = S.FileName;
    S.hasAutoPadBlackBar = false;
    S.hasAutoCropLeftRight = false;
    S.ChangeToDisplayAspectRatio = S.IFP_DisplayAspectRatio;
    // What a script did last time must not keep the builders from cropping or cutting now.
    S.toAVSFile = false;
    S.AVSFile.Cliped = false;
    try {
        QString input;
        if (env && memo && rec && TaskNeedsScript(*rec, *env->State)) {
            input = AddSubTitle_AVSfile(*rec, *memo, *env);
            p.ScriptText = memo->join(u'\n');
        }
        const QString name = input.isEmpty() ? S.FileName : input;
        S.toAVSFileName.clear();
        if (name.contains(QStringLiteral(".avs")) && name.contains(QStringLiteral("~temp"))) {
            S.toAVSFileName = name;
            if (S.MyExtOptions.contains(QStringLiteral("-map")))
                S.MyExtOptions.clear(); // a script carries one audio stream
        }
        Build(p, S, ctx, input);
    } catch (const std::exception& e) {
        p.Error = QString::fromUtf8(e.what());
    }
    // The script made the cut; the task keeps it for the next time.
    if (S.AVSFile.Cliped)
        S.chkCutClipChecked = true;
    return p;
}

namespace {

TPreparedTask PrepareNode(TTaskNode& node, const TBuildContext& ctx, const TScriptEnv& env, QStringList& memo) {
    TMyRec& r = node.Rec;
    if (!r.OutFileSet) {
        TPreparedTask p;
        p.Error = QStringLiteral("The task has no settings");
        return p;
    }
    TOutFileSet& S = *r.OutFileSet;
    if (r.ImageIndex == nkMerge && (r.MergedUseInCore || r.MergeHasDVDs)) {
        // The engine joins the members itself: one task, every member an input.
        TPreparedTask p;
        S.hasAutoPadBlackBar = false;
        S.hasAutoCropLeftRight = false;
        S.ChangeToDisplayAspectRatio = S.IFP_DisplayAspectRatio;
        S.toAVSFile = false;
        S.toAVSFileName.clear();
        if (r.InputFileNameList.size() < 2) {
            p.Error = QStringLiteral("A merge needs at least two files");
            return p;
        }
        S.FileName = r.InputFileNameList.first();
        p.SourceFileName = S.FileName;
        // The engine fits every member into the output frame keeping its shape, so the joined
        // picture is shown as the frame is: with the last member's ratio a member of another
        // shape would be shown squeezed or stretched.
        const QString res = ParseProfileStr(S.ProfileStr).V_Resolution;
        const int w = res.isEmpty() ? S.IFP_VideoWidth : ToIntOr(res.section(u'*', 0, 0), 0);
        const int h = res.isEmpty() ? S.IFP_VideoHeight : ToIntOr(res.section(u'*', 1), 0);
        if (w > 0 && h > 0 && w < 10000 && h < 10000)
            S.ChangeToDisplayAspectRatio = QString::asprintf("%.3f", static_cast<double>(w) / h);
        TBuildContext joined = ctx;
        joined.Join = true;
        try {
            Build(p, S, joined, {});
        } catch (const std::exception& e) {
            p.Error = QString::fromUtf8(e.what());
            return p;
        }
        p.Output.Join = true;
        for (qsizetype i = 1; i < r.InputFileNameList.size(); ++i)
            p.MoreInputs.push_back(Encoded(r.InputFileNameList[i]));
        return p;
    }
    if (r.ImageIndex == nkMerge || (r.ImageIndex == nkTrim && r.Checked())) {
        // The members or clips are spliced by a script that the task then reads.
        TPreparedTask p;
        // A merge's messages name the merge (the member at fault is named by the script's own
        // words); a clip group has one source.
        const QString source = r.ImageIndex == nkMerge ? r.Caption : r.InputFileName;
        try {
            if (r.ImageIndex == nkMerge)
                GetMergeAVSFile(node, memo, env);
            else
                GetTrimMergeAVSFile(node, memo, env);
        } catch (const std::exception& e) {
            p.Error = QString::fromUtf8(e.what());
            return p;
        }
        const QString script = memo.join(u'\n');
        const auto clipLines =
            r.ImageIndex == nkTrim ? TrimLines(node, memo) : std::vector<std::pair<int, QString>>{};
        p = PrepareTask(S, ctx, &env, &memo, &r);
        p.ClipLines = clipLines;
        // A merge that needs a script of its own reads the joining script through it: both show.
        p.ScriptText = p.ScriptText.isEmpty() ? script : script + QStringLiteral("\n\n") + p.ScriptText;
        p.SourceFileName = source;
        return p;
    }
    return PrepareTask(S, ctx, &env, &memo, &r);
}

} // namespace

TPreparedTask PrepareNodeTask(TTaskNode& node, const TBuildContext& ctx, const TScriptEnv& env, QStringList& memo) {
    QHash<QString, QString> originals;
    TScriptEnv noting = env;
    noting.SubtitleOriginals = &originals;
    TPreparedTask p = PrepareNode(node, ctx, noting, memo);
    p.SubtitleOriginals = originals;
    return p;
}

} // namespace clivora
