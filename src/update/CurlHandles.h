#pragma once
// RAII owners for libcurl's handles, so no logic code frees them by hand. Each owner belongs to
// the thread that made it; an easy handle is never shared between threads.
#include <curl/curl.h>

#include <memory>

namespace clivora {

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* s) const { curl_free(s); }
};

using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlTextPtr = std::unique_ptr<char, CurlTextDeleter>;

// A fresh easy handle; the library is initialised once per process before the first one.
CurlEasyPtr MakeCurlEasy();

} // namespace clivora
