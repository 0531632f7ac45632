/// The exception of the model reader and the codes that tell its failures apart.
#pragma once

#include <exception>

namespace ACIS {

enum class ErrorCode {
    CannotCreate = 1,   ///< a record or object can't be created
    Malformed = 2,      ///< a token of the wrong kind, a length beyond the data, nesting too deep
    NotOffered = 3,     ///< a stream operation the stream does not offer, an abandoned sub-record
    AttributeInUse = 4, ///< an attribute that is null or already linked where a free one is required
    SubtypeCannot = 5,  ///< an operation a subtype does not offer
    Invalid = 6,        ///< an unknown type word, a pointer to a record of the wrong kind, a missing approximation
};

class ABException : public std::exception
{
public:
    explicit ABException(ErrorCode code) : m_code(code) {}
    ErrorCode code() const noexcept { return m_code; }
    int number() const noexcept { return static_cast<int>(m_code); }
    const char* what() const noexcept override { return "malformed model data"; }

private:
    ErrorCode m_code;
};

[[noreturn]] inline void fail(ErrorCode code)
{
    throw ABException(code);
}

} // namespace ACIS
