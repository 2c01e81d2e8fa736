#pragma once

#include <stdexcept>
#include <string>

namespace tvx::core {

// Every reader and writer of the program raises this with a fixed English message; the command that
// started the work catches it and shows the message with its own context line.
class TolvexException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A byte stream that does not follow its format. Derived so that callers that only care about
// "the operation failed" catch one type.
class FormatError : public TolvexException {
public:
    using TolvexException::TolvexException;
};

// The user asked a long operation to stop.
class CancelledError : public TolvexException {
public:
    CancelledError() : TolvexException("Cancelled") {}
};

[[noreturn]] void RaiseTolvexError(const std::string& text);

} // namespace tvx::core
