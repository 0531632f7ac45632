#include "kernel/runtime/PvError.h"

#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxClass.h"

#include <optional>

struct PvError::Context {
    Context(PvResult result, PvString text, std::optional<PvError> cause)
        : code(result), message(std::move(text)), previous(std::move(cause)),
          description(previous ? message + u"\n Previous error: " + previous->description() : message),
          utf8(description.toUtf8())
    {}

    PvResult code;
    PvString message;
    std::optional<PvError> previous;
    PvString description;
    std::string utf8;
};

void pvThrowError(PvResult code)
{
    throw PvError(code);
}

PvError::PvError(PvResult code) : PvError(code, pvMessageText(code)) {}

PvError::PvError(PvString message) : PvError(PvResult::ExtendedError, std::move(message)) {}

PvError::PvError(PvResult code, PvString message)
    : m_context(std::make_shared<Context>(code, std::move(message), std::nullopt))
{}

PvError::PvError(PvResult code, PvString message, const PvError& previous)
    : m_context(std::make_shared<Context>(code, std::move(message), previous))
{}

PvResult PvError::code() const noexcept
{
    return m_context->code;
}

const PvString& PvError::message() const noexcept
{
    return m_context->message;
}

const PvError* PvError::previous() const noexcept
{
    return m_context->previous ? &*m_context->previous : nullptr;
}

PvString PvError::description() const
{
    return m_context->description;
}

const char* PvError::what() const noexcept
{
    return m_context->utf8.c_str();
}

PvError_FileException::PvError_FileException(PvResult code, PvString fileName)
    : PvError(code, pvFormat(u"%ls: \"%ls\"", pvMessageText(code), fileName)), m_fileName(std::move(fileName))
{}

PvError_FileException::PvError_FileException(PvResult code, PvString fileName, const PvError& cause)
    : PvError(code, pvFormat(u"%ls: \"%ls\"", pvMessageText(code), fileName), cause), m_fileName(std::move(fileName))
{}

PvError_NotThatKindOfClass::PvError_NotThatKindOfClass(const PvRxClass* actual, const PvRxClass* expected)
    : PvError(PvResult::NotThatKindOfClass,
              actual && expected ? pvFormatMessage(PvMessage::CannotCastObject, actual->name(), expected->name())
                                 : pvMessageText(PvResult::NotThatKindOfClass))
{}
