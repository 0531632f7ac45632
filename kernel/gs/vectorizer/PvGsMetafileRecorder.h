/// Records what an entity draws as one metafile for each run of geometry on a layer.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>

class PvGsBaseVectorizer;
class PvGsNode;
class PvGsSharedRefDefinition;

/// Stands among the parts where the contents of a block belong: those that a shared definition recorded, when it
/// names one.
class PvGsNestedMetafile final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsNestedMetafile, PvRxObject);

    std::shared_ptr<PvGsSharedRefDefinition> definition;
    /// From the world, in which the definition lies as it was recorded, to the eye space of the recording that holds
    /// this part: the eye's matrix then, times the reference's placement.
    PvGeMatrix3d placement;
};

/// Kept apart by layer, so that a layer can be switched off without recording again.
struct PvGsMetafilePart {
    PvDbStub* layerId = nullptr;
    PvGsNode* layerNode = nullptr;
    /// The material of the part's geometry, made current again before the part is played. The model keeps it.
    PvGsNode* materialNode = nullptr;
    /// A device's metafile, or a PvGsNestedMetafile.
    PvSmartPtr<PvRxObject> metafile;
};

/// While one lives, the geometry of its vectorizer is recorded into it.
class [[nodiscard]] PvGsMetafileRecorder
{
public:
    explicit PvGsMetafileRecorder(PvGsBaseVectorizer& vectorizer);
    PvGsMetafileRecorder(const PvGsMetafileRecorder&) = delete;
    PvGsMetafileRecorder& operator=(const PvGsMetafileRecorder&) = delete;
    ~PvGsMetafileRecorder();

    /// Makes sure that a metafile is open for the layer.
    void switchLayer(PvDbStub* layerId);
    /// Geometry from now on has the node's material, or none. A change of material starts a new part.
    void switchMaterial(PvGsNode* materialNode);
    void addNestedContent(PvDbStub* layerId);
    /// The shared graphics of a block, placed.
    void addSharedBlock(std::shared_ptr<PvGsSharedRefDefinition> definition, const PvGeMatrix3d& placement);
    /// The parts so far, without those that the device found empty.
    PvArray<PvGsMetafilePart> finish();

private:
    void append(PvDbStub* layerId, PvSmartPtr<PvRxObject> metafile, PvGsNode* materialNode);
    /// Closes the open run, if any, and starts one on the layer with the current material.
    void openRun(PvDbStub* layerId);
    void closeRun();

    PvGsBaseVectorizer& m_vectorizer;
    PvGsMetafileRecorder* const m_outer;
    PvArray<PvGsMetafilePart> m_parts;
    PvGsNode* m_materialNode = nullptr;
    bool m_isRunOpen = false;
};
