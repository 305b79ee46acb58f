// The library's one exception type.  The fault translator of the HTTP and
// job threads throws it with the crash report as its message.
#pragma once

#include <string>

class SException
{
public:
    explicit SException(const std::string& message, int code = 0) : code_(code), message_(message) {}
    SException(const SException&) = default;
    SException& operator=(const SException&) = default;

    std::string getMessage() const { return message_; }
    int getCode() const { return code_; }

private:
    int code_;
    std::string message_;
};
