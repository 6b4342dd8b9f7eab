#pragma once
// The pictures of a VobSub subtitle (.idx with its .sub), decoded with libavcodec and handed
// out one by one as transparent RGBA frames of the subtitle's canvas size: a frame with the
// text when a subtitle starts and an empty one when it ends. The script source feeds them to
// an overlay through a buffer source. Owned by the clip's graph node (shared); used by one
// script source at a time, on its thread.
#include "engine/FFHandles.h"

#include <deque>
#include <memory>
#include <string>

namespace clivora::engine::script {

class TSubtitlePictures {
public:
    // Throws std::runtime_error when the index or its pictures cannot be read.
    static std::shared_ptr<TSubtitlePictures> Open(const std::string& idxPath, int videoWidth,
                                                   int videoHeight);

    int Width() const { return width_; }
    int Height() const { return height_; }
    static AVRational TimeBase() { return AVRational{1, 1000}; }
    // Starts again from the first picture (a new graph reads them again).
    void Restart();
    // The next picture in time order (pts in milliseconds), or null after the last.
    FramePtr Next();

private:
    explicit TSubtitlePictures(std::string path) : path_(std::move(path)) {}
    void OpenFile();
    bool Decode(); // false at the end of the file
    FramePtr Canvas(int64_t pts) const;

    std::string path_;
    InputFormatPtr ctx_;
    CodecContextPtr dec_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    PacketPtr packet_;
    std::deque<FramePtr> ready_;
    bool startedBlank_ = false;
    bool end_ = false;
    int64_t clearAt_ = -1; // when the picture on show ends, in ms
};

} // namespace clivora::engine::script
