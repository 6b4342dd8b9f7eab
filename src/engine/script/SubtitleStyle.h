#pragma once
// The style a burnt-in text subtitle is drawn with: the program writes "<copy>.style" beside a
// SubRip or SubStation copy (frame size, font, colours, margin, character set); this reads it
// into libass's force_style text and the iconv name of its character set. Pure; any thread.
#include <string>

namespace clivora::engine::script {

struct TSubtitleStyle {
    std::string ForceStyle;   // "PlayResX=1280,PlayResY=720,Fontname=Tahoma,..."; empty without a style file
    std::string CharacterSet; // for a subtitle that is not UTF-8: "BIG5", "CP1252" ...; else empty
};

TSubtitleStyle ReadSubtitleStyle(const std::string& subtitlePath);

// The iconv name of a Windows character set number (0 ANSI, 134 GB2312, 136 Big5 ...).
std::string CharacterSetName(int windowsCharset);

} // namespace clivora::engine::script
