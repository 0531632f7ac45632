/// Typed values packed into bytes as DWG files hold them, for extended data and xrecords.
#pragma once

#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <cstdint>
#include <span>

class PvResBuf;

/// The bytes of a file are kept as they are and unpacked only on demand, which most never are.
/// Layers (1003) and handles (1005) in extended data go in and out as handles in hexadecimal.
class PvDbDataItems
{
public:
    /// Extended data has one byte for the group code, xrecords have two.
    enum class Kind : std::uint8_t { XData, Xrecord };
    /// Texts are in a code page in the classic form and UTF-16 in the R21 form.
    enum class Form : std::uint8_t { Classic, R21 };

    static Form formOf(DwgVersion version);

    /// Walks the items, which must not change meanwhile. An item of an unknown type throws InvalidGroupCode,
    /// one that is cut short InvalidIndex.
    class Iterator
    {
    public:
        explicit Iterator(const PvDbDataItems& items) : m_items(&items) {}

        bool done() const { return m_position >= m_items->m_bytes.size(); }
        /// Moves on, and tells whether there is an item.
        bool next();
        int curRestype() const;
        PvSmartPtr<PvResBuf> getCurResbuf() const;

    private:
        std::span<const std::uint8_t> value() const;

        const PvDbDataItems* m_items;
        std::size_t m_position = 0;
    };

    explicit PvDbDataItems(Kind kind, Form form = Form::R21, PvBinaryData bytes = {})
        : m_bytes(std::move(bytes)), m_kind(kind), m_form(form)
    {}

    Form form() const { return m_form; }
    const PvBinaryData& bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }
    void clear() { m_bytes.clear(); }

    bool canHold(int code) const;
    /// Appends one buffer, not its chain. A binary chunk too long for one item becomes several. A text that is too
    /// long throws StringTooLong, and a restype that cannot be held InvalidIndex.
    void append(const PvResBuf& item);
    PvSmartPtr<PvResBuf> toChain() const;
    PvDbDataItems convertedTo(Form form) const;

private:
    std::size_t codeSize() const { return m_kind == Kind::XData ? 1 : 2; }

    PvBinaryData m_bytes;
    Kind m_kind;
    Form m_form;
};
