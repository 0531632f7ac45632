/// The handlers of the W3D records that the model import registers: each reads its record through the record class
/// it derives from, then acts on the import's current segment. The records that need no action are read by their
/// record classes alone.
#pragma once

#include "import/dwf/w3d/W3dRecords.h"

class W3dModelImport;

/// A handler that acts on the model import.
template <class Record>
class W3dImportHandler : public Record
{
public:
    explicit W3dImportHandler(W3dModelImport& import) : m_import(import) {}

protected:
    W3dModelImport& m_import;
};

using PV_TK_File_Info = W3dFileInfoRecord;
using PV_TK_Reopen_Segment = W3dReopenSegmentRecord;
using PV_TK_Instance = W3dInstanceRecord;
using PV_TK_Clip_Rectangle = W3dClipRectangleRecord;
using PV_TK_Clip_Region = W3dClipRegionRecord;
using PV_TK_Color = W3dColorRecord;
using PV_TK_Enumerated = W3dEnumeratedRecord;
using PV_TK_Size = W3dSizeRecord;
/// The options text is read and not used.
using PV_TK_User_Options = W3dUserOptionsRecord;
using PV_TK_Mesh = W3dMeshRecord;
using PV_TK_NURBS_Surface = W3dNurbsSurfaceRecord;

// W3dSegmentHandlers.cpp

class PV_TK_Open_Segment final : public W3dImportHandler<W3dSegmentRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Close_Segment final : public W3dImportHandler<W3dCloseSegmentRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Referenced_Segment final : public W3dImportHandler<W3dSegmentRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Camera final : public W3dImportHandler<W3dCameraRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Visibility final : public W3dImportHandler<W3dVisibilityRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Color_RGB final : public W3dImportHandler<W3dColorRgbRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Matrix final : public W3dImportHandler<W3dMatrixRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Text_Font final : public W3dImportHandler<W3dTextFontRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

// W3dGeometryHandlers.cpp

class PV_TK_Line final : public W3dImportHandler<W3dLineRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Polypoint final : public W3dImportHandler<W3dPolypointRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Circle final : public W3dImportHandler<W3dCircleRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Ellipse final : public W3dImportHandler<W3dEllipseRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_NURBS_Curve final : public W3dImportHandler<W3dNurbsCurveRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Text final : public W3dImportHandler<W3dTextRecord>
{
public:
    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};

class PV_TK_Shell final : public W3dImportHandler<W3dShellRecord>
{
public:
    /// A polyface mesh numbers its vertices with 16 bits: a larger shell is split into meshes of at most this many.
    static constexpr std::size_t kMostMeshVertices = 32767;

    using W3dImportHandler::W3dImportHandler;
    void execute(std::uint8_t opcode) override;
};
