#pragma once
// The subtitle renderer's own settings the program writes and reads: the default style
// ("Text"/"Style2") and whether subtitles inside a source are hidden ("General"/"Hide"). They
// live in one INI file of their own beside the preferences, since they belong to the renderer
// rather than to the program's options. Process-wide; any thread (file access is serialised).
#include <QString>

namespace clivora {

// The renderer's default style, written before every style file.
inline constexpr char kRendererStyle2[] =
    "20;20;20;20;2;0;2.000000;2.000000;3.000000;3.000000;0xffffff;0x00ffff;0x000000;0x000000;0x00;0x00;0x00;"
    "0x80;0;"
    "Tahoma;22.000000;100.000000;100.000000;0.000000;700;0;0;0;0;0.000000;0.000000;0.000000;0.000000;2";

// Where the settings live; set once at start-up. Empty (the default): there are no settings, so
// nothing is written and the hide switch reads false.
void SetRendererSettingsFile(const QString& path);
QString RendererSettingsFile();

// Writes "Style2" under "Text". False when the file cannot be written (nothing is reported).
bool WriteRendererDefaultStyle();

// The hide switch: true exactly when "General"/"Hide" holds a non-zero number.
bool isDisableMKVInterSub();
// Writes "Hide" as 1 or 0; false when the file cannot be written.
bool DisableMKVInterSub(bool hide);

} // namespace clivora
