#pragma once
// A private file holding a text that a filter reads by name (a subtitle made UTF-8): created
// under a fresh name in a folder, never over an existing file, and removed when the last owner
// lets go. Made while a script runs; owned by the stream nodes that name it.
#include <string>

namespace clivora::engine::script {

class TTempTextFile {
public:
    // Writes text to folder + "/" + stem + "-XXXXXX" + suffix, XXXXXX unique; falls back to the
    // system's temporary folder when folder cannot take it. Throws std::runtime_error when no
    // file can be written.
    TTempTextFile(const std::string& folder, const std::string& stem, const std::string& suffix,
                  const std::string& text);
    ~TTempTextFile();
    TTempTextFile(const TTempTextFile&) = delete;
    TTempTextFile& operator=(const TTempTextFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace clivora::engine::script
