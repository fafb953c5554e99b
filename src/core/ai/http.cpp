#include "core/ai/http.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace torvane {

namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Keeps the easy handle in the multi handle for the length of the exchange.
class Attached {
  public:
    Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        CURLMcode code = curl_multi_add_handle(multi, easy);
        if (code != CURLM_OK) {
            throw HttpTransportError(curl_multi_strerror(code));
        }
    }
    ~Attached() { curl_multi_remove_handle(multi_, easy_); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

  private:
    CURLM* multi_;
    CURL* easy_;
};

// How long the exchange waits for network activity before it looks at the cancel token again.
constexpr int CANCEL_POLL_MS = 50;

// The reply body, collected up to the size limit.
struct BodySink {
    CURL* handle = nullptr;
    std::string* body = nullptr;
    std::size_t limit = 0;
    bool too_large = false;
    std::size_t seen = 0;   // bytes announced or received when the limit was passed
    bool at_least = false;  // `seen` is what had arrived, not the announced size
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto& sink = *static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (sink.body->empty()) {
        // A body announced as too large is refused before any of it is kept.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0 && static_cast<std::uint64_t>(announced) > sink.limit) {
            sink.too_large = true;
            sink.seen = static_cast<std::size_t>(announced);
            return 0;
        }
    }
    if (n > sink.limit - sink.body->size()) {
        sink.too_large = true;
        sink.seen = sink.body->size() + n;
        sink.at_least = true;
        return 0;  // makes libcurl stop the transfer
    }
    sink.body->append(data, n);
    return n;
}

// Keeps the reason phrase of the last status line: libcurl has no getter for it, and after an
// interim "100 Continue" the final status line is the one that counts.
size_t collect_status_line(char* data, size_t size, size_t count, void* user) {
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        std::string& reason = *static_cast<std::string*>(user);
        reason.clear();
        // "HTTP/1.1 404 Not Found": the phrase follows the second space.
        auto first = line.find(' ');
        if (first != std::string_view::npos) {
            auto second = line.find(' ', first + 1);
            if (second != std::string_view::npos) {
                reason = std::string(line.substr(second + 1));
            }
        }
    }
    return size * count;
}

template <typename T>
void set_option(CURL* handle, CURLoption option, T value) {
    CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) {
        throw HttpTransportError(curl_easy_strerror(code));
    }
}

}  // namespace

CurlTransport::CurlTransport(CurlSettings settings) : settings_(settings) {
    init_curl_once();
}

std::string reply_too_large_text(std::size_t bytes, std::size_t limit, bool at_least) {
    return "AIの応答が大きすぎます (" + std::to_string(bytes) +
           (at_least ? "バイト以上" : "バイト") + "、上限 " + std::to_string(limit) + "バイト)";
}

HttpReply CurlTransport::post(const std::string& url, const HttpHeaders& headers,
                              const std::string& body, const CancelToken* cancel) {
    return exchange(url, headers, body, cancel, false);
}

HttpReply CurlTransport::post_direct(const std::string& url, const HttpHeaders& headers,
                                     const std::string& body, const CancelToken* cancel) {
    return exchange(url, headers, body, cancel, true);
}

HttpReply CurlTransport::exchange(const std::string& url, const HttpHeaders& headers,
                                  const std::string& body, const CancelToken* cancel, bool direct) {
    auto cancelled = [cancel] { return cancel != nullptr && cancel->cancelled(); };
    if (cancelled()) {
        throw HttpCancelled();
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        throw HttpTransportError("curl_easy_init failed");
    }
    CURL* h = handle.get();
    std::unique_ptr<curl_slist, ListDeleter> header_list;
    auto add_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
        if (next == nullptr) {
            throw HttpTransportError("out of memory");
        }
        (void)header_list.release();
        header_list.reset(next);
    };
    for (const auto& [name, value] : headers) {
        add_header(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip for larger prompts.
    add_header("Expect:");

    HttpReply reply;
    BodySink sink{h, &reply.body, settings_.max_reply_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_option(h, CURLOPT_ERRORBUFFER, error_buffer);
    set_option(h, CURLOPT_URL, url.c_str());
    set_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(h, CURLOPT_POST, 1L);
    set_option(h, CURLOPT_POSTFIELDS, body.data());
    set_option(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set_option(h, CURLOPT_HTTPHEADER, header_list.get());
    set_option(h, CURLOPT_FOLLOWLOCATION, 0L);
    set_option(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set_option(h, CURLOPT_NOSIGNAL, 1L);
    set_option(h, CURLOPT_CONNECTTIMEOUT, settings_.connect_timeout_seconds);
    set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set_option(h, CURLOPT_LOW_SPEED_TIME, settings_.low_speed_time_seconds);
    set_option(h, CURLOPT_TIMEOUT, settings_.total_timeout_seconds);
    if (direct) {
        // An empty proxy turns off the proxy variables of the environment; "*" in the no-proxy
        // list does so again for every host, should a later libcurl read them differently.
        set_option(h, CURLOPT_PROXY, "");
        set_option(h, CURLOPT_NOPROXY, "*");
    }
    set_option(h, CURLOPT_WRITEFUNCTION, collect_body);
    set_option(h, CURLOPT_WRITEDATA, &sink);
    set_option(h, CURLOPT_HEADERFUNCTION, collect_status_line);
    set_option(h, CURLOPT_HEADERDATA, &reply.reason);

    // The multi interface instead of curl_easy_perform, so the wait for the server can be broken
    // off between short polls when the token is set.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) {
        throw HttpTransportError("curl_multi_init failed");
    }
    Attached attached(multi.get(), h);
    for (;;) {
        if (cancelled()) {
            throw HttpCancelled();
        }
        int running = 0;
        CURLMcode step = curl_multi_perform(multi.get(), &running);
        if (step == CURLM_OK && running != 0) {
            step = curl_multi_poll(multi.get(), nullptr, 0, CANCEL_POLL_MS, nullptr);
        }
        if (step != CURLM_OK) {
            throw HttpTransportError(curl_multi_strerror(step));
        }
        if (running == 0) {
            break;
        }
    }
    // A cancel that came while the last data arrived still counts: the caller has given up.
    if (cancelled()) {
        throw HttpCancelled();
    }
    CURLcode code = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
            code = message->data.result;
        }
    }
    if (sink.too_large) {
        throw HttpReplyTooLarge(
            reply_too_large_text(sink.seen, settings_.max_reply_bytes, sink.at_least));
    }
    if (code != CURLE_OK) {
        std::string text = curl_easy_strerror(code);
        if (error_buffer[0] != '\0') {
            text += ": ";
            text += error_buffer;
        }
        throw HttpTransportError(text);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

std::string standard_reason_phrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace torvane
