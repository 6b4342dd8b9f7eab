/*
 * Takes profile strings apart into the editor's value lists, puts the lists' texts back into a
 * profile value, checks typed values and asks the engine whether a profile would be refused.
 * SplitProfileString cuts a string into category, key, head, parameters and lists.
 * ParseProfileChoices reads the parameters and lists into TProfileChoices, and BuildProfileValue
 * goes the other way from TSettingsTexts and the table string, reusing its head. Parameters and
 * lists are each eight "&"-separated fields in the order iRes to iABr, and entries within a list
 * are "|"-separated. No function keeps state between calls.
 */
#include "profiles/SettingsValues.h"

#include "engine/OptionParser.h"
#include "engine/Transcoder.h"
#include "options/OutputOptions.h"
#include "profiles/ProfileStr.h"
#include "profiles/TOutFileSet.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace clivora {

namespace {

// Separates category, key, name, file formats and the rest of a profile string.
const QString kSep = QStringLiteral("||");
const QString kOriginal = QStringLiteral("Original");
constexpr int kListCount = 8;
// Field positions shared by the parameter and list parts: frame size, video encoder, frame rate,
// video bit rate, sample rate, audio encoder, channels, audio bit rate.
enum { iRes, iVEnc, iFps, iVBr, iRate, iAEnc, iCh, iABr };

// Splits at sep into exactly n parts; missing ones are empty, the last keeps any further seps.
QStringList SplitPadded(const QString& text, QChar sep, int n) {
    // For example "a&b&c&d" with n 3 gives a, b, c&d, and "a" with n 3 gives a, empty, empty.
    QStringList parts = text.split(sep);
    while (parts.size() > n) {
        parts[n - 1] += sep + parts[n];
        parts.removeAt(n);
    }
    while (parts.size() < n)
        parts << QString();
    return parts;
}

// "Original" as the lists show it.
QString Shown(const QString& item, const QString& original) {
    return item == kOriginal ? original : item;
}

QStringList Items(const QString& list) {
    // QString::split on an empty string yields one empty item, so an empty list is caught first
    // and ends up with no entries.
    return list.isEmpty() ? QStringList() : list.split(u'|');
}

int IndexOf(const QStringList& items, const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, cs) == 0) return i;
    return -1;
}

void SelectFirst(TValueList& l) {
    l.Index = l.Items.isEmpty() ? -1 : 0;
    l.Text = l.Items.value(0);
}

void Select(TValueList& l, int i) {
    l.Index = i;
    l.Text = l.Items[i];
}

// Frame size and frame rate: an empty field means the source's value, shown as "Original". The
// value is the list's text even when it is no entry (a typed value of a user profile).
void SelectKeepable(TValueList& l, const QString& value, const QString& original, bool insert) {
    SelectFirst(l);
    if (l.Items.isEmpty())
        return; // an audio-only profile's video lists stay empty, so its video group stays off
    // An empty field and the literal "Original" both show as the original text, while a typed size
    // such as 720*576 shows as given.
    const QString shown = value.isEmpty() ? original : Shown(value, original);
    l.Text = shown;
    // When the value is no entry and insert is false, as for the frame size, Index stays -1 and
    // the typed text remains the list's text.
    l.Index = -1;
    if (const int i = IndexOf(l.Items, shown); i >= 0) {
        Select(l, i);
    } else if (insert) {
        l.Items.insert(0, shown);
        Select(l, 0);
    }
}

// Bit rates and the sample rate: a value that is no entry becomes the first entry.
void SelectOrInsert(TValueList& l, const QString& value) {
    SelectFirst(l);
    if (value.isEmpty()) return;
    if (const int i = IndexOf(l.Items, value); i >= 0) {
        Select(l, i);
        return;
    }
    if (l.Items.isEmpty() && value == QStringLiteral("0"))
        return; // no video bit rate in an audio-only profile
    l.Items.insert(0, value);
    Select(l, 0);
}

void SelectEncoder(TValueList& l, const QString& value) {
    SelectFirst(l);
    // Case-insensitive because ParseProfileChoices upper-cases the entries while the string holds
    // encoders lower-cased by BuildProfileValue; an unknown encoder falls back to the first entry.
    if (const int i = IndexOf(l.Items, value, Qt::CaseInsensitive); i >= 0) Select(l, i);
}

bool PositiveInt(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v > 0;
}

bool PositiveDecimal(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The isfinite test keeps infinity and NaN texts from passing as positive values.
    return ok && std::isfinite(v) && v > 0;
}

} // namespace

bool TProfileChoices::VideoEnabled() const {
    return !Resolution.Items.isEmpty() || !VEncoder.Items.isEmpty() || !FrameRate.Items.isEmpty() ||
           !VBitRate.Items.isEmpty();
}

TProfileParts SplitProfileString(const QString& profileStr) {
    TProfileParts p;
    qsizetype a = profileStr.indexOf(kSep);
    if (a < 0) {
        p.Category = profileStr;
        return p;
    }
    p.Category = profileStr.left(a);
    const qsizetype b = profileStr.indexOf(kSep, a + 2);
    if (b < 0) {
        p.Key = profileStr.mid(a + 2);
        return p;
    }
    p.Key = profileStr.mid(a + 2, b - a - 2);
    const QString rest = profileStr.mid(b + 2);
    // The head ends at the first "@" after Name||FileFormats||, so a name may hold "@", "&" or "+".
    qsizetype headFrom = rest.indexOf(kSep);
    // headFrom becomes the second "||" of rest, the one after FileFormats, or -1 when rest holds
    // fewer than two, in which case the "@" search starts at the beginning.
    headFrom = headFrom < 0 ? -1 : rest.indexOf(kSep, headFrom + 2);
    const qsizetype at = rest.indexOf(u'@', headFrom < 0 ? 0 : headFrom + 2);
    if (at < 0) {
        p.Head = rest;
        return p;
    }
    // For "A@B||MP4||3&mp4@640*480&h264" the head is "A@B||MP4||3&mp4@", keeping its "@" so
    // BuildProfileValue can append the parameters directly.
    p.Head = rest.left(at + 1);
    const QString body = rest.mid(at + 1);
    const qsizetype plus = body.indexOf(u'+');
    p.Params = plus < 0 ? body : body.left(plus);
    // Lists keeps its leading "+", which both ParseProfileChoices and BuildProfileValue drop with
    // mid(1).
    p.Lists = plus < 0 ? QString() : body.mid(plus);
    return p;
}

TProfileChoices ParseProfileChoices(const QString& profileStr, const QString& original) {
    const TProfileParts parts = SplitProfileString(profileStr);
    const QStringList lists = SplitPadded(parts.Lists.mid(1), u'&', kListCount);
    const QStringList values = SplitPadded(parts.Params, u'&', kListCount);
    TProfileChoices c;
    for (const QString& item : Items(lists[iRes]))
        c.Resolution.Items << Shown(item, original);
    for (const QString& item : Items(lists[iVEnc]))
        c.VEncoder.Items << item.toUpper();
    for (const QString& item : Items(lists[iFps]))
        c.FrameRate.Items << Shown(item, original);
    c.VBitRate.Items = Items(lists[iVBr]);
    // The audio lists always get their last item, even an empty one.
    c.SampleRate.Items = lists[iRate].split(u'|');
    for (const QString& item : lists[iAEnc].split(u'|'))
        c.AEncoder.Items << item.toUpper();
    c.ABitRate.Items = lists[iABr].split(u'|');

    // The frame size never inserts a typed value and keeps it as text with Index -1; the frame
    // rate inserts it as entry 0.
    SelectKeepable(c.Resolution, values[iRes], original, false);
    SelectEncoder(c.VEncoder, values[iVEnc]);
    SelectKeepable(c.FrameRate, values[iFps], original, true);
    SelectOrInsert(c.VBitRate, values[iVBr]);
    SelectOrInsert(c.SampleRate, values[iRate]);
    SelectEncoder(c.AEncoder, values[iAEnc]);
    bool ok = false;
    const int ch = values[iCh].toInt(&ok);
    // A missing or out-of-range channel field, such as "" or "5", means stereo.
    c.Channel = ok && ch >= 0 && ch <= 2 ? ch : 2;
    SelectOrInsert(c.ABitRate, values[iABr]);
    return c;
}

QString BuildProfileValue(const QString& tableStr, const TSettingsTexts& t, const QString& original) {
    const TProfileParts parts = SplitProfileString(tableStr);
    // Without a "+" part the result carries no lists, and typed values are not offered to any
    // list.
    const bool hasLists = !parts.Lists.isEmpty();
    QStringList lists = SplitPadded(parts.Lists.mid(1), u'&', kListCount);
    // A typed value joins its list unless the list offers it already.
    auto offer = [&](int i, const QString& text) {
        if (!hasLists || text.isEmpty() || Items(lists[i]).contains(text)) return;
        // E.g. lists[iRes] "Original|640*480" with a typed 720*576 becomes
        // "Original|640*480|720*576".
        lists[i] = lists[i].isEmpty() ? text : lists[i] + u'|' + text;
    };
    auto keepable = [&](int i, const QString& text) {
        if (text == original) return QString(); // an empty field keeps the source's value
        offer(i, text);
        return text;
    };
    QStringList params;
    params << keepable(iRes, t.Resolution);
    // Encoders go back lower case, and an encoder showing the original text becomes an empty
    // field.
    params << (t.VEncoder == original ? QString() : t.VEncoder.toLower());
    params << keepable(iFps, t.FrameRate);
    offer(iVBr, t.VBitRate);
    params << t.VBitRate;
    params << t.SampleRate;
    params << (t.AEncoder == original ? QString() : t.AEncoder.toLower());
    // Clamped to 0..2, the same range ParseProfileChoices accepts when reading the channel back.
    params << QString::number(std::clamp(t.Channel, 0, 2));
    offer(iABr, t.ABitRate);
    params << t.ABitRate;
    // Category and key are not part of the result; the head is taken unchanged from the table
    // string.
    return parts.Head + params.join(u'&') + (hasLists ? u'+' + lists.join(u'&') : QString());
}

TSettingsField CheckSettingsValues(const TSettingsTexts& t, bool videoEnabled, const QString& original) {
    if (videoEnabled) {
        // A frame size without "*" is not checked here; with one, the first "*" is removed and the
        // digits must make a positive int, so "640*480" passes as 640480.
        if (t.Resolution != original && t.Resolution.contains(u'*')) {
            QString digits = t.Resolution;
            digits.remove(digits.indexOf(u'*'), 1);
            if (!PositiveInt(digits)) return TSettingsField::Resolution;
        }
        if (t.FrameRate != original && !PositiveDecimal(t.FrameRate)) return TSettingsField::FrameRate;
        if (t.VBitRate != original && !PositiveInt(t.VBitRate)) return TSettingsField::VBitRate;
    }
    // The audio bit rate is checked whatever the video group's state, and the sample rate is not
    // checked at all.
    if (t.ABitRate != original && !PositiveDecimal(t.ABitRate)) return TSettingsField::ABitRate;
    return TSettingsField::None;
}

bool FrameSizeKeyAccepted(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'\b' || c == u'\t';
}

bool FrameSizeTextAccepted(const QString& text) {
    const qsizetype star = text.indexOf(u'*');
    // star <= 0 refuses both a missing and a leading "*", and a trailing "*" is refused by the
    // second test.
    if (star <= 0 || text.endsWith(u'*')) return false;
    QString digits = text;
    // Only the first "*" is removed, so a second one makes toInt fail and the text is refused.
    digits.remove(star, 1);
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok && v >= 1;
}

QString ProfileRefusal(const QString& profileStr, const TOutFileSet* task) {
    // S is a copy, so the probe never changes the task; without a task a default-constructed set
    // is used.
    TOutFileSet S = task ? *task : TOutFileSet();
    S.ProfileStr = profileStr;
    if (!task) {
        // Without a task the probe source is an .avi file with stereo audio at 44100 Hz.
        S.FileName = QStringLiteral("source.avi");
        S.IFP_InputChannels = 2;
        S.IFP_AudioSampleRate = 44100;
    }
    // Only the profile's values are in question: a source whose picture facts are unknown is
    // taken as 640x480 at 25 fps.
    if (S.IFP_VideoWidth <= 0 || S.IFP_VideoHeight <= 0) {
        S.IFP_VideoWidth = S.IFP_VideoWidth_Original = 640;
        S.IFP_VideoHeight = S.IFP_VideoHeight_Original = 480;
    }
    if (S.IFP_VideoFrameRate <= 0) S.IFP_VideoFrameRate = 25;
    // The muxer is found from the name when the profile forces none.
    const QString base = S.OutputFileName.isEmpty() ? QStringLiteral("output")
                                                    : QFileInfo(S.OutputFileName).completeBaseName();
    // The output keeps the task's base name, or "output", and takes the extension the profile
    // gives.
    S.OutputFileName = base + GetProfileFileExt(profileStr);
    TBuildContext ctx;
    ctx.OutPath = QDir::tempPath() + u'/';
    // Through this context the build sees no existing files and removes none.
    ctx.FileExists = [](const QString&) { return false; };
    ctx.RemoveFile = [](const QString&) { return false; };
    engine::TOutputOptions OO;
    try {
        SetOutputOptions(OO, S, ctx);
    } catch (const std::exception& e) {
        // An exception thrown while building the options becomes the refusal text.
        return QString::fromUtf8(e.what());
    }
    engine::TOutputSettings settings;
    // The built options are then parsed and validated as output, and the first non-empty error is
    // returned.
    if (const std::string err = engine::ParseOutputOptions(OO.Options, settings); !err.empty())
        return QString::fromUtf8(err.c_str());
    if (const std::string err = engine::ValidateOutput(OO.FileName, settings); !err.empty())
        return QString::fromUtf8(err.c_str());
    return {};
}

} // namespace clivora
