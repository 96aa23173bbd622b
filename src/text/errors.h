#pragma once
// The general exception class of the program's non-Qt layers, and the
// conversion error of the text layer. Every exception carries its message and
// the name of its class, which the command line prints as "<Class>: <message>".
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
    virtual const char* ClassName() const { return "Exception"; }
};

// Raised by number, date and time conversions ("'X' is not a valid integer value", ...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EConvertError"; }
};
