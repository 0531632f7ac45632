/// A text style: fonts, height, width and slant. A record without a name stands for a shape file instead.
#pragma once

#include "kernel/db/dependencies/PvFileDependencyRef.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/runtime/PvWarningHold.h"

#include <vector>

class PvDbTextStyleTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbTextStyleTableRecord, PvDbSymbolTableRecord);

    PvDbTextStyleTableRecord();

    bool isShapeFile() const { return checked(m_style).isShapeFile(); }
    bool isVertical() const { return checked(m_style).isVertical(); }
    bool isBackwards() const { return checked(m_style).isBackward(); }
    bool isUpsideDown() const { return checked(m_style).isUpsideDown(); }
    void setIsShapeFile(bool on);
    void setIsVertical(bool on);
    void setIsBackwards(bool on);
    void setIsUpsideDown(bool on);
    /// Backwards (2) and upside down (4), as files have them.
    std::uint8_t generationFlags() const;
    void setGenerationFlags(int flags);

    /// 0 leaves the height to each text.
    double textSize() const { return checked(m_style).textSize(); }
    double xScale() const { return checked(m_style).xScale(); }
    double obliquingAngle() const { return checked(m_style).obliquingAngle(); }
    /// The height of the text last made with this style.
    double priorSize() const { return checked(m_priorSize); }
    void setTextSize(double size);
    void setXScale(double scale);
    void setObliquingAngle(double angle);
    void setPriorSize(double size);
    void resetToDefaults(bool isMetric);

    const PvString& fileName() const { return checked(m_style).fileName(); }
    const PvString& bigFontFileName() const { return checked(m_style).bigFontFileName(); }
    const PvTtfDescriptor& font() const { return checked(m_style).descriptor(); }
    /// Forgets the typeface.
    void setFileName(const PvString& name);
    void setBigFontFileName(const PvString& name);
    /// Keeps the file names.
    void setFont(const PvString& typeface, bool bold, bool italic, std::uint8_t charset, std::uint8_t pitchAndFamily);

    /// The style as the graphics interface takes it, its fonts loaded on first use. Valid until the record changes.
    const PvGiTextStyle& giStyle() const;
    /// Grows with every change after loading, so that whoever caches a layout can tell that it is stale.
    int changeCount() const { return checked(m_changeCount); }
    bool isAnnotative() const { return isAnnotativeByXData(); }

    bool isNameless() const override { return m_style.isShapeFile(); }
    std::uint8_t getFlags() const override;
    void setFlags(std::uint8_t flags) override;
    void setXrefBlockIdFromName(const PvDbSymbolTable& blockTable) override;
    void auditName(PvDbAuditInfo& info) override;
    void cloneName(PvDbObjectId sourceId, PvDbIdMapping& mapping, PvDbIdMapPair& pair) override;

    void dxfIn(PvDbDxfFiler& filer) override;
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;
    /// For readers, once the extended data is there: files keep the typeface in it.
    void takeTypefaceFromXData();

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    void validateName(const PvString& name) const override;
    PvString getNameForFiling() const override { return isNameless() ? PvString() : getName(); }
    bool makeDependentName(CloneNaming naming, const PvString& sourceName, int count, const PvString& prefix) override;
    void doClose() override;
    PvResult doErase(bool erasing) override;
    void doHandOverTo(PvDbObject& successor) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    static constexpr double kImperialPriorSize = 0.2;
    static constexpr double kMetricPriorSize = 2.5;

    void storeTypefaceInXData();
    void writeOwnDxfGroups(PvDbDxfFiler& filer) const;
    /// The files that the drawing lists as needed for this style: an SHX file by a name that lacks an extension,
    /// else the file that the host finds for the typeface.
    PvString fontDependencyName() const;
    void registerFontFiles();
    void releaseFontFiles();
    void loadStyleFonts() const;

    mutable PvGiTextStyle m_style;
    /// What the last search of the style's fonts warned of, each once: every later use of the style tells it again,
    /// so that where threads draw, the text first in drawing order tells it, not the one that searched.
    mutable std::vector<PvHeldWarning> m_fontWarnings;
    /// The searches of the style's fonts, which tell apart the warnings of a search made again.
    mutable std::uint32_t m_fontSearches = 0;
    double m_priorSize = kImperialPriorSize;
    PvFileDependencyRef m_fontFile{PvFileDependencyFeature::kText};
    PvFileDependencyRef m_bigFontFile{PvFileDependencyFeature::kText};
    /// False until the font files are registered, and again after each change.
    bool m_areFontFilesRegistered = false;
    int m_changeCount = 0;
};

using PvDbTextStyleTableRecordPtr = PvSmartPtr<PvDbTextStyleTableRecord>;

/// Copies the style, erased or not, with its fonts loaded. False, leaving `style` alone, for any other id.
bool pvGiTextStyleFromDb(PvDbObjectId styleId, PvGiTextStyle& style);

/// The number of the named shape in the shape file of a style; 0 when the style is no shape file or lacks it.
std::uint16_t pvDbShapeNumberByName(PvDbObjectId styleId, PvStringView name);
/// The name of the numbered shape; empty when the style is no shape file or lacks it.
PvString pvDbShapeNameByNumber(PvDbObjectId styleId, std::uint16_t number);

/// A shape known only by its name: its style and number.
struct PvDbNamedShape {
    PvDbObjectId styleId;
    std::uint16_t number = 0;
};
/// The first shape-file style of the drawing that has a shape of the name; nothing when none has.
std::optional<PvDbNamedShape> pvDbFindShapeByName(const PvDbDatabase& database, PvStringView name);
