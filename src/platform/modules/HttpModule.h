#pragma once
// The one call into the HTTP module (Qt Network), which the program loads the first time it
// makes a request. Plain types only: neither side owns an object of the other.
#include <cstddef>
#include <cstdint>

extern "C" {

struct CorvalumeHttpGet {
    const char* url;  // encoded, as QUrl::toEncoded gives it
    size_t urlSize;
    int64_t timeoutMs;
    int64_t maxBodyBytes;
    void* context;  // handed back to the calls below
    // Before the request waits for its answer: quit(loop), from any thread, ends the wait
    // early until waitEnds is called.
    void (*waitBegins)(void* context, void (*quit)(void* loop), void* loop);
    void (*waitEnds)(void* context);
    // Once, with the whole body, when the request got a response with a body of at most
    // maxBodyBytes.
    void (*body)(void* context, const char* data, size_t size);
};

// 1 when body was called.
using CorvalumeHttpGetFunction = int (*)(const CorvalumeHttpGet*);
}

inline constexpr const char* kHttpModule = "libcorvalume-http.so";
inline constexpr const char* kHttpGetSymbol = "corvalume_http_get_1";
