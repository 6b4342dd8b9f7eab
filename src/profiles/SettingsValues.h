#pragma once
// The string work of the output settings editor, without a window: a profile string taken apart
// into the editor's value lists, the lists' texts put back into a profile string, and the checks
// of typed values. Pure functions; the editor window only moves their results into its controls.
#include <QString>
#include <QStringList>

namespace clivora {

class TOutFileSet;

// One value list of the editor: its entries, the chosen entry (-1 when the text is typed or not
// an entry) and the text it shows.
struct TValueList {
    QStringList Items;
    int Index = -1;
    QString Text;
};

// What the editor shows for one profile string. The channel list has fixed entries; Channel is
// the chosen one (0 keep, 1 mono, 2 stereo).
struct TProfileChoices {
    TValueList Resolution, VEncoder, FrameRate, VBitRate, SampleRate, AEncoder, ABitRate;
    int Channel = 2;
    // The video group is usable exactly when a video list has entries.
    bool VideoEnabled() const;
};

// The texts the editor's lists show when a profile string is made from them.
// In the order of the profile's fields.
struct TSettingsTexts {
    QString Resolution, VEncoder, FrameRate, VBitRate, SampleRate, AEncoder;
    int Channel = 2;
    QString ABitRate;
};

// A profile string taken apart: Category||Key||Head Params Lists, where Head is
// "Name||FileFormats||ImageIndex&Formats@" and Lists starts with "+" (empty when there is none).
struct TProfileParts {
    QString Category, Key, Head, Params, Lists;
};
TProfileParts SplitProfileString(const QString& profileStr);

// original: the text shown for an "Original" entry (the language text OutputSettings.Original).
TProfileChoices ParseProfileChoices(const QString& profileStr, const QString& original);

// The profile value (without category and key) made from the table string and the texts: "Original"
// choices become empty fields, encoders lower case, and a typed frame size, frame rate or bit rate
// that is not yet offered joins its list.
QString BuildProfileValue(const QString& tableStr, const TSettingsTexts& texts, const QString& original);

// The lists the value checks look at, in the order they are checked.
enum class TSettingsField { None, Resolution, FrameRate, VBitRate, ABitRate };
// The first list whose text is refused, None when all pass. The video lists are checked only
// when the video group is enabled.
TSettingsField CheckSettingsValues(const TSettingsTexts& texts, bool videoEnabled, const QString& original);

// Typing into the frame size list: digits, "*", backspace and tab only.
bool FrameSizeKeyAccepted(QChar c);
// Leaving the frame size list: width "*" height, neither part missing, and the digits together a
// whole number of at least 1.
bool FrameSizeTextAccepted(const QString& text);

// Whether the engine would take the options this profile gives the task (or, without a task, a
// 640x480 25 fps stereo source): the task's output options are built with the profile and checked
// as the probe engine checks an added task's output. Empty when accepted, else the engine's reason,
// which names the refused value.
QString ProfileRefusal(const QString& profileStr, const TOutFileSet* task);

} // namespace clivora
