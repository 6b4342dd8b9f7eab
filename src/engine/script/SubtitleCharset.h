#pragma once
// The character set of a text subtitle and its text as UTF-8, which is all libass reads: a
// byte-order mark or valid UTF-8 says it outright, UTF-16 without a mark shows in its zero
// bytes, anything else is guessed by uchardet unless the style names a code page. Pure; any thread.
#include <string>

namespace clivora::engine::script {

// The iconv name of the text's character set ("UTF-8", "UTF-16LE", "BIG5", "WINDOWS-1256" ...),
// judged from the bytes alone; a guess iconv does not know falls back to "CP1252".
std::string DetectCharset(const std::string& bytes);

struct TSubtitleText {
    std::string Charset; // what the bytes were read as
    std::string Utf8;    // the text without a byte-order mark
    int Replaced = 0;    // bytes that were not text in Charset, each shown as U+FFFD
    std::string Problem; // why the bytes are no text subtitle ("is empty" ...); empty when fine
};

// Reads a subtitle's bytes. windowsCharset is its style's Encoding: 1 (DEFAULT) and 2 (SYMBOL,
// which names no code page) leave the choice to detection; any other code is the user's pick
// (ANSI 0 is the western page) and wins, except over a byte-order mark, which the file itself
// declares.
TSubtitleText DecodeSubtitle(const std::string& bytes, int windowsCharset);

// The bytes as UTF-8 read in the iconv character set from, undecodable bytes each replaced by
// U+FFFD and counted in *replaced. An unknown character set name reads as CP1252.
std::string ToUtf8(const std::string& bytes, const std::string& from, int* replaced);

} // namespace clivora::engine::script
