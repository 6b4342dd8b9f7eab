#pragma once
// The private copy of a SubRip or SubStation subtitle that a script burns in, and the style
// file beside it (frame size, font size, colours, bottom margin, character set) that the
// renderer reads by the copy's name + ".style". Any thread: the pairs are numbered and written
// under one lock, and the text is read into a buffer of each call's own.
#include "profiles/TOutFileSet.h"

#include <QString>
#include <QStringList>

namespace clivora {

// The character sets a subtitle can be read in, in the order the edit window lists them, with
// the Windows character set code each stores (AUTO, 100: detect).
struct TSubtitleCharset {
    const char* Name;
    uint8_t Code;
};
extern const TSubtitleCharset kSubtitleCharsets[20];
// The code of a character set name (any case), or -1.
int SubtitleCharsetCode(const QString& name);

// The style file's lines for S: mode 0 for a ".srt" subtitle (an ASS v4.00+ style), 1 for a
// ".ssa" (an SSA v4.00 style); encoding is the character set number as text.
QStringList SubtitleStyleText(const TOutFileSet& S, int mode, const QString& encoding);

// "136" when the subtitle's text reads as Chinese Big5, else "1". Throws std::runtime_error when
// the file cannot be read (also when it is no regular file, or beyond a subtitle's size).
QString GetEncoding(const QString& subtitleFile);

// Copies S.SubtitleFile to tempFolder + n + ".srt" (mode 0) or ".ssa" (mode 1), n the raised
// SRTFileCount, and writes the style file beside it; first it puts the renderer's default style
// back into its settings (RendererSettings.h). Returns the copy's path, or empty when the
// copy failed (the style file is written all the same). With automatic detection of the
// character set, a subtitle that cannot be read (also one that is no regular file, or beyond a
// subtitle's size) throws std::runtime_error.
QString SetStyleFile(const TOutFileSet& S, int mode, const QString& tempFolder, int& SRTFileCount);

} // namespace clivora
