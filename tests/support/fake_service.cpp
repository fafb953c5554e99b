/*
 * Serves a fake HTTP service from a cpp-httplib server on a free loopback port, listening on its
 * own thread. The handler and the test's setters share one State under a single mutex. Each POST
 * is first recorded, then waits if its body holds a held part. It is then answered by the first
 * matching route, else the oldest queued answer, else the set answer. Destruction releases held
 * requests, waits for the server to run, stops it and joins the thread.
 */
#include "support/fake_service.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace torvane::testing {

// State is on the heap, so its address stays fixed for the handler and thread lambdas that capture
// it by reference.
struct FakeService::State {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
    std::vector<RecordedRequest> requests;
    std::vector<std::pair<int, std::string>> queued;
    std::vector<std::tuple<std::string, int, std::string>> routes;
    std::vector<std::string> held;
    bool release_all = false;
    std::condition_variable released;
};

FakeService::FakeService() : state_(std::make_unique<State>()) {
    State& s = *state_;
    // ".*" matches every path, but only POST is handled. Query parameters are joined in the name
    // order of httplib's multimap.
    s.server.Post(".*", [&s](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.path, {}, {}, req.body};
        for (const auto& [name, value] : req.params) {
            recorded.query += (recorded.query.empty() ? "" : "&") + name + "=" + value;
        }
        for (const auto& [name, value] : req.headers) {
            recorded.headers.emplace(name, value);
        }
        // The request is recorded before any hold, so a test can see through requests() that a
        // held request arrived.
        std::unique_lock lock(s.mutex);
        s.requests.push_back(std::move(recorded));
        for (const std::string& part : s.held) {
            if (req.body.find(part) != std::string::npos) {
                // wait() drops the mutex while blocked, so setters and other requests still
                // proceed. Once release_all is set it is never cleared, so later held requests
                // pass at once. Only the first matching part counts.
                s.released.wait(lock, [&s] { return s.release_all; });
                break;
            }
        }
        // Routes are tried in the order they were added, and the first whose part the body holds
        // wins. Routed answers are always sent as application/json.
        for (const auto& [part, status, body] : s.routes) {
            if (req.body.find(part) != std::string::npos) {
                res.status = status;
                res.set_content(body, "application/json");
                return;
            }
        }
        // Queued answers go first in, first out. For example, after queue(500, a) and queue(200,
        // b), the next two unrouted requests get 500 and then 200; the third gets the set answer.
        if (!s.queued.empty()) {
            res.status = s.queued.front().first;
            res.set_content(s.queued.front().second, "application/json");
            s.queued.erase(s.queued.begin());
            return;
        }
        res.status = s.status;
        res.set_content(s.body, s.content_type.c_str());
    });
    // The port is bound before the thread starts, so base_url() is usable as soon as the
    // constructor returns.
    s.port = s.server.bind_to_any_port("127.0.0.1");
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
}

FakeService::~FakeService() {
    // Releasing first unblocks any held handler, so stop() and join() do not wait on it forever.
    release();
    // stop() only acts on a running server; the listening thread may not have started yet.
    while (!state_->server.is_running()) {
        std::this_thread::yield();
    }
    state_->server.stop();
    state_->thread.join();
}

void FakeService::answer(int status, std::string body, std::string content_type) {
    std::lock_guard lock(state_->mutex);
    state_->status = status;
    state_->body = std::move(body);
    state_->content_type = std::move(content_type);
}

void FakeService::queue(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->queued.emplace_back(status, std::move(body));
}

void FakeService::route(std::string part, int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->routes.emplace_back(std::move(part), status, std::move(body));
}

void FakeService::hold(std::string part) {
    std::lock_guard lock(state_->mutex);
    state_->held.push_back(std::move(part));
}

void FakeService::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->release_all = true;
    }
    state_->released.notify_all();
}

// Returns a copy taken under the lock, since the handler thread may append at any time.
std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::string FakeService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

}  // namespace torvane::testing
