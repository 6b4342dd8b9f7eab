#pragma once
// Converts one task of an engine: its inputs (joined one after another when Join is set) into
// its output. Runs on the engine's conversion thread.
#include "engine/EngineTypes.h"
#include "engine/OptionParser.h"

#include <string>

namespace clivora::engine {

class TFFEncoder;
class TMediaSource;
struct TTaskObject;
struct TInputFacts;

struct TTranscodeResult {
    bool Finished = false;                 // the whole task was converted (not stopped, no error)
    std::string Error;                     // empty unless the task failed
    TEngineError Code = TEngineError::None; // the failure's kind; Stopped after a stop
    std::string OutputFileName;             // the finished output's name (empty unless Finished)
};

TTranscodeResult RunTask(TFFEncoder& engine, TTaskObject& task);

// The streams a conversion of this source would take (the largest picture, the most channels).
TInputFacts ReadInputFacts(TMediaSource& source);

// Checks what can be checked before converting: the muxer, the encoders and every option name.
// Returns an empty string or a message naming what is wrong (an Option error).
std::string ValidateOutput(const std::string& fileName, const TOutputSettings& settings);

} // namespace clivora::engine
