// A minimal HTTP POST interface, so the AI clients can be pointed at a local fake server in tests,
// and its libcurl implementation.
#pragma once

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

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // One POST exchange. Returns the reply whatever its status; throws HttpTransportError when no
    // reply was received.
    virtual HttpReply post(const std::string& url, const HttpHeaders& headers,
                           const std::string& body) = 0;
};

struct CurlSettings {
    long connect_timeout_seconds = 120;
    // The exchange fails when less than one byte a second arrives for this long, so each wait for
    // reply data is bounded without limiting a slow but steady reply.
    long low_speed_time_seconds = 120;
};

// libcurl, one exchange per call, no retry, no redirects, certificate checks on.
class CurlTransport : public HttpTransport {
  public:
    explicit CurlTransport(CurlSettings settings = {});
    HttpReply post(const std::string& url, const HttpHeaders& headers,
                   const std::string& body) override;

  private:
    CurlSettings settings_;
};

// The usual reason phrase of a status code ("" for unknown codes); stands in when the server sent
// none, as HTTP/2 never does.
std::string standard_reason_phrase(long status);

}  // namespace torvane
