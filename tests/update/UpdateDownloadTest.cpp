// The installer download against a loopback server: ranges, joining, resuming, the checks that
// keep a wrong installer from ever being ready, and the address rules.
#include "update/UpdateDownload.h"
#include "update/HttpTransfer.h"
#include "update/RangeServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

using namespace clivora;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Download {
    // The promise is declared before the engine so that it already exists when the engine's
    // completion callback runs, and the engine, declared last, is destroyed first, before the
    // promise it writes to.
    std::promise<TDownloadResult> promise;
    std::future<TDownloadResult> future = promise.get_future();
    TUpdateDownload engine;
    explicit Download(TDownloadRequest r)
        : engine(std::move(r), [this](const TDownloadResult& result) { promise.set_value(result); }) {}
    TDownloadResult Wait() {
        // A download that never finishes shows up as a failed expectation after 60 seconds.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }
};

class DownloadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRangeServer server;
    // The folder lies one level below the temporary directory and does not exist at the start of a
    // test, so a test can tell whether the engine created it.
    fs::path folder() const { return fs::path(dir.path().toStdString()) / "update"; }
    TDownloadRequest Request(int parts, const std::string& path = "/file") {
        TDownloadRequest r;
        r.Url = server.Url(path);
        // The request announces exactly the server's body size, and tests that want a wrong size
        // adjust this afterwards.
        r.Size = static_cast<int64_t>(server.body.size());
        r.Parts = parts;
        r.Folder = folder();
        return r;
    }
    // Only requests whose target contains "/file" count as installer requests, which leaves out
    // other paths served by the same loopback server.
    std::vector<TRangeServer::Seen> FileRequests() {
        std::vector<TRangeServer::Seen> v;
        for (const auto& s : server.Requests())
            if (s.target.find("/file") != std::string::npos) v.push_back(s);
        return v;
    }
};

} // namespace

TEST(UpdateRanges, PartsAndTheirNames) {
    struct Case {
        int64_t size;
        int parts;
        std::vector<std::pair<int64_t, int64_t>> want;
    } cases[] = {
        {900, 3, {{0, 299}, {300, 599}, {600, 899}}},
        {10, 3, {{0, 2}, {3, 5}, {6, 9}}}, // the last part takes the remainder
        {2, 5, {{0, 0}, {1, 1}}},          // never more parts than bytes
        {100, 0, {{0, 99}}},
        {100,
         40,
         {{0, 9}, {10, 19}, {20, 29}, {30, 39}, {40, 49}, {50, 59}, {60, 69}, {70, 79}, {80, 89}, {90, 99}}},
        {0, 5, {}},
    };
    // The cases show how the split is made: for 10 bytes in 3 parts each part gets 10/3 = 3 bytes
    // and the last takes 6..9. Zero parts means a single part, 40 parts on 100 bytes come back as
    // ten parts of ten bytes, and an empty size gives no ranges at all.
    for (const Case& c : cases) {
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const TPartRange& r : PlanRanges(c.size, c.parts))
            got.emplace_back(r.First, r.Last);
        EXPECT_EQ(got, c.want) << c.size << " in " << c.parts;
    }
    // A part's file name is the total size followed by the part's number, so parts of a download
    // with a different size are never mistaken for these.
    EXPECT_EQ(PartFileName(900, 1), "9001.tmp");
    EXPECT_EQ(PartFileName(900, 3), "9003.tmp");
}

TEST(UpdateAddresses, HttpsOnlyExceptLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/x", true},
        {"http://updates.example.com/x", false},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUpdateUrl(c.url), c.allowed) << c.url;
}

// Three parts of the 300001-byte body split as 100000 bytes each, with the one left-over byte
// going to the last part, which is why the last range ends at 300000 rather than 299999.
TEST_F(DownloadTest, FullDownloadInPartsWithTheRemainderInTheLast) {
    Download d(Request(3));
    ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
    EXPECT_FALSE(d.engine.Resuming());
    const TDownloadResult r = d.Wait();
    ASSERT_EQ(r.Outcome, TDownloadOutcome::Ready) << r.Error;
    EXPECT_EQ(ReadAll(folder() / kInstallerName), server.body);
    EXPECT_EQ(d.engine.Received(), static_cast<int64_t>(server.body.size()));
    std::vector<std::pair<int64_t, int64_t>> asked;
    // The parts run at the same time, so their requests are sorted before they are compared.
    for (const auto& s : FileRequests())
        asked.emplace_back(s.first, s.last);
    std::sort(asked.begin(), asked.end());
    const std::vector<std::pair<int64_t, int64_t>> want{{0, 99999}, {100000, 199999}, {200000, 300000}};
    EXPECT_EQ(asked, want);
    // The parts are gone once joined.
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(fs::exists(folder() / PartFileName(300001, i)));
}

TEST_F(DownloadTest, ServerFaultsAreRetriedOrRefused) {
    // Without a hash only the size and range checks stand between a fault and a ready installer.
    enum Hash { None, Right, Wrong };
    struct Case {
        const char* what;
        TRangeServer::Mode mode;
        std::string path;
        int64_t sizeDelta;
        Hash hash;
        bool ready;
    } cases[] = {
        {"connection dropped in a part", TRangeServer::Mode::DropOnce, "/file", 0, Right, true},
        {"200 with the whole file", TRangeServer::Mode::WholeBody, "/file", 0, Right, true},
        {"redirect", TRangeServer::Mode::Normal, "/moved", 0, Right, true},
        {"a part always short", TRangeServer::Mode::ShortPart, "/file", 0, None, false},
        {"size announced too large", TRangeServer::Mode::Normal, "/file", 1000, None, false},
        {"size announced too small", TRangeServer::Mode::Normal, "/file", -1000, None, false},
        {"size too small, whole file", TRangeServer::Mode::WholeBody, "/file", -1000, None, false},
        {"wrong hash", TRangeServer::Mode::Normal, "/file", 0, Wrong, false},
    };
    // Each case starts from an empty folder, so an installer or parts left over by the previous
    // case cannot be reused or resumed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        server.mode = c.mode;
        // The server's faults are aimed at the second of the four parts that this request asks
        // for.
        server.AimAtSecondPart(4);
        TDownloadRequest req = Request(4, c.path);
        req.Size += c.sizeDelta;
        // Wrong is a well-formed 64-digit hash that cannot match, and Right is the server's own
        // hash of its body.
        req.Sha256 = c.hash == Wrong ? std::string(64, 'a') : c.hash == Right ? server.Sha256() : "";
        Download d(req);
        ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
        const TDownloadResult r = d.Wait();
        if (c.ready) {
            EXPECT_EQ(r.Outcome, TDownloadOutcome::Ready) << r.Error;
            EXPECT_EQ(ReadAll(folder() / kInstallerName), server.body);
        } else {
            EXPECT_EQ(r.Outcome, TDownloadOutcome::Failed);
            EXPECT_FALSE(r.Error.empty());
            EXPECT_FALSE(fs::exists(folder() / kInstallerName)) << "a failed installer must not stay";
        }
        // The error_code overload keeps a folder that was never created from throwing. The loop
        // then checks that no half-joined ".joining" file is left behind, whatever the outcome.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder(), ec))
            EXPECT_NE(e.path().extension(), ".joining") << e.path();
    }
}

// Two parts of the 300001-byte body split at 150000, so part 2 is 150001 bytes long. The server
// drops it once half-way, and the retry must start at 150000 + 75000 = 225000.
TEST_F(DownloadTest, RetriesResumeWhereTheDropLeftOff) {
    server.mode = TRangeServer::Mode::DropOnce;
    server.AimAtSecondPart(2);
    Download d(Request(2));
    ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
    ASSERT_EQ(d.Wait().Outcome, TDownloadOutcome::Ready);
    // Part 2 was asked for twice: the second time from where the first answer broke off.
    std::vector<int64_t> starts;
    for (const auto& s : FileRequests())
        if (s.first >= server.secondPartStart) starts.push_back(s.first);
    std::sort(starts.begin(), starts.end());
    const int64_t length = static_cast<int64_t>(server.body.size()) - server.secondPartStart;
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], server.secondPartStart);
    EXPECT_EQ(starts[1], server.secondPartStart + length / 2);
}

// Three attempts on a part that always comes back short must mean exactly three requests for it,
// and an error that names the part.
TEST_F(DownloadTest, ShortPartIsAskedForAgainBeforeTheDownloadFails) {
    server.mode = TRangeServer::Mode::ShortPart;
    server.AimAtSecondPart(2);
    TDownloadRequest req = Request(2);
    req.Attempts = 3;
    Download d(req);
    ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
    const TDownloadResult r = d.Wait();
    EXPECT_EQ(r.Outcome, TDownloadOutcome::Failed);
    EXPECT_NE(r.Error.find("part 2"), std::string::npos) << r.Error;
    int second = 0;
    for (const auto& s : FileRequests())
        second += s.first >= server.secondPartStart;
    EXPECT_EQ(second, 3);
}

TEST_F(DownloadTest, CancelKeepsThePartsAndTheNextDownloadResumesThem) {
    // In Stall mode the server stops each part half-way and keeps the connection open, so the
    // download can only end through Cancel.
    server.mode = TRangeServer::Mode::Stall;
    const int64_t size = static_cast<int64_t>(server.body.size());
    {
        Download d(Request(3));
        ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
        // Each part stops half-way; cancel then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.engine.Received() >= size / 2 - 3; }, 20000));
        d.engine.Cancel();
        EXPECT_EQ(d.Wait().Outcome, TDownloadOutcome::Cancelled);
    }
    EXPECT_FALSE(fs::exists(folder() / kInstallerName));
    // The parts survive the cancel with what they had received, and these are the files the next
    // download resumes from.
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(fs::file_size(folder() / PartFileName(size, i)), 0u) << i;

    server.mode = TRangeServer::Mode::Normal;
    const size_t before = FileRequests().size();
    TDownloadRequest req = Request(3);
    req.Sha256 = server.Sha256();
    Download again(req);
    ASSERT_EQ(again.engine.Begin(), TUpdateDownload::TStart::Downloading);
    EXPECT_TRUE(again.engine.Resuming());
    ASSERT_EQ(again.Wait().Outcome, TDownloadOutcome::Ready);
    EXPECT_EQ(ReadAll(folder() / kInstallerName), server.body);
    // Only what was missing was asked for: every range starts half-way into its part.
    const auto all = FileRequests();
    // Only the requests made after the cancel are summed, each range counting last - first + 1
    // bytes. Their total stays near half the body, which shows that nothing already on disk was
    // asked for again.
    int64_t asked = 0;
    for (size_t i = before; i < all.size(); ++i)
        asked += all[i].last - all[i].first + 1;
    EXPECT_LT(asked, size / 2 + 10);
}

TEST_F(DownloadTest, AVerifiedInstallerInTheFolderIsUsedWithoutDownloading) {
    // The installer is written straight into the folder so that Begin finds it there before any
    // request is made.
    fs::create_directories(folder());
    std::ofstream(folder() / kInstallerName, std::ios::binary) << server.body;
    TDownloadRequest req = Request(3);
    req.Sha256 = server.Sha256();
    {
        Download d(req);
        EXPECT_EQ(d.engine.Begin(), TUpdateDownload::TStart::AlreadyComplete);
    }
    // Recognising the installer from its hash made no request at all.
    EXPECT_TRUE(FileRequests().empty());
    // One of the right size but with other bytes is replaced by a download.
    std::string other = server.body;
    // Flipping one bit keeps the size but changes the hash, so only the hash check can reject this
    // file.
    other[7] ^= 1;
    std::ofstream(folder() / kInstallerName, std::ios::binary | std::ios::trunc) << other;
    Download d(req);
    ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
    ASSERT_EQ(d.Wait().Outcome, TDownloadOutcome::Ready);
    EXPECT_EQ(ReadAll(folder() / kInstallerName), server.body);
}

TEST_F(DownloadTest, PlainHttpAwayFromLoopbackIsRefusedBeforeAnyRequest) {
    TDownloadRequest req = Request(3);
    req.Url = "http://updates.example.com/file";
    Download d(req);
    std::string error;
    // The address is refused inside Begin, before any folder or request exists. The error text
    // mentions https.
    EXPECT_EQ(d.engine.Begin(&error), TUpdateDownload::TStart::Failed);
    EXPECT_NE(error.find("https"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(DownloadTest, ProxyFromTheEnvironment) {
    // The installer's host does not exist; only the proxy named in the environment can fetch it.
    const char* saved[] = {"http_proxy", "no_proxy", "NO_PROXY"};
    // Each variable is saved, or recorded as unset, so that it can be restored once the download
    // has finished.
    std::vector<std::optional<std::string>> old;
    for (const char* n : saved)
        old.push_back(getenv(n) ? std::optional<std::string>(getenv(n)) : std::nullopt);
    // The proxy is the loopback server itself. Unsetting both spellings of no_proxy keeps the
    // loopback address from bypassing the proxy.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server.port)).c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    TDownloadRequest req = Request(2);
    req.Url = "http://127.0.0.1:1/file"; // nothing listens on port 1
    req.Sha256 = server.Sha256();
    Download d(req);
    ASSERT_EQ(d.engine.Begin(), TUpdateDownload::TStart::Downloading);
    const TDownloadResult r = d.Wait();
    // The plain text fetch is made while the proxy is still set, to show that it uses the same
    // environment proxy.
    const THttpText check = HttpGetText("http://127.0.0.1:1/quarn/conv/update/index.php?id=1", 10000);
    // The environment is restored before the expectations below, so a failed expectation does not
    // leave the proxy set for later tests.
    for (size_t i = 0; i < old.size(); ++i)
        old[i] ? setenv(saved[i], old[i]->c_str(), 1) : unsetenv(saved[i]);
    EXPECT_EQ(r.Outcome, TDownloadOutcome::Ready) << r.Error;
    EXPECT_TRUE(check.Ok) << check.Error;
    EXPECT_EQ(check.Body, "xx20150119");
    // Every request reached the server in proxy form, with the full address as its target, and
    // rfind at position 0 tests that the target starts with it.
    for (const auto& s : server.Requests())
        EXPECT_EQ(s.target.rfind("http://127.0.0.1:1/", 0), 0u) << s.target;
}
