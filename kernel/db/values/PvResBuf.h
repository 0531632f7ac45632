/// Result buffers: chains of values, each tagged with the group code that decides its type.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <variant>

class PvDbDatabase;
class PvDbDwgFiler;
class PvResBuf;
enum class PvDbReferenceType;
using PvResBufPtr = PvSmartPtr<PvResBuf>;

/// One value and the link to the next. An accessor that does not fit the restype throws InvalidResBuf
/// (`getPoint3d` and `getBinaryChunk`: InvalidGroupCode).
class PvResBuf : public PvRxObject
{
    PV_DECLARE_CLASS(PvResBuf, PvRxObject);

    /// The restypes that are not DXF groups.
    enum : int {
        kXDataStart = -3,
        kEntityReference = -2,
        kEntityName = -1,
        kNone = 5000,
        kDouble = 5001,
        kPoint2d = 5002,
        kInt16 = 5003,
        kAngle = 5004,
        kString = 5005,
        kObjectId = 5006,
        kObject = 5007,
        kOrientation = 5008,
        kPoint3d = 5009,
        kInt32 = 5010,
        kColor = 5011,
        kVoid = 5014,
        kListBegin = 5016,
        kListEnd = 5017,
        kDottedPair = 5018,
        kNil = 5019,
        kDxfName = 5020,
        kTrue = 5021,
        kResBuf = 5023,
    };

    explicit PvResBuf(int restype = kNone);
    ~PvResBuf() override;

    static PvResBufPtr create(int restype = kNone);
    /// A buffer with its value: `PvResBuf::create(1070, 3)`, `PvResBuf::create(1000, u"text")`.
    template <class T>
    static PvResBufPtr create(int restype, const T& value)
    {
        PvResBufPtr item = create(restype);
        item->assign(value);
        return item;
    }

    int restype() const { return m_restype; }
    PvDxfCode::Type type() const { return PvDxfCode::getType(m_restype); }
    /// Keeps the value if the new restype stores the same kind of value, and empties it otherwise.
    void setRestype(int restype);

    const PvResBufPtr& next() const { return m_next; }
    const PvResBufPtr& setNext(PvResBufPtr next);
    PvResBufPtr last();
    /// Puts a whole chain between this buffer and its next, and returns that chain.
    PvResBufPtr insert(PvResBufPtr chain);

    /// Copies restype and value, but not the link.
    void copyFrom(const PvRxObject& source) override;

    const PvString& getString() const;
    bool getBool() const;
    std::int8_t getInt8() const;
    std::int16_t getInt16() const;
    std::int32_t getInt32() const;
    std::int64_t getInt64() const;
    /// The value of a buffer of any integer type or of a bool.
    std::int64_t getInteger() const;
    double getDouble() const;
    const PvGePoint3d& getPoint3d() const;
    PvGePoint2d getPoint2d() const;
    PvGeVector3d getVector3d() const;
    const PvBinaryData& getBinaryChunk() const;
    PvDbHandle getHandle() const;
    /// Group codes hold a handle, which is looked up in `database`; an unknown one gives the null id.
    PvDbObjectId getObjectId(PvDbDatabase* database) const;
    const PvCmColor& getColor() const;
    PvResBufPtr getResBuf() const;
    PvSmartPtr<PvRxObject> getObject() const;

    void setString(PvStringView text);
    void setBool(bool value);
    void setInt8(std::int8_t value);
    void setInt16(std::int16_t value);
    void setInt32(std::int32_t value);
    void setInt64(std::int64_t value);
    /// Sets a buffer of any integer type or a bool, cutting the value to its width.
    void setInteger(std::int64_t value);
    void setDouble(double value);
    void setPoint3d(const PvGePoint3d& point);
    void setPoint2d(const PvGePoint2d& point);
    void setVector3d(const PvGeVector3d& vector);
    void setVector2d(const PvGeVector2d& vector);
    void setBinaryChunk(std::span<const std::uint8_t> bytes);
    void setHandle(PvDbHandle handle);
    void setObjectId(PvDbObjectId id);
    void setColor(const PvCmColor& color);
    void setResBuf(PvResBufPtr chain);
    void setObject(PvSmartPtr<PvRxObject> object);

private:
    using Value = std::variant<std::monostate, std::int64_t, double, PvString, PvGePoint3d, PvBinaryData, PvDbHandle,
                               PvDbObjectId, PvCmColor, PvSmartPtr<PvRxObject>>;

    static Value emptyValue(int restype);

    template <std::integral T>
    void assign(T value)
    {
        if (PvDxfCode::isReal(type()))
            setDouble(static_cast<double>(value));
        else
            setInteger(static_cast<std::int64_t>(value));
    }
    void assign(double value) { setDouble(value); }
    void assign(PvStringView text) { setString(text); }
    void assign(const PvGePoint2d& point) { setPoint2d(point); }
    void assign(const PvGePoint3d& point) { setPoint3d(point); }
    void assign(const PvGeVector2d& vector) { setVector2d(vector); }
    void assign(const PvGeVector3d& vector) { setVector3d(vector); }
    void assign(std::span<const std::uint8_t> bytes) { setBinaryChunk(bytes); }
    void assign(PvDbHandle handle) { setHandle(handle); }
    void assign(PvDbObjectId id) { setObjectId(id); }
    void assign(const PvCmColor& color) { setColor(color); }

    int m_restype;
    Value m_value;
    PvResBufPtr m_next;
};

/// Builds a chain from front to back, and walks one: `for (const PvResBuf& item : PvResBufChain(object.xData()))`.
class PvResBufChain
{
public:
    class Iterator
    {
    public:
        explicit Iterator(PvResBuf* item) : m_item(item) {}
        PvResBuf& operator*() const { return *m_item; }
        void operator++() { m_item = m_item->next().get(); }
        bool operator==(const Iterator&) const = default;

    private:
        PvResBuf* m_item;
    };

    PvResBufChain() = default;
    explicit PvResBufChain(PvResBufPtr head) : m_head(std::move(head)) {}

    /// Links a buffer, with whatever follows it, to the end.
    PvResBufChain& append(PvResBufPtr chain);
    template <class T>
    PvResBufChain& append(int restype, const T& value)
    {
        return append(PvResBuf::create(restype, value));
    }

    const PvResBufPtr& head() const { return m_head; }
    Iterator begin() const { return Iterator(m_head.get()); }
    Iterator end() const { return Iterator(nullptr); }

private:
    PvResBufPtr m_head;
    PvResBuf* m_tail = nullptr;
};

/// The kind of reference that a group of this type makes.
PvDbReferenceType pvDbReferenceTypeOf(PvDxfCode::Type type);

/// Writes one buffer, not its chain: the restype, then the value.
void pvDbWriteResBuf(PvDbDwgFiler& filer, const PvResBuf& item);
PvResBufPtr pvDbReadResBuf(PvDbDwgFiler& filer);

/// Writes a whole chain, which may be null, and an end mark. Ids go through the filer, which can translate them.
void pvDbWriteResBufChain(PvDbDwgFiler& filer, const PvResBufPtr& chain);
PvResBufPtr pvDbReadResBufChain(PvDbDwgFiler& filer);
