#pragma once
// The installer download: N byte ranges fetched at once, one thread and one libcurl handle per
// range, each range written to its own part file (kept across runs, so a later download of an
// installer of the same size resumes), then checked and joined into the installer. Plain C++
// apart from Qt Core's SHA-256 inside.
//
// Threads: Begin, Cancel, Received and the destructor run on the owner's thread; the part
// threads write only their own part file and progress slot. The done callback runs once, on the
// part thread that finishes last; the destructor cancels and waits for every part thread, so the
// callback never outlives the object.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clivora {

// The finished installer's name in the update folder.
inline constexpr char kInstallerName[] = "Update.pkg";

// One range of the installer: bytes First .. Last (inclusive), part number Index (1 .. N).
struct TPartRange {
    int Index = 0;
    int64_t First = 0, Last = -1;
    int64_t Length() const { return Last - First + 1; }
};
// N ranges of size / N bytes each, the last one taking the remainder; never more ranges than
// bytes, and none for a size of 0.
std::vector<TPartRange> PlanRanges(int64_t size, int parts);
// The size in decimal, the part number and ".tmp" ("9001.tmp" for part 1 of 900 bytes): keyed by
// size, so parts of another installer are never resumed.
std::string PartFileName(int64_t size, int index);

// The installer is size bytes long and, when sha256 is given (64 hex digits), has that hash.
bool VerifyInstaller(const std::filesystem::path& file, int64_t size, const std::string& sha256,
                     std::string* error);

struct TDownloadRequest {
    std::string Url;
    int64_t Size = 0;
    int Parts = 5;
    std::string Sha256;           // empty: size check only
    std::filesystem::path Folder; // the update folder
    int Attempts = 4;             // per part: the first request and up to three retries
};

enum class TDownloadOutcome { Ready, Cancelled, Failed };
struct TDownloadResult {
    TDownloadOutcome Outcome = TDownloadOutcome::Failed;
    std::string Error; // why it failed
};

class TUpdateDownload {
public:
    using TDone = std::function<void(const TDownloadResult&)>;
    TUpdateDownload(TDownloadRequest request, TDone done);
    ~TUpdateDownload();
    TUpdateDownload(const TUpdateDownload&) = delete;
    TUpdateDownload& operator=(const TUpdateDownload&) = delete;

    enum class TStart { Downloading, AlreadyComplete, Failed };
    // A verified installer already in the folder is used as it is (AlreadyComplete, no callback);
    // otherwise the part threads start. Failed (no callback) when the request cannot be served:
    // an address that is not https, no size, a folder that cannot be made.
    TStart Begin(std::string* error = nullptr);
    // Every part file of this installer was there when Begin ran.
    bool Resuming() const { return resuming_; }
    // Bytes on disk plus bytes received so far, over all parts.
    int64_t Received() const;
    // Stops every request; the callback reports Cancelled and the part files stay.
    void Cancel();
    std::filesystem::path InstallerPath() const { return request_.Folder / kInstallerName; }
    int PartCount() const { return static_cast<int>(ranges_.size()); }

private:
    struct TSlot {
        std::atomic<int64_t> Base{0};     // bytes of the part file when the current request began
        std::atomic<int64_t> Received{0}; // bytes the current request has written
        std::string Error;                // set by the part's own thread
        bool Ok = false;
    };
    void DownLodeFile(int slot);
    bool FetchOnce(int slot, std::string* error);
    void Finish();
    bool MergeFiles(std::string* error);
    std::filesystem::path PartPath(const TPartRange& r) const;

    TDownloadRequest request_;
    TDone done_;
    std::vector<TPartRange> ranges_;
    std::unique_ptr<TSlot[]> slots_;
    std::vector<std::thread> threads_;
    std::atomic<int> finished_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_; // wakes a part waiting before its retry
    bool resuming_ = false;
};

} // namespace clivora
