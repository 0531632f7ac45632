/// The DXF filer whose file is a chain of result buffers.
#pragma once

#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/values/PvResBuf.h"

class PvDbObject;

/// Reads from the start of the chain and writes to its end. A point is one item, and angles are in radians.
class PvBagFiler : public PvDbDxfFiler
{
public:
    /// Reading passes over an entity name (-1) at the head of the chain.
    explicit PvBagFiler(PvDbDatabase* database = nullptr, PvResBufPtr chain = nullptr)
        : PvBagFiler(kBagFiler, database, std::move(chain))
    {}

    const PvResBufPtr& head() const { return m_chain.head(); }

    void writeString(int code, PvStringView text) override { write(code, text); }
    void writeAngle(int code, double radians, int = kDefaultPrecision) override { write(code, radians); }
    void writeHandle(int code, PvDbHandle handle) override { write(code, handle); }
    void writeObjectId(int code, PvDbObjectId id) override { write(code, id); }
    void writeBinaryChunk(int code, std::span<const std::uint8_t> bytes) override { write(code, bytes); }
    void writeXDataStart() override { appendItem(PvResBuf::create(PvResBuf::kXDataStart)); }

protected:
    PvBagFiler(FilerType type, PvDbDatabase* database, PvResBufPtr chain);

    virtual void appendItem(PvResBufPtr item);
    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;

private:
    void writeInteger(int code, std::int64_t value) override { write(code, value); }
    void writeReal(int code, double value, int) override { write(code, value); }
    void writeCoordinates(int code, std::span<const double> values, Coordinates, int) override;

    template <class T>
    void write(int code, const T& value)
    {
        appendItem(PvResBuf::create(code, value));
    }

    PvResBufChain m_chain;
    std::vector<const PvResBuf*> m_items;
};

/// The object as a chain: its id (-1), its DXF name (0) and its fields; then, behind a -3, the extended data of the
/// applications that `applications` names or matches as a wildcard pattern.
PvResBufPtr pvDbEntGet(const PvDbObject& object, PvStringView applications = {});
