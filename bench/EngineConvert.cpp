// Benchmark driver: converts one file with the engine, the way a task of the program would.
// usage: clivora-engine-convert INPUT OUTPUT "OUTPUT OPTIONS" ["INPUT OPTIONS"]
#include "engine/Encoder.h"

#include <cstdio>
#include <future>

using namespace clivora::engine;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT \"OUTPUT OPTIONS\" [\"INPUT OPTIONS\"]\n", argv[0]);
        return 2;
    }
    TFFEncoder engine;
    std::promise<bool> done;
    bool ok = true;
    engine.OnTerminate = [&](TFFEncoder&, const TTerminateInfo& t) {
        if (t.TaskIndex >= 0 && !t.Finished) {
            ok = false;
            std::fprintf(stderr, "task failed: %s\n", t.ExceptionMsg.c_str());
        }
        if (t.TaskIndex < 0)
            done.set_value(ok);
    };
    TInputOptions in;
    in.Options = argc > 4 ? argv[4] : "";
    const int task = engine.AddTask(argv[1], in);
    if (task < 0) {
        std::fprintf(stderr, "%s\n", engine.LastErrMsg().c_str());
        return 1;
    }
    TOutputOptions out;
    out.Options = argv[3];
    if (engine.SetOutput(task, argv[2], out) < 0) {
        std::fprintf(stderr, "%s\n", engine.LastErrMsg().c_str());
        return 1;
    }
    engine.Start();
    return done.get_future().get() ? 0 : 1;
}
