/// The exception that the kernel throws.
#pragma once

#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvString.h"

#include <exception>
#include <memory>

class PvRxClass;

/// Handlers tell errors apart by code(). A subclass exists only where there is more to carry. Copies share their text.
class PvError : public std::exception
{
public:
    /// Described by the code's own text.
    explicit PvError(PvResult code);
    PvError(PvResult code, PvString message);
    /// An ExtendedError.
    explicit PvError(PvString message);
    /// An error that another one caused.
    PvError(PvResult code, PvString message, const PvError& previous);

    PvResult code() const noexcept;
    /// This error's own text.
    const PvString& message() const noexcept;
    /// The error that caused this one, or null.
    const PvError* previous() const noexcept;
    /// The message, followed by those of the errors that caused it.
    PvString description() const;
    /// The description in UTF-8.
    const char* what() const noexcept override;

private:
    struct Context;
    std::shared_ptr<const Context> m_context;
};

/// A failure to open, read or write the named file.
class PvError_FileException : public PvError
{
public:
    PvError_FileException(PvResult code, PvString fileName);
    /// One that the system's own error caused, which says why.
    PvError_FileException(PvResult code, PvString fileName, const PvError& cause);
    const PvString& fileName() const { return m_fileName; }

private:
    PvString m_fileName;
};

/// An object was not of the class that it had to be.
class PvError_NotThatKindOfClass : public PvError
{
public:
    PvError_NotThatKindOfClass(const PvRxClass* actual, const PvRxClass* expected);
};

/// A variant was read as a type that it does not hold. Its code is InvalidResBuf.
class PvError_InvalidVariantType : public PvError
{
public:
    PvError_InvalidVariantType() : PvError(PvResult::InvalidResBuf) {}
};
