#pragma once
// Base of every error the program throws on purpose. Each area has its own
// subclass (EditError, ContentError, …) carrying its case and a localized message.
//
// Thread safety: immutable after construction, share freely.
#include <stdexcept>
#include <string>

namespace tavrin::core {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    /// The localized message shown to the user.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

protected:
    /// Subclasses that compute their message after construction set it here.
    void setMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_ = std::runtime_error::what();
};

} // namespace tavrin::core
