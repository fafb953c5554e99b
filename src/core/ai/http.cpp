#include "core/ai/http.h"

#include <curl/curl.h>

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

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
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

HttpReply CurlTransport::post(const std::string& url, const HttpHeaders& headers,
                              const std::string& body) {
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
    set_option(h, CURLOPT_WRITEFUNCTION, collect_body);
    set_option(h, CURLOPT_WRITEDATA, &reply.body);
    set_option(h, CURLOPT_HEADERFUNCTION, collect_status_line);
    set_option(h, CURLOPT_HEADERDATA, &reply.reason);

    CURLcode code = curl_easy_perform(h);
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
