// A fake AI service on 127.0.0.1 that answers every POST with a set status and body (or, first,
// a routed answer for a body holding its text, or the queued answers in order) and records each
// request it receives. A request can be held without an answer until the test releases it.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace torvane::testing {

struct RecordedRequest {
    std::string path;   // without the query
    std::string query;  // the query parameters as name=value joined by "&"
    std::multimap<std::string, std::string> headers;
    std::string body;
};

class FakeService {
  public:
    FakeService() {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest recorded{req.path, {}, {}, req.body};
            for (const auto& [name, value] : req.params) {
                recorded.query += (recorded.query.empty() ? "" : "&") + name + "=" + value;
            }
            for (const auto& [name, value] : req.headers) {
                recorded.headers.emplace(name, value);
            }
            std::unique_lock lock(mutex_);
            requests_.push_back(std::move(recorded));
            for (const std::string& part : held_) {
                if (req.body.find(part) != std::string::npos) {
                    released_.wait(lock, [this] { return release_all_; });
                    break;
                }
            }
            for (const auto& [part, status, body] : routes_) {
                if (req.body.find(part) != std::string::npos) {
                    res.status = status;
                    res.set_content(body, "application/json");
                    return;
                }
            }
            if (!queued_.empty()) {
                res.status = queued_.front().first;
                res.set_content(queued_.front().second, "application/json");
                queued_.erase(queued_.begin());
                return;
            }
            res.status = status_;
            res.set_content(body_, content_type_.c_str());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeService() {
        release();
        // stop() only acts on a running server; the listening thread may not have started yet.
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
        server_.stop();
        thread_.join();
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    void answer(int status, std::string body, std::string content_type = "application/json") {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        content_type_ = std::move(content_type);
    }
    // One answer for the next request without one queued before it; later requests get the set
    // answer again.
    void queue(int status, std::string body) {
        std::lock_guard lock(mutex_);
        queued_.emplace_back(status, std::move(body));
    }
    // The answer for every request whose body holds `part`, before any other.
    void route(std::string part, int status, std::string body) {
        std::lock_guard lock(mutex_);
        routes_.emplace_back(std::move(part), status, std::move(body));
    }
    // Every request whose body holds `part` waits, unanswered, until release().
    void hold(std::string part) {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(part));
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            release_all_ = true;
        }
        released_.notify_all();
    }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = "{}";
    std::string content_type_ = "application/json";
    std::vector<RecordedRequest> requests_;
    std::vector<std::pair<int, std::string>> queued_;
    std::vector<std::tuple<std::string, int, std::string>> routes_;
    std::vector<std::string> held_;
    bool release_all_ = false;
    std::condition_variable released_;
};

}  // namespace torvane::testing
