// A fake AI service on 127.0.0.1 that answers every POST with a set status and body (or, first,
// a routed answer for a body holding its text, or the queued answers in order) and records each
// request it receives. A request can be held without an answer until the test releases it. The
// HTTP server behind it is compiled once, in fake_service.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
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
    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    void answer(int status, std::string body, std::string content_type = "application/json");
    // One answer for the next request without one queued before it; later requests get the set
    // answer again.
    void queue(int status, std::string body);
    // The answer for every request whose body holds `part`, before any other.
    void route(std::string part, int status, std::string body);
    // Every request whose body holds `part` waits, unanswered, until release().
    void hold(std::string part);
    void release();
    std::vector<RecordedRequest> requests() const;
    std::string base_url() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace torvane::testing
