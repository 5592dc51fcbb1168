/*
 * Every member takes the one mutex, so a test can queue answers and read requests while other
 * threads post; post records each request before it looks for an answer, so requests that fail
 * still appear.
 */
#include "platform/headless/fake_http.h"

#include <utility>

namespace platform {

void FakeHttpClient::queue(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<HttpRequest> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

FakeHttpClient::Answer FakeHttpClient::post(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (answers_.empty()) return std::unexpected(HttpError{HttpErrorKind::Transport, "sem resposta preparada"});
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

}  // namespace platform
