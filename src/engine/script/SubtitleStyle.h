#pragma once
// The style a burnt-in text subtitle is drawn with: the program writes "<copy>.style" beside a
// SubRip or SubStation copy (frame size, font, colours, margin, character set); this reads it
// into libass's force_style text and the number of its character set. Pure; any thread.
#include <string>

namespace clivora::engine::script {

struct TSubtitleStyle {
    std::string ForceStyle;   // "PlayResX=1280,PlayResY=720,Fontname=Tahoma,..."; empty without a style file
    int Charset = 1;          // the style's Encoding: 1 (DEFAULT) without a style file or value
    bool FromStyleFile = false; // the program wrote it: its sizes are meant in the output's pixels
};

TSubtitleStyle ReadSubtitleStyle(const std::string& subtitlePath);

// The iconv name of a Windows character set number (0 ANSI, 134 GB2312, 136 Big5 ...).
std::string CharacterSetName(int windowsCharset);

} // namespace clivora::engine::script
