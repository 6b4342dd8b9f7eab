// FFmpeg's error numbers as words.
#include "engine/EngineError.h"
#include "engine/Logger.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

using namespace clivora::engine;

// Each case needs only its expected words somewhere in ErrorText's result, so extra wording around
// them is allowed, but no result may contain the phrase "Error number".
TEST(EngineError, EveryFfmpegErrorNumberBecomesWords) {
    const struct {
        int code;
        const char* expect;
    } cases[] = {
        {AVERROR(ENOENT), "No such file"},
        {AVERROR(ENOSPC), "No space left"},
        {AVERROR_INVALIDDATA, "Invalid data"},
        {AVERROR_EOF, "End of file"},
        {-0x1030c0a, "AC-3/AAC frame sync error"}, // what the AC-3 decoder hands back for junk after a frame
        {-0x6030c0a, "CRC"},
        {FFERRTAG('W', 'X', 'Y', 'Z'), "'WXYZ'"},
        {-0x0103fe0b, "unknown error (code -17038859)"},
    };
    for (const auto& c : cases) {
        const std::string text = ErrorText(c.code);
        EXPECT_NE(text.find(c.expect), std::string::npos) << c.code << ": " << text;
        EXPECT_EQ(text.find("Error number"), std::string::npos) << text;
    }
}

TEST(EngineError, FailuresCarryTheirKindAndWhatWasBeingDone) {
    TFFLogger::ClearThreadError(); // FFmpeg's last words on this thread would be quoted instead
    try {
        // A negative code makes CheckFFmpeg throw a TEngineException that keeps the given kind;
        // its message joins the two text pieces, then ": ", then the error's words.
        CheckFFmpeg(-0x1030c0a, TEngineError::Decode, "Decoding ", "clip.rm");
        FAIL() << "no exception";
    } catch (const TEngineException& e) {
        EXPECT_EQ(e.Code(), TEngineError::Decode);
        EXPECT_STREQ(e.what(), "Decoding clip.rm: AC-3/AAC frame sync error");
    }
    // A code of zero counts as success and throws nothing, even without the second text piece.
    EXPECT_NO_THROW(CheckFFmpeg(0, TEngineError::Decode, "Decoding "));
}
