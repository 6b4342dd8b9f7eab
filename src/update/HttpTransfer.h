#pragma once
// Blocking HTTP requests of the update service on libcurl: the address rules every request
// follows and the small text GET of the check. Any thread; each call owns its own handle.
#include "update/CurlHandles.h"

#include <atomic>
#include <string>

namespace clivora {

// True for an http(s) address whose host is a loopback one (127.0.0.0/8, ::1, localhost).
bool IsLoopbackUrl(const std::string& url);
// Updates travel over HTTPS only; plain HTTP is accepted for loopback addresses (tests, a local
// mirror), never for anything that crosses a network.
bool IsAllowedUpdateUrl(const std::string& url);

// Settings every update request shares: redirects followed (at most 5, http and https only),
// 30 s to connect, a transfer that stalls for 30 s fails, the proxy from the environment
// (http_proxy, https_proxy, no_proxy; libcurl reads them itself), and abort as the cancel flag.
void ApplyCommonOptions(CURL* curl, const std::atomic<bool>* abort);

// The address the handle is talking to now (after redirects), checked against the rule above.
bool EffectiveUrlAllowed(CURL* curl);

struct THttpText {
    bool Ok = false;   // a 2xx answer from an allowed address, read completely
    long Status = 0;   // the HTTP status, 0 when none arrived
    std::string Body;  // at most maxBytes
    std::string Error; // why it failed
};

// GET url and keep the body as text. The whole request may take timeoutMs.
THttpText HttpGetText(const std::string& url, long timeoutMs, size_t maxBytes = 64 * 1024,
                      const std::atomic<bool>* abort = nullptr);

} // namespace clivora
