// The frame server's language without media: what scripts of the program's script writers
// mean, and the message and line of scripts it refuses.
#include "OddFiles.h"
#include "engine/Decoder.h"
#include "engine/EngineError.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptEvaluator.h"
#include "engine/script/ScriptParser.h"
#include "engine/script/ScriptSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace clivora;
using namespace clivora::engine;
using namespace clivora::engine::script;
namespace fs = std::filesystem;

namespace {

const std::string kPlugins = std::string(CLIVORA_BIN_DIR) + "/Plugins";

// Runs a script whose result is a Blackness clip sized by the values under test: the script
// yields Blackness(width=W, height=H) so numbers, strings and booleans can be read back.
TClipPtr RunScript(const std::string& text) {
    TScriptEvaluator ev(fs::temp_directory_path().string(), kPlugins);
    return ev.Run(text);
}

int WidthOf(const std::string& text) {
    return RunScript(text)->Width;
}

} // namespace

TEST(ScriptLanguage, EvaluatesWhatTheScriptWritersWrite) {
    const struct {
        const char* script;
        int width;
    } cases[] = {
        // Names ignore case: fl and FL are one variable; functions too.
        {"FL = 100\nreturn BLACKNESS(width=fl*2, height=16)", 200},
        // Ternary, &&, ||, <>, !=, ==, >, %, -, + on numbers.
        {"a = 7\nb = (a%4)!=0 && a>2 || false\nreturn Blackness(width=b ? 64 : 32, height=16)", 64},
        {"a = (3<>3) ? 10 : (4==4 ? 20 - 2 + 2 : 30)\nreturn Blackness(width=a*4, height=16)", 80},
        // Strings join with +; comparisons ignore case.
        {"s = \"ab\" + \"CD\"\nreturn Blackness(width=(s==\"abcd\") ? StrLen(s)*10 : 8, height=16)", 40},
        // Named arguments with or without blanks around "=".
        {"return Blackness(width = 48,height =16)", 48},
        // A function with its braces on the statement lines, called as a method and plainly.
        {"function Twice(clip A)\n{w = Width(A)\nreturn Blackness(width=w*2, height=16)}\n"
         "c = Blackness(width=30, height=16)\nreturn c.Twice",
         60},
        // Eval with triple quotes runs in the caller's variables and returns its own value.
        {"w = 12\nclip=(w<>12)? Blackness(width=8,height=8):Eval(\"\"\"\nv = w * 3\nreturn "
         "Blackness(width=v, height=16)\n\"\"\")\nreturn clip",
         36},
        // A bare clip expression is the script's value; a float literal; $RRGGBB is a number.
        {"x = 2.5\nBlackness(width=Int(x*20), height=16, color=$FF0000)", 50},
        // The try block's return; a failing one runs the catch with the message.
        {"try{\nc = Blackness(width=20, height=16)\nreturn c\n}Catch(err_msg){Blackness(width=10,height=16)}",
         20},
        {"try{c=NoSuchFunction(1)\nreturn c}Catch(err_msg){Blackness(width=FindStr(err_msg, "
         "\"NoSuchFunction\") > "
         "0 ? 22 : 11,height=16)}",
         22},
        // A path with double quotes in it is written in triple quotes; backslashes are plain.
        {"f = \"\"\"C:\\media\\say \"hi\" now.mkv\"\"\"\nreturn Blackness(width=StrLen(f)*2, height=16)", 50},
        // Calls without parentheses, chained methods.
        {"return Blackness.FlipVertical.crop(0,0,320,240)", 320},
        // Splicing clips adds their frames.
        {"a = Blackness(width=16,height=16,length=10)\nb = a + a ++ a\nreturn Blackness(width=b.FrameCount, "
         "height=16)",
         30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            EXPECT_EQ(WidthOf(c.script), c.width);
        } catch (const TScriptError& e) {
            ADD_FAILURE() << e.what() << " at line " << e.Line();
        }
    }
}

TEST(ScriptLanguage, RefusedScriptsNameTheFaultAndItsLine) {
    const struct {
        std::string script;
        const char* message; // part of the message
        int line;
    } cases[] = {
        {"a = \"open\nb = 1", "string is not closed", 1},
        {"c = Blackness(\nreturn c", "expected \")\"", 2},
        {"c = Blackness\n}\n", "\"}\" without a \"{\"", 2},
        {"function F(clip A)\n{return A\n", "not closed by \"}\"", 3},
        {"a = 1 +\n", "expected a value", 1},
        {"a = 1 2", "expected the end of the line", 1},
        {"try{\na = 1\n}\nb = 2", "expected \"catch\"", 4},
        {"a = 1\nb = @", "unexpected character \"@\"", 2},
        {"x = 1\ny = x.Nonsense(2)", "no function named \"Nonsense\"", 2},
        {"a = 1\n\nreturn unknownname", "I don't know what \"unknownname\" means", 3},
        {"c = Blackness\nc = c.Crop(0,0,\"wide\",10)", "Crop: argument 4 must be int, not string", 2},
        {"c = Blackness\nreturn c.Crop(0,0,700,480)", "you cannot use crop to enlarge", 2},
        {"c = Blackness(pixel_type=\"YV12\")\nreturn c.Crop(1,0,100,100)", "even numbers", 2},
        {"c = Blackness(length=10, frogs=2)", "Blackness has no argument named \"frogs\"", 1},
        {"c = Blackness\nreturn c.Trim(500, 600)", "are not in the clip", 2},
        {"LoadPlugin(\"C:\\Plugins\\Unknown.dll\")", "unknown plug-in", 1},
        {"c = Blackness\nreturn c + Blackness(width=320)", "frame sizes do not match", 2},
        {"c = Blackness(channels=6)\nreturn GetChannel(c, 7)", "has no channel 7", 2},
        {"a = 5\nreturn a", "return value was not a video clip", 2},
        {"c = Blackness\nx = 1 / 0", "division by zero", 2},
        {"a = \"x\" - 1", "cannot take string and int", 1},
        {"clip = FFVideoSource(\"/no/such/file.mkv\")", "cannot open \"/no/such/file.mkv\"", 1},
        // Errors inside Eval's text count lines from the script's own.
        {"a = 1\nc = Eval(\"\"\"\nb = 2\nd = Frogs(b)\n\"\"\")", "no function named \"Frogs\"", 4},
        {"function Loop(clip A)\n{return Loop(A)}\nreturn Loop(Blackness)", "too deeply", 2},
        // A NUL byte in the script's words does not end the message.
        {std::string("x = 1\nclip = FFVideoSource(\"/no/a") + std::string(1, '\0') + "b.mkv\")",
         "cannot open \"/no/a\\0b.mkv\"", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            RunScript(c.script);
            ADD_FAILURE() << "no error";
        } catch (const TScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.Line(), c.line) << e.what();
        }
    }
}

// Scripts that would overflow the stack, run for ever, fill the memory or overflow an integer
// stop with an error that says so.
TEST(ScriptLanguage, RunawayScriptsStopWithAnError) {
    auto repeat = [](const std::string& part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += part;
        return out;
    };
    const struct {
        std::string script;
        const char* message;
    } cases[] = {
        {"x = " + repeat("(", 100000) + "1" + repeat(")", 100000), "nests parentheses, signs or blocks"},
        {"x = " + repeat("-", 100000) + "1", "nests parentheses, signs or blocks"},
        {repeat("try {\n", 5000) + "x = 1\n" + repeat("} catch(e) {}\n", 5000),
         "nests parentheses, signs or blocks"},
        {"x = 1" + repeat(" + 1", 200000), "the expression is too long"},
        {"c = Blackness" + repeat(".FlipVertical", 5000), "the expression is too long"},
        // Depth 60 of a call that branches in two: 2^60 calls.
        {"function F(int n) {\nreturn n < 1 ? 1 : F(n - 1) + F(n - 1)\n}\nx = F(60)", "does too much work"},
        {"s = \"abcdefgh\"\n" + repeat("s = s + s\n", 40), "a string longer than"},
        {"function F(string s, int n) {\nreturn n == 0 ? s : F(s + s, n - 1)\n}\nx = F(\"ab\", 45)",
         "a string longer than"},
        {"x = 2147483647 + 1", "the result of \"+\" is too large"},
        {"x = 65536 * 65536", "the result of \"*\" is too large"},
        {"x = (-2147483647 - 1) / -1", "the result of \"/\" is too large"},
        {"x = -(-2147483647 - 1)", "the number 2147483648 is too large"},
        {"x = Int(99999999999.0)", "does not fit an int"},
        {"x = $123456789", "more than 8 digits"},
        {"c = Blackness(length=2147483647)\nc = c + c", "more than 2147483647 frames"},
        {"c = Blackness(width=100000)", "at most 32768"},
        // Within each side's bound, but more than the filters take: the limit is named.
        {"c = Blackness(width=30000, height=30000)", "a 30000x30000 picture is larger than the filters take"},
        {"c = Blackness.AddBorders(0, 0, 20000, 16000)", "picture is larger than the filters take"},
        {"c = Blackness.LanczosResize(32000, 32000)", "picture is larger than the filters take"},
        {"c = Blackness(fps=99999999999.0)", "the size, length and rate must be above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 80));
        try {
            RunScript(c.script);
            ADD_FAILURE() << "no error";
        } catch (const TScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A colour of eight digits is a 32-bit int like any other.
    EXPECT_EQ(RunScript("return Blackness(width=$FFFFFFFF + 2)")->Width, 1);
    // FindStr on long texts that nearly match everywhere answers at once.
    EXPECT_EQ(RunScript("a = \"aaaaaaaaaaaaaaaa\"\n" + repeat("a = a + a\n", 15) +
                        "b = LeftStr(a, 200000) + \"b\"\nreturn Blackness(width=FindStr(a, b) + 1)")
                  ->Width,
              1);
}

TEST(ScriptLanguage, DisplayRatioTakesANumberOrARatioText) {
    // DPF.pat is written in the language; it sets the clip's display shape through its pixels.
    const struct {
        const char* ratio;
        AVRational sar; // of a 640x480 picture
    } cases[] = {
        {"1.778", {2667, 2000}}, {"\"16:9\"", {4, 3}}, {"\"4/3\"", {1, 1}}, {"\"2.353\"", {7059, 4000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        const TClipPtr clip = RunScript("SetWorkingDir(\"" + kPlugins + "\\\")\nimport(\"DPF.pat\")\n" +
                                        "return Blackness.DisplayRatio(" + c.ratio + ")");
        EXPECT_EQ(av_cmp_q(clip->SampleAspect, c.sar), 0)
            << clip->SampleAspect.num << "/" << clip->SampleAspect.den;
    }
    // An empty ratio text (a probe that found none) makes the script fail where it is used, and
    // says why.
    try {
        RunScript("import(\"DPF.pat\")\nreturn Blackness.DisplayRatio(\"\")");
        ADD_FAILURE() << "an empty ratio was taken";
    } catch (const TScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("AssumeDisplayRatio: the display ratio must be a positive number"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ScriptLanguage, AnErrorOutsideTryFailsTheSourceWithTheScriptsLine) {
    const fs::path script =
        fs::temp_directory_path() / ("clivora-bad-" + std::to_string(::getpid()) + ".avs");
    std::ofstream(script) << "c = Blackness\r\n\r\nc = c.Trim(0, 10\r\nreturn c\r\n";
    try {
        OpenScriptSource(script.string(), {}, kPlugins);
        ADD_FAILURE() << "no error";
    } catch (const TEngineException& e) {
        EXPECT_EQ(e.Code(), TEngineError::OpenInput);
        EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(script.string()), std::string::npos) << e.what();
    }
    fs::remove(script);
}

// Wherever the engine reads a file a script or a task names, a pipe, a device or a folder in its
// place is refused at once for what it is (opened, a pipe would wait for a writer and hold the
// conversion, a device would be read without end), and a script too large to be one is refused
// naming the limit.
TEST(ScriptLanguage, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
    char made[] = "/tmp/clivora-odd-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = made;
    auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    // Each reader as a script around the odd file's path; the file takes the reader's suffix.
    const struct {
        const char* What;
        const char* Suffix;
        std::function<std::string(const std::string&)> Script;
    } readers[] = {
        {"Import", "", [](const std::string& p) { return "Import(\"" + p + "\")\nreturn Blackness"; }},
        {"a script read as a source", ".avs", [](const std::string& p) { return "return DirectShowSource(\"" + p + "\")"; }},
        {"DirectShowSource", ".mkv", [](const std::string& p) { return "return DirectShowSource(\"" + p + "\")"; }},
        {"FFVideoSource", ".mkv", [](const std::string& p) { return "return FFVideoSource(\"" + p + "\")"; }},
        {"TextSub", ".srt", [](const std::string& p) { return "return TextSub(Blackness, \"" + p + "\")"; }},
        {"VobSub's index", ".idx",
         [](const std::string& p) { return "return VobSub(Blackness, \"" + p.substr(0, p.size() - 4) + "\")"; }},
        // The index is a file; the pictures it points to are not.
        {"VobSub's pictures", ".sub",
         [&write](const std::string& p) {
             const std::string base = p.substr(0, p.size() - 4);
             write(base + ".idx", "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\n");
             return "return VobSub(Blackness, \"" + base + "\")";
         }},
    };
    int n = 0;
    for (const auto& r : readers) {
        for (const auto& odd : test::MakeOddFiles(dir, "in" + std::to_string(++n) + "-", r.Suffix)) {
            SCOPED_TRACE(std::string(r.What) + " of " + odd.What);
            const std::string said = test::Within(std::chrono::seconds(20), dir, [&]() -> std::string {
                try {
                    RunScript(r.Script(odd.Path));
                    return "no error";
                } catch (const std::exception& e) {
                    return e.what();
                }
            });
            EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
        }
    }
    // A script read as the task's source, and a file the decoder probes.
    for (const auto& odd : test::MakeOddFiles(dir, "source-", ".avs")) {
        SCOPED_TRACE(odd.What);
        const std::string said = test::Within(std::chrono::seconds(20), dir, [&]() -> std::string {
            try {
                OpenScriptSource(odd.Path, {}, kPlugins);
                return "no error";
            } catch (const std::exception& e) {
                return e.what();
            }
        });
        EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
    }
    for (const auto& odd : test::MakeOddFiles(dir, "probe-", ".mp4")) {
        SCOPED_TRACE(odd.What);
        TFFDecoder decoder;
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), dir, [&] { return decoder.LoadFile(odd.Path); }));
        EXPECT_EQ(decoder.LastErrMsg(), odd.Path + ": not a regular file");
    }
    // A script far beyond what anyone writes (sparse: its size is what counts).
    const std::string huge = dir + "/huge.avsi";
    write(huge, "return Blackness\n");
    fs::resize_file(huge, 17u << 20);
    try {
        RunScript("Import(\"" + huge + "\")");
        ADD_FAILURE() << "no error";
    } catch (const TScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("too large: a script may have at most 16 MB"), std::string::npos)
            << e.what();
    }
    fs::remove_all(dir);
}
