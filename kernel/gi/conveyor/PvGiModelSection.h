/// The stage that keeps only what lies inside a section: a slab across the section's normal, and within its boundary.
#pragma once

#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/gi/conveyor/PvGiXform.h"

struct PvGiClipBoundary;

/// Maps what it is given into the section's coordinates, whose Z axis is the section's normal, cuts it there, and
/// maps the pieces back: its output is in the coordinates of its input.
class PvGiModelSection
{
public:
    PvGiModelSection();
    PvGiModelSection(const PvGiModelSection&) = delete;
    PvGiModelSection& operator=(const PvGiModelSection&) = delete;

    /// Where geometry enters, and where it leaves.
    PvGiConveyorNode& input() { return m_toSection; }
    PvGiConveyorOutput& output() { return m_fromSection; }

    void setDrawContext(PvGiConveyorContext* context);
    /// The boundary's normal, points and front and back distances; its base point and matrices are not used. The
    /// distances are measured along the normal from the origin of the input's space. Null only disables the section,
    /// which keeps cutting as it did: the flag is for whoever owns the stage.
    void setSection(const PvGiClipBoundary* boundary);
    /// From the input's space to the one in which the section was given; enables the section.
    void setTransform(const PvGeMatrix3d& matrix);
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool on) { m_isEnabled = on; }

private:
    bool m_isEnabled = false;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGiXform m_toSection;
    PvGiOrthoClipper m_clipper;
    PvGiXform m_fromSection;
};
