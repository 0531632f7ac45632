/// The style of a multiline: the parallel lines that it draws, each at its offset from the base line.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvMessage.h"

#include <numbers>

/// Held in the multiline style dictionary under its name. Elements are kept from the largest offset to the smallest.
class PvDbMlineStyle : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbMlineStyle, PvDbObject);

    static constexpr PvStringView kStandardName = u"Standard";
    static constexpr std::size_t kMaxElements = 16;

    /// The bits of DXF group 70. DWG files store the pairs of them the other way round.
    enum class Flag : std::uint16_t {
        Fill = 0x1,
        ShowMiters = 0x2,
        StartSquareCap = 0x10,
        StartInnerArcs = 0x20,
        StartRoundCap = 0x40,
        EndSquareCap = 0x100,
        EndInnerArcs = 0x200,
        EndRoundCap = 0x400,
    };

    struct Element {
        double offset = 0;
        PvCmColor color{PvCmEntityColor::Method::ByLayer};
        PvDbObjectId linetypeId;

        bool operator==(const Element&) const = default;
    };

    const PvString& name() const { return checked(m_name); }
    /// Throws InvalidInput for a name that the rules for styles refuse.
    void setName(const PvString& name);
    const PvString& description() const { return checked(m_description); }
    void setDescription(const PvString& text);
    const PvCmColor& fillColor() const { return checked(m_fillColor); }
    void setFillColor(const PvCmColor& color);
    double startAngle() const { return checked(m_startAngle); }
    double endAngle() const { return checked(m_endAngle); }
    void setStartAngle(double radians);
    void setEndAngle(double radians);
    PvFlags<Flag> flags() const { return checked(m_flags); }
    void setFlags(PvFlags<Flag> flags);

    std::span<const Element> elements() const { return checked(m_elements); }
    /// In order of offset, the newest first among equal ones. Answers its index.
    std::size_t addElement(double offset, const PvCmColor& color, PvDbObjectId linetypeId);
    void removeElementAt(std::size_t index);

    /// Two elements at 0.5 and -0.5, ByLayer, with the linetype given.
    void setStandardElements(PvDbObjectId byLayerLinetypeId);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// A style that binding brings from a referenced drawing takes the key that the binding gave it as its name.
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;

protected:
    void doAudit(PvDbAuditInfo& info) override;

private:
    void repairName(PvDbAuditInfo* info);
    void auditAngle(PvDbAuditInfo& info, double& angle, PvMessage what, int& errors);
    void auditColor(PvDbAuditInfo& info, PvCmColor& color, PvStringView which);

    PvString m_name;
    PvString m_description;
    PvCmColor m_fillColor{PvCmEntityColor::Method::ByLayer};
    double m_startAngle = std::numbers::pi / 2;
    double m_endAngle = std::numbers::pi / 2;
    PvFlags<Flag> m_flags;
    PvArray<Element> m_elements;
};

using PvDbMlineStylePtr = PvSmartPtr<PvDbMlineStyle>;

/// Shorter than 32 characters, and without blanks.
bool pvDbIsValidMlineStyleName(PvStringView name);
