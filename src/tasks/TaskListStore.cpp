/*
 * Keeps the task tree in a JSON file inside one folder, next to a marker file that holds a process
 * id. Snapshot turns the tree into JSON on the caller's thread. Save hands the snapshot to a
 * one-thread pool, where WriteLoop writes only the newest one waiting. Load checks the file and
 * moves any list it cannot use aside. Restore then rebuilds the nodes, turns unfinished tasks back
 * into ready ones and collects their outputs. RemovePartFiles can then delete partial files left
 * behind by writers that are no longer running. One table of field names and member pointers
 * drives both directions for the plain settings fields.
 */
#include "tasks/TaskListStore.h"

#include "common/BoundedRead.h"
#include "common/MainState.h"
#include "engine/OutputMuxer.h"
#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"
#include "tasks/TaskTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <unistd.h>
#include <variant>

namespace clivora {
namespace {

// Every plain field of the settings object, by name: one table serves writing and reading, so a
// field cannot be written under one name and read under another.
using TMember = std::variant<QString TOutFileSet::*, bool TOutFileSet::*, int TOutFileSet::*, int64_t TOutFileSet::*,
                             uint8_t TOutFileSet::*, uint32_t TOutFileSet::*, double TOutFileSet::*>;
// Name is both the JSON key and the member's name; the variant's alternative chooses which ToJson
// or FromJson instantiation handles the field.
struct TField {
    const char* Name;
    TMember Member;
};
// #x turns the member name into its key text, so key and member cannot differ.
#define CLIVORA_FIELD(x) TField{#x, &TOutFileSet::x}
const TField kSettingsFields[] = {
    CLIVORA_FIELD(FileName), CLIVORA_FIELD(toAVSFileName), CLIVORA_FIELD(OutputFileName),
    CLIVORA_FIELD(cbxProfile1ItemIndex), CLIVORA_FIELD(cbxProfile2ItemIndex), CLIVORA_FIELD(trcPreviewSelStart),
    CLIVORA_FIELD(trcPreviewSelEnd), CLIVORA_FIELD(StartPositionFrames), CLIVORA_FIELD(chkCutClipChecked),
    CLIVORA_FIELD(grpNormItemIndex), CLIVORA_FIELD(grpAspectRatioItemIndex), CLIVORA_FIELD(chkAudioVolumeChecked),
    CLIVORA_FIELD(edtAudioVolumeText), CLIVORA_FIELD(chkCropChecked), CLIVORA_FIELD(chkCropAddBarChecked),
    CLIVORA_FIELD(edtCropTopText), CLIVORA_FIELD(edtCropBottomText), CLIVORA_FIELD(edtCropLeftText),
    CLIVORA_FIELD(edtCropRightText), CLIVORA_FIELD(chkPadChecked), CLIVORA_FIELD(edtPadTopText),
    CLIVORA_FIELD(edtPadBottomText), CLIVORA_FIELD(edtPadLeftText), CLIVORA_FIELD(edtPadRightText),
    CLIVORA_FIELD(chkVertFlipChecked), CLIVORA_FIELD(chkHoriFlipChecked), CLIVORA_FIELD(chkNegateChecked),
    CLIVORA_FIELD(chkScaleChecked), CLIVORA_FIELD(chkRotateChecked), CLIVORA_FIELD(chkSetPTSChecked),
    CLIVORA_FIELD(RotateDegree), CLIVORA_FIELD(AudioFilterChennls), CLIVORA_FIELD(trbBrightnessPosition),
    CLIVORA_FIELD(trbHuePosition), CLIVORA_FIELD(trbSaturationPosition), CLIVORA_FIELD(edtScaleText),
    CLIVORA_FIELD(edtRotateText), CLIVORA_FIELD(edtSetPTSText), CLIVORA_FIELD(chkAddImageChecked),
    CLIVORA_FIELD(edtImageFileText), CLIVORA_FIELD(sEdAddImageLeftValue), CLIVORA_FIELD(sEdAddImageTopValue),
    CLIVORA_FIELD(btnTransparentColorColorValue), CLIVORA_FIELD(edtAlphaBlendValue), CLIVORA_FIELD(chkAddTextChecked),
    CLIVORA_FIELD(edtAddTextText), CLIVORA_FIELD(sEdAddTextLeftValue), CLIVORA_FIELD(sEdAddTextTopValue),
    CLIVORA_FIELD(AddTextStartTimeValue), CLIVORA_FIELD(AddTextEndTimeValue), CLIVORA_FIELD(AddImgStartTimeValue),
    CLIVORA_FIELD(AddImgEndTimeValue), CLIVORA_FIELD(MyExtOptions), CLIVORA_FIELD(SubtitleEnabled),
    CLIVORA_FIELD(SubtitleFile), CLIVORA_FIELD(SubtitleFontSize), CLIVORA_FIELD(SubMarginV),
    CLIVORA_FIELD(btnPrimaryColourValue), CLIVORA_FIELD(btnOutlineColourValue), CLIVORA_FIELD(SubtitleEncoding),
    CLIVORA_FIELD(chkCopyTimestampChecked), CLIVORA_FIELD(chkConvertToRGB32), CLIVORA_FIELD(chbUseExternaDecoderChecked),
    CLIVORA_FIELD(ProfileStr), CLIVORA_FIELD(DARChanged), CLIVORA_FIELD(hasAutoPadBlackBar),
    CLIVORA_FIELD(hasAutoCropLeftRight), CLIVORA_FIELD(ChangeToDisplayAspectRatio),
    CLIVORA_FIELD(AutoPadBlackBarOrCropLeftRight), CLIVORA_FIELD(IFP_FileIndex), CLIVORA_FIELD(IFP_VideoWidth),
    CLIVORA_FIELD(IFP_VideoHeight), CLIVORA_FIELD(IFP_VideoWidth_Original), CLIVORA_FIELD(IFP_VideoHeight_Original),
    CLIVORA_FIELD(IFP_VideoBitRate), CLIVORA_FIELD(IFP_VideoBitRateGuessed), CLIVORA_FIELD(IFP_VideoFrameRate),
    CLIVORA_FIELD(IFP_DisplayAspectRatio), CLIVORA_FIELD(IFP_AudioSampleRate), CLIVORA_FIELD(IFP_InputChannels),
    CLIVORA_FIELD(IFP_AudioBitRate), CLIVORA_FIELD(IFP_InputAudioCodec), CLIVORA_FIELD(IFP_Caption),
    CLIVORA_FIELD(IFP_IsRealVideo), CLIVORA_FIELD(IFP_IsMPEGVideo), CLIVORA_FIELD(IFP_IsMKVVideo),
    CLIVORA_FIELD(IFP_IsAVIVideo), CLIVORA_FIELD(IFP_IsTSVideo), CLIVORA_FIELD(IFP_IsMTSVideo),
    CLIVORA_FIELD(IFP_IsAsfWVP2Video), CLIVORA_FIELD(IFP_AudioTrackIndex), CLIVORA_FIELD(IFP_FirstVideoStreamIndex),
    CLIVORA_FIELD(IFP_FirstAudioStreamIndex), CLIVORA_FIELD(IFP_IOFileDuration), CLIVORA_FIELD(IFP_ForceFormat),
    CLIVORA_FIELD(IFP_ACodecIslibfaad), CLIVORA_FIELD(IFP_ACodecIswmalossless), CLIVORA_FIELD(IFP_AudioCount),
    CLIVORA_FIELD(IFP_ScanType), CLIVORA_FIELD(IFP_Format), CLIVORA_FIELD(toAVSFile), CLIVORA_FIELD(EnabledCBR),
};
#undef CLIVORA_FIELD

// Integers go through a double in JSON: exact far beyond any duration in microseconds.
template <typename T> QJsonValue ToJson(const T& v) {
    // Every other field type (int, int64_t, uint8_t, uint32_t) is widened to qint64, so even an
    // unsigned 32-bit colour keeps its value.
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, double>)
        return QJsonValue(v);
    else
        return QJsonValue(static_cast<qint64>(v));
}

// A value of the wrong type leaves the field as it was.
template <typename T> void FromJson(const QJsonValue& j, T& v) {
    if constexpr (std::is_same_v<T, QString>) {
        if (j.isString()) v = j.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (j.isBool()) v = j.toBool();
    } else if constexpr (std::is_same_v<T, double>) {
        if (j.isDouble()) v = j.toDouble();
    } else {
        // The number is read as a 64-bit integer and then cast to the field's own type.
        if (j.isDouble()) v = static_cast<T>(j.toInteger());
    }
}

QJsonArray ToJson(const QStringList& l) { return QJsonArray::fromStringList(l); }

// Non-string entries are dropped, and a value that is not an array gives an empty list.
QStringList StringList(const QJsonValue& j) {
    QStringList l;
    for (const QJsonValue& v : j.toArray())
        if (v.isString()) l << v.toString();
    return l;
}

QJsonObject SettingsToJson(const TOutFileSet& s) {
    QJsonObject o;
    for (const TField& f : kSettingsFields)
        std::visit([&](auto member) { o.insert(QLatin1String(f.Name), ToJson(s.*member)); }, f.Member);
    // The font and the script file are structs outside the table, so each is written as a nested
    // object with its own keys.
    const TFontSpec& font = s.TextFontDalog;
    o.insert(QStringLiteral("TextFontDalog"), QJsonObject{{"Name", font.Name},
                                                          {"Size", font.Size},
                                                          {"Color", static_cast<qint64>(font.Color)},
                                                          {"Style", font.Style}});
    o.insert(QStringLiteral("AVSFile"), QJsonObject{{"FileName", s.AVSFile.FileName},
                                                    {"SubtitleFile", s.AVSFile.SubtitleFile},
                                                    {"SubTitleCount", s.AVSFile.SubTitleCount},
                                                    {"Cliped", s.AVSFile.Cliped}});
    return o;
}

std::unique_ptr<TOutFileSet> SettingsFromJson(const QJsonObject& o) {
    auto s = std::make_unique<TOutFileSet>();
    // A key that is missing or holds the wrong type leaves the field at the fresh object's
    // default.
    for (const TField& f : kSettingsFields)
        std::visit([&](auto member) { FromJson(o.value(QLatin1String(f.Name)), (*s).*member); }, f.Member);
    // A missing sub-object reads as an empty object, so all four font fields keep their defaults.
    const QJsonObject font = o.value(QStringLiteral("TextFontDalog")).toObject();
    FromJson(font.value("Name"), s->TextFontDalog.Name);
    FromJson(font.value("Size"), s->TextFontDalog.Size);
    FromJson(font.value("Color"), s->TextFontDalog.Color);
    FromJson(font.value("Style"), s->TextFontDalog.Style);
    const QJsonObject avs = o.value(QStringLiteral("AVSFile")).toObject();
    FromJson(avs.value("FileName"), s->AVSFile.FileName);
    FromJson(avs.value("SubtitleFile"), s->AVSFile.SubtitleFile);
    FromJson(avs.value("SubTitleCount"), s->AVSFile.SubTitleCount);
    FromJson(avs.value("Cliped"), s->AVSFile.Cliped);
    // The overlay picture is kept as its file name; a picture that cannot be read any more is
    // reported when the task converts, as for any other task.
    if (!s->edtImageFileText.isEmpty()) {
        const QImage picture = ReadPictureFile(s->edtImageFileText);
        // Only a picture that loads is stored, converted to RGB32; otherwise AddBitmap keeps its
        // default.
        if (!picture.isNull()) s->AddBitmap = picture.convertToFormat(QImage::Format_RGB32);
    }
    return s;
}

QJsonObject NodeToJson(const TTaskNode& n) {
    const TMyRec& r = n.Rec;
    // Converted, TaskIndex, CheckBox, Checked and DVDItem are read back by RestoreNode only to
    // decide the node's check state and whether it was interrupted.
    QJsonObject o{
        {"Caption", r.Caption},
        {"FileExt", r.FileExt},
        {"elespTime", r.elespTime},
        {"OutputSize", r.OutputSize},
        {"Converted", r.Converted},
        {"CurSecond", static_cast<qint64>(r.CurSecond)},
        {"Length", r.Length},
        {"InputLength", r.InputLength},
        {"Progress", r.Progress},
        {"Merged", r.Merged},
        {"MergedUseInCore", r.MergedUseInCore},
        {"MergeHasDVDs", r.MergeHasDVDs},
        {"Trimed", r.Trimed},
        {"ImageIndex", r.ImageIndex},
        {"CheckBox", r.HasCheckBox()},
        {"Checked", r.Checked()},
        {"TaskIndex", r.TaskIndex},
        {"TitleIndex", r.TitleIndex},
        {"FileType", r.FileType},
        {"InputFileName", r.InputFileName},
        {"OutputFileName", r.OutputFileName},
        {"InputFileNameList", ToJson(r.InputFileNameList)},
        {"AudioIndex", r.AudioIndex},
        {"AudioList", ToJson(r.AudioList)},
        {"DVDItem", static_cast<bool>(r.LItem)},
    };
    // Settings are written only when the node has them, and the Children key is left out for a
    // leaf; children nest recursively in tree order.
    if (r.OutFileSet) o.insert(QStringLiteral("OutFileSet"), SettingsToJson(*r.OutFileSet));
    QJsonArray children;
    for (const auto& c : n.Children)
        children.append(NodeToJson(*c));
    if (!children.isEmpty()) o.insert(QStringLiteral("Children"), children);
    return o;
}

// The reserved kinds 0 to 2 are accepted as well; 5 and every other value are not.
bool KnownKind(int kind) {
    return kind == nkGroup || kind == nkDVDChecked || kind == nkDVDUnchecked || kind == nkMerge || kind == nkFile ||
           kind == nkTrim;
}

void RestoreNode(const QJsonObject& o, TTaskNode* parent, TTaskTree& tree, TTaskListStore::TRestored& out) {
    // A missing or non-numeric kind reads as -1 and is rejected, and so are all of that node's
    // saved children.
    const int kind = o.value(QStringLiteral("ImageIndex")).toInt(-1);
    if (!KnownKind(kind)) {
        qWarning("Saved task list: a node of unknown kind %d is passed over", kind);
        return;
    }
    // The template carries the kind, names, lengths and Merged into AddNode; the remaining fields
    // are written into the record the tree stored.
    TMyRec t;
    t.ImageIndex = kind;
    FromJson(o.value("Caption"), t.Caption);
    FromJson(o.value("FileExt"), t.FileExt);
    FromJson(o.value("OutputSize"), t.OutputSize);
    FromJson(o.value("Length"), t.Length);
    FromJson(o.value("InputLength"), t.InputLength);
    FromJson(o.value("Merged"), t.Merged);
    FromJson(o.value("TitleIndex"), t.TitleIndex);
    FromJson(o.value("InputFileName"), t.InputFileName);
    FromJson(o.value("OutputFileName"), t.OutputFileName);
    TTaskNode* n = tree.AddNode(t, parent);
    TMyRec& r = n->Rec;
    FromJson(o.value("elespTime"), r.elespTime);
    FromJson(o.value("CurSecond"), r.CurSecond);
    FromJson(o.value("Progress"), r.Progress);
    FromJson(o.value("MergedUseInCore"), r.MergedUseInCore);
    FromJson(o.value("MergeHasDVDs"), r.MergeHasDVDs);
    FromJson(o.value("Trimed"), r.Trimed);
    FromJson(o.value("FileType"), r.FileType);
    FromJson(o.value("AudioIndex"), r.AudioIndex);
    r.InputFileNameList = StringList(o.value("InputFileNameList"));
    r.AudioList = StringList(o.value("AudioList"));
    // A missing or non-boolean CheckBox keeps the check type that AddNode gave the record.
    if (o.value("CheckBox").isBool())
        r.CheckType = o.value("CheckBox").toBool() ? TCheckType::ctCheckBox : TCheckType::ctNone;
    // The state AddNode left is the default; a boolean Checked in the file replaces it.
    bool checked = r.Checked();
    FromJson(o.value("Checked"), checked);
    int taskIndex = -1;
    FromJson(o.value("TaskIndex"), taskIndex);
    bool converted = false;
    FromJson(o.value("Converted"), converted);
    // Only disc-title kinds get an item, and only when the file says one existed.
    if ((kind == nkDVDChecked || kind == nkDVDUnchecked) && o.value("DVDItem").toBool())
        r.LItem = std::make_unique<TDVDItem>();
    if (o.value("OutFileSet").isObject()) r.OutFileSet = SettingsFromJson(o.value("OutFileSet").toObject());
    // Every named input is collected, so RemovePartFiles can later be told never to delete a
    // source.
    if (!r.InputFileName.isEmpty()) out.Sources << r.InputFileName;

    // As a batch's end leaves it: a task the batch had in hand is checked again.
    if (!r.Merged && taskIndex >= 0) checked = true;
    r.CheckState = checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    // A value of 100 or more, such as 100.4, becomes exactly 100.
    if (r.Progress >= 100) {
        r.Progress = 100; // finished: stays done, with its times
    } else if (r.Progress != kProgressReady) {
        // Taken by the batch and cut off: ready again, as a new task waits.
        if (r.Progress >= 0 || converted || taskIndex >= 0) out.Interrupted << r.OutputFileName;
        r.Progress = kProgressReady;
        r.CurSecond = 0;
        r.elespTime = QStringLiteral("00:00 / 00:00");
        // The shown size is worked out again from the profile, the input and the lengths.
        if (r.OutFileSet)
            r.OutputSize = SizeEstimateText(
                OutputBitRateEstimate(r.OutFileSet->ProfileStr, r.InputFileName, r.Length), r.InputLength);
    } else if (converted || taskIndex >= 0) {
        out.Interrupted << r.OutputFileName; // handed over, cut off before its first progress
    }
    // Counts every restored node, children included.
    ++out.Nodes;
    for (const QJsonValue& c : o.value(QStringLiteral("Children")).toArray())
        if (c.isObject()) RestoreNode(c.toObject(), n, tree, out);
    // Sent after the whole subtree is in place.
    tree.NodeChanged(n);
}

bool ProcessAlive(qint64 pid) {
    // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
    // user. Ids of 0 or below count as not running, since kill would read them as process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

TTaskListStore::TTaskListStore(const QString& folder)
    : folder_(QDir(folder).absolutePath()),
      list_(QDir(folder_).filePath(QLatin1String(kListName))),
      marker_(QDir(folder_).filePath(QLatin1String(kMarkerName))) {
    // A single thread, so writes never overlap and the file is written in order.
    worker_.setMaxThreadCount(1);
}

// Waits so the pool thread cannot touch members after they are destroyed.
TTaskListStore::~TTaskListStore() { WaitForWrites(); }

QJsonObject TTaskListStore::Snapshot(const TTaskTree& tree, const TMainState& state) {
    QJsonArray nodes;
    for (const auto& n : tree.Roots())
        nodes.append(NodeToJson(*n));
    // Format, Version and Nodes are exactly what Load checks before it accepts a file.
    return QJsonObject{{"Format", "Clivora task list"},
                       {"Version", kVersion},
                       {"MergeCount", state.MergeCount},
                       {"Nodes", nodes}};
}

void TTaskListStore::Save(QJsonObject snapshot) {
    std::lock_guard lock(mutex_);
    // Replaces any snapshot not yet written: three Saves during one write lead to one more write,
    // of the third.
    waiting_ = std::move(snapshot);
    // running_ is set and cleared under the same mutex, so no snapshot is ever left waiting
    // without a loop to take it.
    if (running_) return; // the loop in hand takes it next
    running_ = true;
    worker_.start([this] { WriteLoop(); });
}

void TTaskListStore::WriteLoop() {
    for (;;) {
        QJsonObject snapshot;
        {
            std::lock_guard lock(mutex_);
            // The loop ends only when nothing waits, and it checks this under the lock.
            if (!waiting_) {
                running_ = false;
                return;
            }
            snapshot = std::move(*waiting_);
            waiting_.reset();
        }
        QString error;
        // Made again on each write, in case the folder was removed.
        QDir().mkpath(folder_);
        // QSaveFile writes to a temporary file and renames it only on commit, so a failed write
        // leaves the previous list whole.
        QSaveFile f(list_);
        if (!f.open(QIODevice::WriteOnly)) {
            error = f.errorString();
        } else {
            const QByteArray bytes = QJsonDocument(snapshot).toJson(QJsonDocument::Indented);
            if (f.write(bytes) != bytes.size() || !f.commit()) {
                // errno is taken at once, before errorString or any other call can overwrite it.
                const int err = errno;
                error = f.errorString();
                if (err != 0 && (error.isEmpty() || error == QLatin1String("Unknown error")))
                    error = QString::fromLocal8Bit(strerror(err)); // a full disk says so through errno
            }
        }
        if (!error.isEmpty()) qWarning("Cannot save the task list %s: %s", qPrintable(list_), qPrintable(error));
        // Only the latest write's outcome is kept, under the lock, because other threads read it.
        std::lock_guard lock(mutex_);
        lastOk_ = error.isEmpty();
        lastError_ = error;
    }
}

// Blocks until the running loop returns; a Save made after this starts a fresh loop.
void TTaskListStore::WaitForWrites() { worker_.waitForDone(); }

bool TTaskListStore::LastWriteOk() const {
    std::lock_guard lock(mutex_);
    return lastOk_;
}

QString TTaskListStore::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// Waits first, so a write still in flight cannot recreate the file after it is removed.
void TTaskListStore::Discard() {
    WaitForWrites();
    QFile::remove(list_);
}

TTaskListStore::TLoaded TTaskListStore::Load() {
    TLoaded result;
    // An absent list returns the default result, with nothing set aside.
    if (!QFileInfo::exists(list_)) return result;
    QString why;
    // Opened without waiting and read within the list's limit: a pipe or a device in its place
    // would hold or end every start. Such a file is set aside like any other unread list.
    const TReadFile file = ReadWholeFile(list_, TFileKind::TaskList);
    if (!file.Ok()) {
        why = file.Reason;
    } else {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.Bytes, &error);
        // A null document gives an empty object here; it is checked just below.
        const QJsonObject o = doc.object();
        if (doc.isNull()) {
            why = error.errorString();
        } else if (o.value("Format").toString() != QLatin1String("Clivora task list") || !o.value("Version").isDouble() ||
                   !o.value("Nodes").isArray()) {
            why = QStringLiteral("not a task list");
        } else if (o.value("Version").toInt() > kVersion) {
            // A newer list is also moved aside rather than read, and its TooNew status survives
            // the Garbled step below.
            result.Status = TLoad::TooNew;
            why = QStringLiteral("written by a newer Clivora (format %1)").arg(o.value("Version").toInt());
        } else {
            result.Status = TLoad::Ok;
            result.List = o;
            return result;
        }
    }
    // Every other failure, whether the read, the parse or the shape, becomes Garbled.
    if (result.Status != TLoad::TooNew) result.Status = TLoad::Garbled;
    // Kept for a look, out of the way of the next save.
    result.SetAside = list_ + QStringLiteral(".unread-") +
                      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    // If the rename fails, the file stays where it is and SetAside is returned empty.
    if (!QFile::rename(list_, result.SetAside)) result.SetAside.clear();
    qWarning("The saved task list %s is not read (%s); it was moved to %s", qPrintable(list_), qPrintable(why),
             qPrintable(result.SetAside.isEmpty() ? QStringLiteral("nowhere, it could not be renamed") : result.SetAside));
    return result;
}

TTaskListStore::TRestored TTaskListStore::Restore(const QJsonObject& list, TTaskTree& tree, TMainState& state) {
    TRestored out;
    // Entries that are not objects are skipped.
    for (const QJsonValue& n : list.value(QStringLiteral("Nodes")).toArray())
        if (n.isObject()) RestoreNode(n.toObject(), nullptr, tree, out);
    // New merges go on numbering after the restored ones.
    state.MergeCount = std::max(state.MergeCount, list.value(QStringLiteral("MergeCount")).toInt());
    // One repaint after every node is in.
    tree.AllNodesChanged();
    return out;
}

QStringList TTaskListStore::RemovePartFiles(const QStringList& outputs, qint64 pid, const QStringList& sources) {
    QStringList removed;
    // Escaped, since the suffix may contain dots or other regex characters.
    const QString suffix = QRegularExpression::escape(QString::fromLatin1(engine::TOutputMuxer::kPartSuffix));
    for (const QString& output : outputs) {
        if (output.isEmpty()) continue;
        const QFileInfo out(output);
        const QDir dir = out.absoluteDir();
        // For output a.mp4 this matches .a.mp4.1234 followed by the suffix, or .a.mp4.1234-2
        // followed by the suffix; the first number is the writer's process id.
        const QRegularExpression part(QStringLiteral("^\\.") + QRegularExpression::escape(out.fileName()) +
                                      QStringLiteral("\\.(\\d+)(-\\d+)?") + suffix + u'$');
        // Hidden is needed because every part name starts with a dot.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = part.match(name);
            if (!m.hasMatch()) continue;
            const qint64 writer = m.captured(1).toLongLong();
            // With pid above 0, only that writer's parts are candidates; otherwise any writer may
            // match. A writer that is still running is always spared.
            if ((pid > 0 && writer != pid) || ProcessAlive(writer)) continue;
            const QFileInfo file(dir.filePath(name));
            // Links and anything that is not a regular file are left alone, so a removal never
            // acts through a link.
            if (file.isSymLink() || !file.isFile()) continue;
            const QString path = file.absoluteFilePath();
            bool isSource = false;
            for (const QString& s : sources)
                isSource = isSource || QFileInfo(s).absoluteFilePath() == path;
            if (isSource) continue;
            // Only the paths actually removed are returned.
            if (QFile::remove(path)) removed << path;
        }
    }
    return removed;
}

qint64 TTaskListStore::MarkerPid() const {
    const TReadFile file = ReadWholeFile(marker_, TFileKind::Marker);
    // Returns -1 when there is no marker. Any other read failure, text that does not parse, or an
    // id of 0 or below gives 0.
    if (!file.Ok()) return file.Problem == TFileProblem::Missing ? -1 : 0;
    bool ok = false;
    const qint64 pid = file.Bytes.trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool TTaskListStore::WriteMarker(qint64 pid) {
    QDir().mkpath(folder_);
    QSaveFile f(marker_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The id ends with a newline, which MarkerPid trims off.
    f.write(QByteArray::number(pid) + '\n');
    // When commit fails, the rename does not happen and any earlier marker stays as it was.
    return f.commit();
}

// A marker that is already gone needs no handling.
void TTaskListStore::RemoveMarker() { QFile::remove(marker_); }

} // namespace clivora
