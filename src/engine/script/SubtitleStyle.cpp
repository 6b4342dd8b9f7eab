/*
 * Turns the ".style" file written beside a subtitle into a comma-joined list of Name=Value
 * overrides plus the style's character set number, and maps such numbers to iconv names. Lines are
 * read in order. PlayResX and PlayResY lines are copied, a Format line names the fields, and each
 * later Style line is paired with those names by position. A missing or unreadable file leaves the
 * style empty with charset 1.
 */
#include "engine/script/SubtitleStyle.h"

#include "engine/BoundedFile.h"
#include "engine/script/FilterText.h"

#include <sstream>
#include <vector>

namespace clivora::engine::script {
namespace {

std::string Trim(const std::string& s) {
    // At the front this also skips the bytes of a UTF-8 byte-order mark, so the first line of a
    // file that starts with one still matches its prefix; the end of the string does not skip
    // them.
    const size_t a = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    // Each comma-separated field is trimmed, so "a, b" gives "a" and "b".
    while (std::getline(in, item, ','))
        out.push_back(Trim(item));
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A style file that cannot be read (missing, no regular file, too large) gives no style.
std::string ReadAll(const std::string& path, bool* ok) {
    std::string bytes;
    *ok = ReadBoundedFile(path, TFileKind::Settings, bytes).Ok();
    return bytes;
}

} // namespace

std::string CharacterSetName(int code) {
    // Maps the Windows character set numbers of a style's Encoding field to iconv names; for
    // example, 204 gives CP1251.
    switch (code) {
    case 0:
        return "CP1252";
    case 77:
        return "MACINTOSH";
    case 128:
        return "SHIFT_JIS";
    case 129:
        return "CP949";
    case 130:
        return "JOHAB";
    case 134:
        return "GBK";
    case 136:
        return "BIG5";
    case 161:
        return "CP1253";
    case 162:
        return "CP1254";
    case 163:
        return "CP1258";
    case 177:
        return "CP1255";
    case 178:
        return "CP1256";
    case 186:
        return "CP1257";
    case 204:
        return "CP1251";
    case 222:
        return "CP874";
    case 238:
        return "CP1250";
    case 255:
        return "CP437";
    default:
        return "CP1252"; // DEFAULT (1) and the rest: the western code page
    }
}

TSubtitleStyle ReadSubtitleStyle(const std::string& subtitlePath) {
    TSubtitleStyle style;
    bool ok = false;
    int charset = 1;
    // The style file's path is the subtitle's path plus ".style". charset starts at 1, so
    // detection decides when no Encoding is read.
    const std::string styleText = ReadAll(subtitlePath + ".style", &ok);
    if (ok) {
        std::vector<std::string> format;
        std::vector<std::string> entries;
        std::istringstream in(styleText);
        std::string line;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (StartsWith(line, "PlayResX:") || StartsWith(line, "PlayResY:")) {
                // This rewrites the line into override form: "PlayResX: 1280" becomes
                // "PlayResX=1280". The first 8 characters are the name and the 9th is the colon.
                entries.push_back(line.substr(0, 8) + "=" + Trim(line.substr(9)));
            } else if (StartsWith(line, "Format:")) {
                // A later Format line replaces the field names for the Style lines after it. Style
                // lines that come before any Format line pair with nothing and add no entries.
                format = Split(line.substr(7));
            } else if (StartsWith(line, "Style:")) {
                const std::vector<std::string> values = Split(line.substr(6));
                // Pairing stops at the shorter of the two lists, so extra values or extra names
                // are ignored.
                for (size_t i = 0; i < format.size() && i < values.size(); ++i) {
                    std::string name = format[i];
                    if (name == "Name" || name == "AlphaLevel") continue;
                    if (name == "TertiaryColour") // the outline colour of SubStation styles
                        name = "OutlineColour";
                    // Encoding is both kept for the caller and passed on as an override. A value
                    // that is not a number leaves the charset as it was.
                    if (name == "Encoding") {
                        try {
                            charset = std::stoi(values[i]);
                        } catch (const std::exception&) {
                        }
                    }
                    std::string value = values[i];
                    if (name == "ScaleX" || name == "ScaleY") {
                        // Styles give percentages; libass's overrides take the factor itself.
                        try {
                            value = Num(std::stod(value) / 100.0);
                        } catch (const std::exception&) {
                            // A scale that is not a number is left out rather than passed on.
                            continue;
                        }
                    }
                    entries.push_back(name + "=" + value);
                }
            }
        }
        // Entries join in file order with commas, for example
        // "PlayResX=1280,PlayResY=720,Fontname=Tahoma".
        for (const std::string& e : entries)
            style.ForceStyle += (style.ForceStyle.empty() ? "" : ",") + e;
        // This is set only when at least one override was read, so a style file with nothing
        // usable counts as none.
        style.FromStyleFile = !entries.empty();
    }
    style.Charset = charset;
    return style;
}

} // namespace clivora::engine::script
