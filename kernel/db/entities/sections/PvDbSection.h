/// A section object: a line of vertices swept along a vertical direction into a cutting plane, boundary or volume.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/db/values/PvCmColor.h"

#include <mutex>
#include <vector>

class PvDbSectionSettings;

/// The points hold the section line (the first `vertexCount`) and then the back line, which a boundary or a volume
/// closes back to the first point. The plane runs `topHeight` along the vertical direction and `bottomHeight`
/// against it. The settings object that it owns is filed as its id.
class PvDbSection : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbSection, PvDbEntity);

    enum class State : std::int32_t { Plane = 1, Boundary = 2, Volume = 4 };

    static constexpr int kDefaultTransparency = 70; ///< Percent.
    static constexpr double kDefaultHeight = 5.0;

    PvDbSection();

    State state() const { return checked(m_state); }
    void setState(State state);
    const PvString& name() const { return checked(m_name); }
    const PvCmColor& indicatorColor() const { return checked(m_indicatorColor); }
    int indicatorTransparency() const { return checked(m_indicatorTransparency); }
    bool isLive() const { return checked(m_isLive); }
    void setLive(bool live);
    /// The section line alone in the plane state; every point otherwise.
    std::size_t vertexCount() const;
    /// Nothing for an index not below `vertexCount`.
    std::optional<PvGePoint3d> vertexAt(std::size_t index) const;
    /// Replaces the points; the first `sectionLineCount` form the section line.
    void setVertices(std::vector<PvGePoint3d> points, std::size_t sectionLineCount);
    const PvGeVector3d& verticalDirection() const { return checked(m_verticalDirection); }
    void setVerticalDirection(const PvGeVector3d& direction);
    void setHeights(double top, double bottom);
    /// In lengths of the vertical direction.
    double topHeight() const { return checked(m_topHeight); }
    double bottomHeight() const { return checked(m_bottomHeight); }
    /// Vertical direction × the first segment, reversed when the normal points backwards; the zero vector for fewer
    /// than two points or a first segment along the vertical direction.
    PvGeVector3d planeNormal() const;
    /// Makes the settings object first when a section of a drawing has none.
    PvDbObjectId settingsId() const;
    /// Null when it cannot be opened; throws NotThatKindOfClass for an object of another class.
    PvSmartPtr<PvDbSectionSettings> openSettings(PvDbOpenMode mode = PvDbOpenMode::Read) const;
    /// The visual style that the plane indicator draws in: "AcSection" and the section's handle in hexadecimal, in
    /// the drawing's visual styles, looked up once. Made there when `create` asks and there is none; null outside a
    /// drawing, or when it is neither there nor made.
    PvDbObjectId visualStyleId(bool create) const;
    /// The name of that visual style.
    PvString visualStyleName() const;
    /// Cuts the entity by this section, through a modeler geometry that the section makes once and holds until it
    /// is transformed or its live flag changes, and appends what the cut makes to the lists. Unless `keepProperties`
    /// asks otherwise, each made entity then takes the drawing's current properties and, outside the live section
    /// type, those that the settings give its kind of geometry. 5 "Invalid input" when no modeler geometry can be
    /// made; otherwise the modeler's answer.
    PvResult makeSectionGeometry(const PvDbEntity& entity, PvDbSectionGeometryLists& lists, bool keepProperties) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// A singular matrix leaves the section as it is, its extended data included.
    bool movesExtendedDataBy(const PvGeMatrix3d& matrix) const override;
    /// Tells the drawing's section manager of a change, making the manager where the drawing has none, and gives a
    /// new section its settings and its visual style.
    void doClose() override;

private:
    PvGeVector3d normal() const;
    /// Lets the held modeler geometry go, so that the next cut makes another.
    void releaseModelerGeometry();
    void applyGeometrySettings(std::int32_t kind, PvDbEntityPtrArray& entities) const;
    /// Whether the active viewport of the current layout shades, so that a translucent plane shows.
    bool showsIndicator(const PvGiWorldDraw& draw) const;
    void drawIndicator(PvGiWorldDraw& draw, std::size_t sectionLine) const;
    PvGeVector3d topOffset() const { return m_verticalDirection * m_topHeight; }
    PvGeVector3d bottomOffset() const { return -(m_verticalDirection * m_bottomHeight); }

    State m_state = State::Plane;
    PvString m_name;
    PvGeVector3d m_verticalDirection;
    PvCmColor m_indicatorColor;
    int m_indicatorTransparency = kDefaultTransparency;
    std::size_t m_vertexCount = 0;
    std::vector<PvGePoint3d> m_points;
    double m_topHeight = kDefaultHeight;
    double m_bottomHeight = kDefaultHeight;
    /// Made on demand, so also by a query.
    mutable PvDbObjectId m_settingsId;
    /// Found or made on demand; not filed.
    mutable PvDbObjectId m_visualStyleId;
    bool m_isLive = false;
    bool m_isForwardNormal = true;
    /// Made by the first cut; not filed. Cuts of several threads make it once.
    mutable PvModelerGeometryPtr m_modelerGeometry;
    mutable std::mutex m_modelerGeometryMutex;
};
