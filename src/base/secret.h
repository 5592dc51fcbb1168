#pragma once
// A key or token that must reach the wire and nowhere else. It has no conversion to text,
// no stream output and no formatter, so it cannot slip into a debug line, a message or a
// file by accident; the few places that put it on the wire ask for it by name.

#include <string>
#include <string_view>
#include <utility>

namespace base {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}

    bool empty() const { return value_.empty(); }
    size_t size() const { return value_.size(); }

    // The text itself, for a request header or body (and a protected token store).
    std::string_view reveal_for_wire() const { return value_; }

    friend bool operator==(const Secret&, const Secret&) = default;

private:
    std::string value_;
};

}  // namespace base
