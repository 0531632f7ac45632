#include "kernel/gi/conveyor/PvGiModelSection.h"

#include "kernel/gi/PvGiClipBoundary.h"

PvGiModelSection::PvGiModelSection()
{
    m_clipper.addSourceNode(m_toSection);
    m_fromSection.addSourceNode(m_clipper);
}

void PvGiModelSection::setDrawContext(PvGiConveyorContext* context)
{
    m_clipper.setDrawContext(context);
}

void PvGiModelSection::setSection(const PvGiClipBoundary* boundary)
{
    if (!boundary) {
        m_isEnabled = false;
        return;
    }
    const auto limit = [](bool isSet, double distance) { return isSet ? std::optional(distance) : std::nullopt; };
    m_clipper.setBoundary(boundary->points, limit(boundary->clipsBack, boundary->backClipZ),
                          limit(boundary->clipsFront, boundary->frontClipZ));
    m_normal = boundary->normal;
    setTransform(PvGeMatrix3d());
}

void PvGiModelSection::setTransform(const PvGeMatrix3d& matrix)
{
    const PvGeMatrix3d toSection =
        m_normal.isEqualTo(PvGeVector3d::kZAxis) ? matrix : PvGeMatrix3d::worldToPlane(m_normal) * matrix;
    m_toSection.setTransform(toSection);
    m_fromSection.setTransform(toSection.inverse());
    m_isEnabled = true;
}
