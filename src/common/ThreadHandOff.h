#pragma once
// Hands work to another thread through Qt (a queued call, a thread pool) so that ThreadSanitizer
// sees the hand-off. Qt's mutexes and wait conditions are futexes the sanitizer cannot see in the
// uninstrumented library: without help, everything the sender wrote before posting looks like a
// race with the receiver. In a ThreadSanitizer build the post happens under a standard mutex the
// receiver takes before it runs; elsewhere this is the post itself. Any thread.
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#endif

namespace clivora {

#if defined(__SANITIZE_THREAD__)
inline std::mutex& HandOffGate() {
    static std::mutex gate;
    return gate;
}
#endif

// Calls post(fn'), where fn' runs fn on the receiving thread after everything the caller did
// before this call.
template <class Post, class F>
void HandOff(Post&& post, F fn) {
#if defined(__SANITIZE_THREAD__)
    std::lock_guard lock(HandOffGate());
    post([fn = std::move(fn)]() mutable {
        { std::lock_guard passed(HandOffGate()); }
        fn();
    });
#else
    post(std::move(fn));
#endif
}

} // namespace clivora
