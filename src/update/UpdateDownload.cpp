/*
 * Downloads an installer of known size as several byte ranges at once, then joins and checks them.
 * Begin plans the ranges with PlanRanges, reuses a verified installer already in the folder, and
 * otherwise starts one thread per range running DownLodeFile, which retries FetchOnce. Each
 * FetchOnce appends to its range's part file through the OnHeader and OnBody libcurl callbacks,
 * which check the status, the range and the total size before writing anything. Each thread writes
 * only its own TSlot, whose Base and Received the owner's thread sums in Received. The thread that
 * brings finished_ up to the range count calls Finish, which merges the parts into a temporary
 * file, verifies it, renames it to the installer and calls the done callback.
 */
#include "update/UpdateDownload.h"

#include "update/HttpTransfer.h"

#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace clivora {
namespace fs = std::filesystem;

namespace {

// Deleter for FilePtr: closes the stream when the owning pointer goes, and skips the null pointer
// a failed fopen gives.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A missing or unreadable file gives -1, so callers compare straight against a range length or the
// announced size without a separate exists check.
int64_t FileSize(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// One request of one part: the body goes to the end of the part file, only the bytes the range
// still needs. A server that ignores the range (200 with the whole file) is read up to the range
// and stopped there; a 206 must start where it was asked to.
struct TTransfer {
    CURL* Curl = nullptr;
    FILE* File = nullptr;
    int64_t Start = 0; // first byte asked for, in the installer
    int64_t Want = 0;  // bytes the part still needs
    int64_t Skip = 0;  // bytes of a 200 body before the range
    int64_t Size = 0;  // the installer's announced size
    // Bytes of the range written by this request; OnBody never lets it pass Want.
    int64_t Written = 0;
    // The slot's Received counter, stored after each write so the owner's thread can read
    // progress.
    std::atomic<int64_t>* Progress = nullptr;
    // Set by the first body call, so the status and size checks run once per request.
    bool Checked = false;
    bool Whole = false;  // the server answered 200 with the whole file
    bool Enough = false; // stopped on purpose: the range is complete
    std::string ContentRange;
    std::string Error;
};

// Example: " bytes 0-9/10\r\n" becomes "bytes 0-9/10".
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

// libcurl calls this once per header line of every response, so the Content-Range kept when the
// body starts belongs to the last response.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const std::string line(data, size * n);
    // Only the status line's prefix is compared, case-sensitively; the header name compare ignores
    // case and needs a line longer than the name so that a value follows.
    if (line.rfind("HTTP/", 0) == 0)
        t->ContentRange.clear(); // a new answer (after a redirect)
    else if (line.size() > 14 && strncasecmp(line.c_str(), "Content-Range:", 14) == 0)
        t->ContentRange = Trimmed(line.substr(14));
    // Returning the whole count accepts the line; any other value would make libcurl abort the
    // transfer.
    return size * n;
}

// "bytes A-B/T": A, or -1 when the text is not such a range; *total is T, or -1 for "*".
int64_t RangeStart(const std::string& contentRange, int64_t* total) {
    long long a = -1, b = -1, t = -1;
    const int n = std::sscanf(contentRange.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t);
    // An absent or malformed header gives -1, which never equals a Start of 0 or more, so the 206
    // check fails.
    if (n < 2 || a < 0 || b < a) return -1;
    *total = n == 3 ? t : -1;
    return a;
}

// Returning less than bytes aborts the transfer with CURLE_WRITE_ERROR; every refusal below and
// the early stop on a whole-file answer end the request this way.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t bytes = size * n;
    // The status and headers are all in before the first body block arrives, so the checks run
    // here once.
    if (!t->Checked) {
        t->Checked = true;
        long status = 0;
        curl_easy_getinfo(t->Curl, CURLINFO_RESPONSE_CODE, &status);
        if (!EffectiveUrlAllowed(t->Curl)) {
            t->Error = "redirected to an address that is not https";
            return 0;
        }
        // The file the server has must be the one announced: its length says so before any byte.
        int64_t total = -1;
        // Example: asking 250-499 and getting "bytes 0-499/1000" fails here, since the start is 0,
        // not 250.
        if (status == 206) {
            if (RangeStart(t->ContentRange, &total) != t->Start) {
                t->Error = "the server sent another range (" + t->ContentRange + ")";
                return 0;
            }
        } else if (status == 200) {
            curl_off_t length = -1;
            // For a 200 the body length is the whole file's size; libcurl gives -1 when it is
            // unknown, which skips the size check below.
            curl_easy_getinfo(t->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            total = length;
            // A 200 body starts at byte 0, so the first Start bytes are skipped: with Start 250,
            // bytes 0 to 249 are dropped.
            t->Skip = t->Start;
            t->Whole = true;
        } else {
            t->Error = "HTTP status " + std::to_string(status);
            return 0;
        }
        // An unknown total (-1) skips this check; the part length check in FetchOnce and
        // VerifyInstaller still apply.
        if (total >= 0 && total != t->Size) {
            t->Error = "the server's file has " + std::to_string(total) + " bytes, not the " +
                       std::to_string(t->Size) + " announced";
            return 0;
        }
    }
    // used counts the bytes of this block spent on skipping; only bytes - used may be written.
    size_t used = 0;
    if (t->Skip > 0) {
        used = static_cast<size_t>(std::min<int64_t>(t->Skip, static_cast<int64_t>(bytes)));
        t->Skip -= static_cast<int64_t>(used);
    }
    // Example: Want 250, Written 200 and a 100-byte block with no skip: room 50, take 50, and 50
    // bytes are left over.
    const int64_t room = t->Want - t->Written;
    const size_t take = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(bytes - used)));
    if (take > 0 && std::fwrite(data + used, 1, take, t->File) != take) {
        t->Error = std::string("cannot write the part file: ") + std::strerror(errno);
        return 0;
    }
    t->Written += static_cast<int64_t>(take);
    t->Progress->store(t->Written);
    // Leftover bytes mean the range is full: refused for a 206, which must not overrun the range,
    // accepted as a stop for a 200.
    if (used + take < bytes) {
        if (!t->Whole) {
            t->Error = "the server sent more than the range";
            return 0;
        }
        t->Enough = true; // a whole-file answer: the rest belongs to other parts
        // FetchOnce treats the resulting CURLE_WRITE_ERROR as success only because Enough is set.
        return 0;
    }
    return bytes;
}

// Hashes the file in 1 MiB blocks and returns lowercase hex; an empty result with *error set means
// it could not be opened or read.
std::string Sha256Hex(const fs::path& file, std::string* error) {
    FilePtr f(std::fopen(file.c_str(), "rb"));
    if (!f) {
        *error = "cannot read " + file.string();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buf(1 << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
        hash.addData(QByteArrayView(buf.data(), static_cast<qsizetype>(n)));
    // fread returning 0 ends the loop both at end of file and on an error, so ferror tells them
    // apart.
    if (std::ferror(f.get())) {
        *error = "cannot read " + file.string();
        return {};
    }
    return hash.result().toHex().toStdString();
}

} // namespace

// Example: size 1003 and 4 parts give length 250 and ranges 0-249, 250-499, 500-749, 750-1002, the
// last taking the 3 extra bytes. parts is clamped to 1 .. min(size, 10): 0 parts give one range,
// and size 3 with 5 parts gives three one-byte ranges.
std::vector<TPartRange> PlanRanges(int64_t size, int parts) {
    std::vector<TPartRange> ranges;
    if (size <= 0) return ranges;
    const int64_t n = std::clamp<int64_t>(parts, 1, std::min<int64_t>(size, 10));
    const int64_t length = size / n;
    for (int64_t i = 1; i <= n; ++i)
        ranges.push_back({static_cast<int>(i), (i - 1) * length, i == n ? size - 1 : i * length - 1});
    return ranges;
}

std::string PartFileName(int64_t size, int index) {
    return std::to_string(size) + std::to_string(index) + ".tmp";
}

// The size is checked first, before any hashing; a missing file reads as -1 bytes and fails here.
bool VerifyInstaller(const fs::path& file, int64_t size, const std::string& sha256, std::string* error) {
    const int64_t actual = FileSize(file);
    if (actual != size) {
        *error = "the installer has " + std::to_string(actual) + " bytes instead of " + std::to_string(size);
        return false;
    }
    if (sha256.empty()) return true;
    const std::string hash = Sha256Hex(file, error);
    if (hash.empty()) return false;
    std::string want = sha256;
    // Lowercased to match Sha256Hex's lowercase output, so an uppercase expected digest still
    // compares equal.
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return std::tolower(c); });
    if (hash != want) {
        *error = "the installer's SHA-256 is " + hash + ", not " + want;
        return false;
    }
    return true;
}

TUpdateDownload::TUpdateDownload(TDownloadRequest request, TDone done)
    : request_(std::move(request)), done_(std::move(done)) {}

// Cancel first so retry waits end at once and no new try starts, then join every thread; Finish,
// and with it done_, can run on the last thread during this wait.
TUpdateDownload::~TUpdateDownload() {
    Cancel();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

fs::path TUpdateDownload::PartPath(const TPartRange& r) const {
    return request_.Folder / PartFileName(request_.Size, r.Index);
}

TUpdateDownload::TStart TUpdateDownload::Begin(std::string* error) {
    // why takes the reason an earlier installer was rejected; it is not reported.
    std::string why;
    if (!IsAllowedUpdateUrl(request_.Url)) {
        if (error) *error = "not an https address: " + request_.Url;
        return TStart::Failed;
    }
    ranges_ = PlanRanges(request_.Size, request_.Parts);
    if (ranges_.empty()) {
        if (error) *error = "the installer's size is unknown";
        return TStart::Failed;
    }
    std::error_code ec;
    fs::create_directories(request_.Folder, ec);
    if (!fs::is_directory(request_.Folder)) {
        if (error) *error = "cannot make " + request_.Folder.string();
        return TStart::Failed;
    }
    // An installer left by an earlier download is used when it is the announced one.
    const fs::path installer = InstallerPath();
    if (fs::exists(installer)) {
        if (FileSize(installer) == request_.Size &&
            VerifyInstaller(installer, request_.Size, request_.Sha256, &why))
            return TStart::AlreadyComplete;
        // A file that fails either check is removed, so MergeFiles later writes a fresh one.
        fs::remove(installer, ec);
    }
    // Only reports that every part file exists; each part resumes from its own file in FetchOnce
    // whatever this says.
    resuming_ = std::all_of(ranges_.begin(), ranges_.end(),
                            [this](const TPartRange& r) { return fs::exists(PartPath(r)); });
    // TSlot holds atomics and cannot be moved, so a fixed array is made once, before any thread
    // starts, and the references the threads take stay valid.
    slots_ = std::make_unique<TSlot[]>(ranges_.size());
    // What is already on disk counts from the first progress on.
    for (size_t i = 0; i < ranges_.size(); ++i) {
        const int64_t have = FileSize(PartPath(ranges_[i]));
        // A part longer than its range counts as 0, as FetchOnce truncates such a file before
        // asking again.
        slots_[i].Base = have > ranges_[i].Length() ? 0 : std::max<int64_t>(0, have);
    }
    threads_.reserve(ranges_.size());
    for (size_t i = 0; i < ranges_.size(); ++i)
        threads_.emplace_back([this, i] { DownLodeFile(static_cast<int>(i)); });
    return TStart::Downloading;
}

// Reads every slot's atomics without a lock, so the sum may mix moments; before Begin slots_ is
// null and the result is 0.
int64_t TUpdateDownload::Received() const {
    int64_t total = 0;
    for (size_t i = 0; slots_ && i < ranges_.size(); ++i)
        total += slots_[i].Base.load() + slots_[i].Received.load();
    return total;
}

void TUpdateDownload::Cancel() {
    {
        std::lock_guard lock(waitMutex_);
        // Set under waitMutex_ so a thread between testing the wait predicate and blocking cannot
        // miss the notify.
        cancelled_ = true;
    }
    waitCv_.notify_all();
}

void TUpdateDownload::DownLodeFile(int slot) {
    TSlot& s = slots_[slot];
    // Attempts below 1 still give one try. Before try k the wait is 100 * k ms: 200, 300 and 400
    // ms for tries 2, 3 and 4.
    for (int attempt = 1; attempt <= std::max(1, request_.Attempts) && !cancelled_; ++attempt) {
        if (attempt > 1) {
            // A short pause before asking again; Cancel ends it at once.
            std::unique_lock lock(waitMutex_);
            waitCv_.wait_for(lock, std::chrono::milliseconds(100 * attempt),
                             [this] { return cancelled_.load(); });
            if (cancelled_) break;
        }
        s.Error.clear();
        // Error is cleared before each try, so only the last failure is kept; a success ends the
        // loop.
        if ((s.Ok = FetchOnce(slot, &s.Error))) break;
    }
    // Every failing FetchOnce sets an error, so an empty one here means cancellation ended the
    // loop before any try ran.
    if (!s.Ok && s.Error.empty()) s.Error = "cancelled";
    // fetch_add returns the count before the increment, so only the last thread sees it reach the
    // range count: with 5 ranges, the fifth to finish gets 4 and calls Finish.
    if (finished_.fetch_add(1) + 1 == static_cast<int>(ranges_.size())) Finish();
}

// Measures the part file, asks only for its missing tail, and after the transfer takes the file's
// size as the truth for Base and for the completeness check.
bool TUpdateDownload::FetchOnce(int slot, std::string* error) {
    const TPartRange& r = ranges_[slot];
    TSlot& s = slots_[slot];
    const fs::path path = PartPath(r);
    const std::string name = "part " + std::to_string(r.Index) + ": ";
    int64_t have = std::max<int64_t>(0, FileSize(path));
    std::error_code ec;
    if (have > r.Length()) { // not a prefix of this range: start the part again
        fs::resize_file(path, 0, ec);
        have = 0;
    }
    // The bytes on disk move into Base and Received restarts at 0, so Received() never counts them
    // twice.
    s.Received = 0;
    s.Base = have;
    // A full part needs no request.
    if (have == r.Length()) return true;

    // Append mode puts the new bytes after the prefix already on disk.
    FilePtr file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        *error = name + "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    CurlEasyPtr curl = MakeCurlEasy();
    if (!curl) {
        *error = name + "cannot start a request";
        return false;
    }
    TTransfer t;
    t.Curl = curl.get();
    t.File = file.get();
    // Example: range 250-499 with 100 bytes on disk asks for 350-499 and wants 150 bytes.
    t.Start = r.First + have;
    t.Want = r.Length() - have;
    t.Size = request_.Size;
    t.Progress = &s.Received;
    const std::string range = std::to_string(t.Start) + "-" + std::to_string(r.Last);
    char curlError[CURL_ERROR_SIZE] = {};
    ApplyCommonOptions(curl.get(), &cancelled_);
    curl_easy_setopt(curl.get(), CURLOPT_URL, request_.Url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
    // With this option an HTTP status of 400 or more ends the request as a libcurl error.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, curlError);
    const CURLcode rc = curl_easy_perform(curl.get());
    // Flushed and closed before the size is read, so FileSize sees every written byte.
    const bool flushed = std::fflush(file.get()) == 0;
    file.reset();
    const int64_t now = std::max<int64_t>(0, FileSize(path));
    s.Received = 0;
    // Base comes from the file rather than t.Written, so progress stays right after a failed
    // request too.
    s.Base = now;
    // A callback's error comes first, since it explains the libcurl abort that follows it.
    if (!t.Error.empty()) {
        *error = name + t.Error;
        return false;
    }
    // CURLE_WRITE_ERROR with Enough is the deliberate stop on a whole-file answer.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.Enough)) {
        *error = name + (curlError[0] ? curlError : curl_easy_strerror(rc));
        return false;
    }
    if (!flushed) {
        *error = name + "cannot write " + path.string();
        return false;
    }
    // A request can end without an error and still leave the part short; the size on disk decides.
    if (now != r.Length()) {
        *error =
            name + "arrived short (" + std::to_string(now) + " of " + std::to_string(r.Length()) + " bytes)";
        return false;
    }
    return true;
}

// Cancellation wins over part errors; otherwise the first failed part in range order is reported,
// and the parts are merged only when all of them are Ok. Outcome stays Failed unless set here.
void TUpdateDownload::Finish() {
    TDownloadResult result;
    if (cancelled_) {
        result.Outcome = TDownloadOutcome::Cancelled;
    } else {
        const TSlot* failed = nullptr;
        for (size_t i = 0; i < ranges_.size() && !failed; ++i)
            if (!slots_[i].Ok) failed = &slots_[i];
        if (failed)
            result.Error = failed->Error;
        else if (MergeFiles(&result.Error))
            result.Outcome = TDownloadOutcome::Ready;
    }
    // Called on this part thread, not the owner's.
    if (done_) done_(result);
}

// Joins the parts in range order into a ".joining" file, verifies it, and only then renames it, so
// the installer's name goes only to a file that passed VerifyInstaller.
bool TUpdateDownload::MergeFiles(std::string* error) {
    std::error_code ec;
    const fs::path installer = InstallerPath();
    const fs::path joining = request_.Folder / (std::string(kInstallerName) + ".joining");
    fs::remove(installer, ec);
    {
        FilePtr out(std::fopen(joining.c_str(), "wb"));
        if (!out) {
            *error = "cannot write " + joining.string() + ": " + std::strerror(errno);
            return false;
        }
        std::vector<char> buf(1 << 20);
        for (const TPartRange& r : ranges_) {
            const fs::path part = PartPath(r);
            // Each part must fill its range exactly, or every later part would land at a wrong
            // offset.
            if (FileSize(part) != r.Length()) {
                *error = "part " + std::to_string(r.Index) + " does not hold its range";
                out.reset();
                fs::remove(joining, ec);
                return false;
            }
            FilePtr in(std::fopen(part.c_str(), "rb"));
            size_t n = 0;
            // A part that cannot be opened fails like a read or write error.
            bool ok = static_cast<bool>(in);
            while (ok && (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0)
                ok = std::fwrite(buf.data(), 1, n, out.get()) == n;
            if (!ok || (in && std::ferror(in.get()))) {
                *error = "cannot join part " + std::to_string(r.Index) + " into " + joining.string();
                out.reset();
                fs::remove(joining, ec);
                return false;
            }
        }
        if (std::fflush(out.get()) != 0) {
            *error = "cannot write " + joining.string();
            out.reset();
            fs::remove(joining, ec);
            return false;
        }
    }
    const bool verified = VerifyInstaller(joining, request_.Size, request_.Sha256, error);
    // The rename's error lands in ec; VerifyInstaller's text in *error is kept unless the rename
    // failed.
    if (verified) fs::rename(joining, installer, ec);
    if (!verified || ec) {
        if (ec) *error = "cannot name the installer " + installer.string() + ": " + ec.message();
        fs::remove(joining, ec);
        // Parts that joined into the wrong file would only give it again on a resume.
        if (!verified)
            for (const TPartRange& r : ranges_)
                fs::remove(PartPath(r), ec);
        return false;
    }
    // Parts are removed only after a successful rename; after a rename failure they stay, so a
    // later Begin finds them full and joins them again.
    for (const TPartRange& r : ranges_)
        fs::remove(PartPath(r), ec);
    return true;
}

} // namespace clivora
