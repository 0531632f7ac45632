/// Records what an entity draws as one metafile for each run of geometry on a layer.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>

class PvGsBaseVectorizer;
class PvGsBlockReferenceNode;
class PvGsNode;

/// Stands among the parts of a block reference's recording where the block was drawn: playing it plays the nested
/// graphics and the attributes that the node keeps.
class PvGsNestedMetafile final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsNestedMetafile, PvRxObject);

    /// A new marker through its registered class: NotInitializedYet until the graphics module registers it.
    static PvSmartPtr<PvGsNestedMetafile> createObject();

    /// The node whose recording holds the part.
    PvGsBlockReferenceNode* node = nullptr;
};

/// Kept apart by layer, so that a layer can be switched off without recording again.
struct PvGsMetafilePart {
    PvDbStub* layerId = nullptr;
    PvGsNode* layerNode = nullptr;
    /// The material of the part's geometry, made current again before the part is played. The model keeps it.
    PvGsNode* materialNode = nullptr;
    /// A device's metafile, or a PvGsNestedMetafile.
    PvSmartPtr<PvRxObject> metafile;

    /// Whether the part is played with the help of the node, a layer's or a material's.
    bool usesNode(const PvGsNode& node) const { return layerNode == &node || materialNode == &node; }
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
    /// The entry that plays the node's nested graphics.
    void addNestedContent(PvGsBlockReferenceNode& node);
    /// Geometry from now on goes into a part of its own, on the layer and in the material of the open one, if a part
    /// is open.
    void startAnotherPart();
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
