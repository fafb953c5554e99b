// A minimal HTTP POST interface, so the AI clients can be pointed at a local fake server in tests,
// and its libcurl implementation.
#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvane {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    long status = 0;
    std::string reason;  // reason phrase of the status line; empty when the server sent none
    std::string body;
};

// A transport failure (no connection, name or TLS failure, time-out), with the client's text.
class HttpTransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest reply body accepted from a service.
inline constexpr std::size_t MAX_REPLY_BYTES = 32 * 1024 * 1024;

// "AIの応答が大きすぎます ({n}バイト、上限 {limit}バイト)"; `at_least` when the transfer was
// stopped before its whole size was known, so {n} is only what had arrived ("{n}バイト以上").
std::string reply_too_large_text(std::size_t bytes, std::size_t limit, bool at_least = false);

// A reply body over the transport's limit; the transfer was stopped. The text is
// reply_too_large_text.
class HttpReplyTooLarge : public HttpTransportError {
  public:
    using HttpTransportError::HttpTransportError;
};

// A request ended by its CancelToken. Not a transport failure: the caller asked for it.
class HttpCancelled : public std::runtime_error {
  public:
    HttpCancelled() : std::runtime_error("cancelled") {}
};

// Set from any thread to end a request at once; the thread making the request sees it within a
// few tens of milliseconds. One token per request; it must outlive the request.
class CancelToken {
  public:
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // One POST exchange. Returns the reply whatever its status; throws HttpTransportError when no
    // reply was received (HttpReplyTooLarge when its body was over the limit), HttpCancelled when
    // `cancel` (may be null) was set before the exchange ended. An implementation keeps no state
    // between calls, so a call may run on any one thread at a time.
    virtual HttpReply post(const std::string& url, const HttpHeaders& headers,
                           const std::string& body, const CancelToken* cancel) = 0;
    // The same exchange made straight with the server the URL names, never through a proxy that
    // the environment (http_proxy, HTTPS_PROXY, ALL_PROXY ...) names: the local endpoint's
    // requests, so that they go where the person was shown. A transport that never uses a proxy
    // keeps this default.
    virtual HttpReply post_direct(const std::string& url, const HttpHeaders& headers,
                                  const std::string& body, const CancelToken* cancel) {
        return post(url, headers, body, cancel);
    }
};

struct CurlSettings {
    long connect_timeout_seconds = 120;
    // The exchange fails when less than one byte a second arrives for this long, so each wait for
    // reply data is bounded without limiting a slow but steady reply.
    long low_speed_time_seconds = 120;
    // The whole exchange, however steadily a slow server sends, ends after this: a reply that
    // trickles in byte by byte cannot hold a request (and a batch run) open for days.
    long total_timeout_seconds = 600;
    // The transfer stops as soon as the body would grow past this.
    std::size_t max_reply_bytes = MAX_REPLY_BYTES;
};

// libcurl, one exchange per call, no retry, no redirects, certificate checks on, the proxy of the
// environment for post and none for post_direct. The calls share
// nothing, so separate threads may use one object.
class CurlTransport : public HttpTransport {
  public:
    explicit CurlTransport(CurlSettings settings = {});
    HttpReply post(const std::string& url, const HttpHeaders& headers, const std::string& body,
                   const CancelToken* cancel) override;
    HttpReply post_direct(const std::string& url, const HttpHeaders& headers,
                          const std::string& body, const CancelToken* cancel) override;

  private:
    HttpReply exchange(const std::string& url, const HttpHeaders& headers, const std::string& body,
                       const CancelToken* cancel, bool direct);
    CurlSettings settings_;
};

// The usual reason phrase of a status code ("" for unknown codes); stands in when the server sent
// none, as HTTP/2 never does.
std::string standard_reason_phrase(long status);

}  // namespace torvane
