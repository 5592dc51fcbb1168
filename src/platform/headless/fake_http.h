#pragma once
// An HttpClient for tests: answers are queued by the test and given out in order, every
// request is recorded. With no answer queued a request fails as a transport error.

#include <deque>
#include <expected>
#include <mutex>
#include <vector>

#include "platform/http.h"

namespace platform {

class FakeHttpClient final : public HttpClient {
public:
    using Answer = std::expected<HttpResponse, HttpError>;

    // Queues the answer for the next request.
    void queue(Answer answer);
    // Every request received so far, oldest first (a copy, safe while workers run).
    std::vector<HttpRequest> requests() const;

    Answer post(const HttpRequest& request) override;

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<HttpRequest> requests_;
};

}  // namespace platform
