// The engine's option parser on arbitrary option text, as input and as output options.
#include "engine/OptionParser.h"

using namespace clivora::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TInputSettings in;
    (void)ParseInputOptions(text, in);
    TOutputSettings out;
    (void)ParseOutputOptions(text, out);
    (void)ParseDuration(text);
    return 0;
}
