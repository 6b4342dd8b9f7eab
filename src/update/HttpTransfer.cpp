/*
 * Checks update addresses with libcurl's URL parser and runs one blocking GET per call on a fresh
 * easy handle, returning a THttpText. HttpGetText validates the address, applies the shared
 * options and collects the body through a size-capped write callback. It then checks, in order,
 * the transport result, the final address after redirects and the HTTP status. The one-time
 * library initialisation in MakeCurlEasy is the only state shared between calls.
 */
#include "update/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace clivora {

CurlEasyPtr MakeCurlEasy() {
    // curl_global_init is not thread-safe; run it once before any thread makes a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasyPtr(curl_easy_init());
}

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Scheme and host of an absolute http(s) address; false when it is not one.
bool SchemeAndHost(const std::string& url, std::string* scheme, std::string* host) {
    MakeCurlEasy(); // the URL parser needs the library initialised too
    CurlUrlPtr u(curl_url());
    // Flags of 0 make the parser reject an address without a scheme, so relative addresses and
    // bare host names give false.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return false;
    CurlTextPtr s(raw);
    raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return false;
    CurlTextPtr h(raw);
    *scheme = Lower(s.get());
    *host = Lower(h.get());
    return *scheme == "http" || *scheme == "https";
}

bool IsLoopbackHost(std::string host) {
    // libcurl returns an IPv6 host in brackets, as "[::1]"; they are removed before the compare.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1") return true;
    // 127.a.b.c, written as four decimal numbers.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

size_t AppendText(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<std::pair<std::string*, size_t>*>(user);
    const size_t bytes = size * n;
    // user points at the pair set up by HttpGetText: the body and its byte limit. Returning fewer
    // bytes than given makes libcurl end the transfer with a write error; with a 65536 limit and
    // 65000 bytes kept, a 1000-byte chunk is refused.
    if (t->first->size() + bytes > t->second)
        return 0; // larger than any answer of the service: refuse rather than fill memory
    t->first->append(data, bytes);
    return bytes;
}

int AbortCheck(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abort = static_cast<const std::atomic<bool>*>(flag);
    // A nonzero return aborts the transfer; a null flag never aborts it.
    return abort && abort->load() ? 1 : 0;
}

} // namespace

bool IsLoopbackUrl(const std::string& url) {
    std::string scheme, host;
    return SchemeAndHost(url, &scheme, &host) && IsLoopbackHost(host);
}

bool IsAllowedUpdateUrl(const std::string& url) {
    std::string scheme, host;
    if (!SchemeAndHost(url, &scheme, &host)) return false;
    return scheme == "https" || IsLoopbackHost(host);
}

void ApplyCommonOptions(CURL* curl, const std::atomic<bool>* abort) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Clivora-Update/20150119");
    // Progress callbacks are off by default, and turning them on is what makes AbortCheck run. The
    // const_cast only fits the void* slot; AbortCheck just reads the flag.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
}

bool EffectiveUrlAllowed(CURL* curl) {
    char* url = nullptr;
    // Reads the last address used, so a chain of redirects is judged by where it ended, not where
    // it began.
    return curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url &&
           IsAllowedUpdateUrl(url);
}

THttpText HttpGetText(const std::string& url, long timeoutMs, size_t maxBytes,
                      const std::atomic<bool>* abort) {
    THttpText r;
    // Checked before any handle is made, so a refused address causes no network access.
    if (!IsAllowedUpdateUrl(url)) {
        r.Error = "not an https address: " + url;
        return r;
    }
    CurlEasyPtr curl = MakeCurlEasy();
    if (!curl) {
        r.Error = "cannot start a request";
        return r;
    }
    std::pair<std::string*, size_t> sink(&r.Body, maxBytes);
    char error[CURL_ERROR_SIZE] = {};
    ApplyCommonOptions(curl.get(), abort);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.Status);
    if (rc != CURLE_OK) {
        r.Error = error[0] ? error : curl_easy_strerror(rc);
    } else if (!EffectiveUrlAllowed(curl.get())) {
        r.Error = "redirected to an address that is not https";
    } else if (r.Status < 200 || r.Status > 299) {
        r.Error = "HTTP status " + std::to_string(r.Status);
    } else {
        r.Ok = true;
    }
    // Any failure, including a refused redirect or a non-2xx answer, leaves Body empty, so a
    // partial or rejected answer is never handed on.
    if (!r.Ok) r.Body.clear();
    return r;
}

} // namespace clivora
