/// The refinement record: the named settings that tell how finely a model's faces are to be divided. A model keeps
/// them to write them back; nothing here evaluates them.
#pragma once

#include "kernel/modeler/acis/AcisEntity.h"

namespace ACIS {

/// The settings, with the values that a new record holds.
struct RefinementSettings {
    std::int32_t grid = 1;
    std::int32_t tri = 3;
    std::int32_t surf = 0;
    std::int32_t adj = 0;
    std::int32_t grad = 0;
    std::int32_t postcheck = 0;
    double stol = 0.0;
    double ntol = 3.05551815032959;
    double hmax = 0.0;
    double gridar = 0.0;
    std::int32_t mgrid = 512;
    std::int32_t ugrid = 0;
    std::int32_t vgrid = 0;
    double dsil = 0.0;
    double flatness = 0.0;
    double pixarea = 0.0;
    /// Read from words that no version writes.
    std::int32_t spareA = 0;
    std::int32_t spareB = 0;
    /// Only the layout before version 107 files these.
    std::int32_t oldInt1 = 0;
    std::int32_t oldInt2 = 0;
    double oldDouble = 4.0;
    std::int32_t oldInt3 = 0;
};

/// The record named "eye_refinement": from version 107 its settings follow as words and values, in any order, up to
/// "end_fields". Before 107 a fixed layout of numbers.
class Eye_Refinement : public ENTITY
{
public:
    static constexpr int kNamedFormVersion = 107;
    using ENTITY::ENTITY;
    std::string typeName(int version) const override;
    void transfer(AUXStream& stream) override;
    const RefinementSettings& settings() const { return m_settings; }

protected:
    /// Whether the record reads the fixed layout whatever the version.
    virtual bool readsOldLayout() const { return false; }

private:
    void transferOldLayout(AUXStream& stream);
    void readNamedForm(AUXStream& stream);
    void writeNamedForm(AUXStream& stream);

    RefinementSettings m_settings;
};

/// The record named "refinement": it reads the fixed layout and writes as the other does.
class Refinement : public Eye_Refinement
{
public:
    using Eye_Refinement::Eye_Refinement;

protected:
    bool readsOldLayout() const override { return true; }
};

} // namespace ACIS
