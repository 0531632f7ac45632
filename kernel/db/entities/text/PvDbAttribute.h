/// The texts that block references carry, and the definitions in blocks from which they are made.
#pragma once

#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"

/// A multiline text as one line of single-line text: paragraphs and stack parts apart by "\\P", underlines and
/// overlines as "%%U" and "%%O" codes, other formatting dropped. What an attribute kept for older files reads.
PvString pvMTextContentsToSingleLine(PvStringView contents);

/// A single-line text with a tag that names it. A block reference draws its attributes after its block.
class PvDbAttributeDefinition;

class PvDbAttribute : public PvDbText
{
    PV_DECLARE_CLASS(PvDbAttribute, PvDbText);

    enum class Flag : std::uint8_t {
        Invisible = 0x1,
        Constant = 0x2,
        Verifiable = 0x4,
        Preset = 0x8,
        LockedInBlock = 0x10,
    };

    const PvString& tag() const { return checked(m_tag); }
    void setTag(PvString tag);
    std::int16_t fieldLength() const { return checked(m_fieldLength); }
    void setFieldLength(std::int16_t length);
    bool isInvisible() const { return checked(m_flags).has(Flag::Invisible); }
    bool isConstant() const { return checked(m_flags).has(Flag::Constant); }
    bool isVerifiable() const { return checked(m_flags).has(Flag::Verifiable); }
    bool isPreset() const { return checked(m_flags).has(Flag::Preset); }
    bool lockPositionInBlock() const { return checked(m_flags).has(Flag::LockedInBlock); }
    void setFlag(Flag flag, bool on);

    /// A multi-line attribute holds, and draws, its content in a multiline text of its own.
    bool isMultiline() const { return checked(m_multilineText) != nullptr; }
    const PvSmartPtr<PvDbMText>& multilineText() const { return checked(m_multilineText); }
    void setMultilineText(PvSmartPtr<PvDbMText> text);
    /// With true, the attribute gets a multiline text that starts as its string, top left and a line's height above
    /// its insertion point; with false, the string takes the multiline text's words on one line, and the multiline
    /// text goes.
    void setMultiline(bool on);
    /// A multi-line attribute's multiline text takes the string as its contents too.
    void setTextString(PvString text) override;

    /// Takes the definition's text, tag, modes, properties and extended data, placed by the transform of the block
    /// reference that the attribute is to belong to.
    void setFromDefinition(const PvDbAttributeDefinition& definition, const PvGeMatrix3d& blockTransform);

    using PvDbText::setPosition;
    /// Moves the multiline text with the single line: at a scale, the scale's data of it goes a line's height
    /// above the insertion point; with the text's own values, the text itself goes to the alignment point. Data
    /// of another kind than an attribute's throws NotThatKindOfClass, with the single line already set.
    void setPosition(const PvGePoint3d& point, PvDbTextObjectContextData* context) override;

    PvDbEntityRole role() const override { return PvDbEntityRole::Attribute; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// As the drawing's ATTMODE says: 0 hides every attribute, 1 the invisible ones, 2 none.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const override;
    /// The multiline text at a scale, or as its own.
    void drawContentAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const;
    bool readTextGroup(PvDbDxfFiler& filer, int code) override;
    /// The multiline text, and its frame at each scale, move with the single line.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// Files before multi-line attributes keep their lock in extended data and their multiline text in an xrecord,
    /// with any further lines as attributes of their own: they come together again here.
    void doComposeForLoad(const PvDbConversion& from) override;
    /// The reverse, for every version that this system saves: the multiline text's first line stays in this
    /// attribute, each further line becomes an attribute beside it, and the record keeps the text whole.
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// After a change that shows, the place that the attribute had in its file is forgotten, and a multiline text
    /// shows the text of the attribute's field.
    void doClose() override;
    /// The multiline text when there is one, else the single line.
    void drawContent(PvGiWorldDraw& draw) const;

    /// The part that a definition shares: record version, tag, field length, flags and lock.
    void readAttributeDwg(PvDbDwgFiler& filer);
    void writeAttributeDwg(PvDbDwgFiler& filer) const;
    /// The subclass of the attribute's own groups, and whether this is a definition, whose subclass holds more.
    virtual PvStringView attributeSubclass() const;
    void writeAttributeGroups(PvDbDxfFiler& filer) const;
    bool isShownByMode(const PvDbDatabase* drawing) const;
    /// What DXF group 70 holds.
    std::int16_t filedFlags() const;

private:
    /// The multiline text, and its frame at each scale, moved as the single line was.
    PvResult transformMultilineText(const PvGeMatrix3d& matrix);
    /// The Y axis turned by the rotation in the attribute's plane, in the world.
    PvGeVector3d upDirection(double rotation) const;
    void composeLock();
    void composeMultilineText();
    void composeLinesField();
    /// A multiline attribute whose text comes from a field shows the field's text, once the field has one.
    void takeFieldText();
    /// Reads the xrecord that older files keep a multiline text in; throws PvError for one it cannot read.
    void readMultilineRecord(PvDbXrecord& record);
    void readEmbeddedMultilineText(PvDbDxfFiler& filer);
    /// The modes of the single line follow the multiline text's attachment, and its alignment point the location.
    void alignToMultilineText();
    void decomposeLock();
    void decomposeMultilineText(const PvDbConversion& to);
    /// Attributes of their own for the lines after the first, beside this one, as this one's copies.
    PvDbObjectIdArray appendLineAttributes(std::span<const PvDbMText::SingleLine> lines, PvStringView tag,
                                           const PvDbConversion& to);
    void writeMultilineRecord(const PvDbMText& text, PvStringView tag, const PvDbObjectIdArray& lines);
    void splitLinesField(const PvDbObjectIdArray& further);
    double annotationScaleFactor() const;

    PvString m_tag;
    std::int16_t m_fieldLength = 0;
    PvFlags<Flag> m_flags;
    std::uint8_t m_recordVersion = 0;
    /// Where the attribute stood in the file that it came from, before its modes followed its multiline text; a
    /// save for an older version puts it back there unless it has changed since.
    std::optional<PvGePoint3d> m_savedPosition;
    /// Owned, not in the database.
    PvSmartPtr<PvDbMText> m_multilineText;
};

/// Shows its tag in model or paper space, or its text when that is a field's value; inside a block only a constant
/// definition shows, as its value, and is invisible to the graphics system otherwise.
class PvDbAttributeDefinition : public PvDbAttribute
{
    PV_DECLARE_CLASS(PvDbAttributeDefinition, PvDbAttribute);

    const PvString& prompt() const { return checked(m_prompt); }
    void setPrompt(PvString prompt);

    PvDbEntityRole role() const override { return PvDbEntityRole::AttributeDefinition; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const override;
    bool readTextGroup(PvDbDxfFiler& filer, int code) override;
    PvStringView attributeSubclass() const override;

private:
    enum class Shown { Tag, Text, Nothing };
    /// What the definition shows in this draw, or with none.
    Shown shown(const PvGiCommonDraw* draw) const;
    /// Whether its owner is a layout of the drawing, rather than a block of it or of any other.
    bool standsInLayout(const PvDbDatabase* drawing) const;

private:
    PvString m_prompt;
    std::uint8_t m_definitionVersion = 0;
};

/// Whether the definition's text is a field's value: it has a field under "TEXT" that is not marked as the value
/// of a definition ("ACFD_FIELDTEXT_ATTDEF" a non-zero integer).
bool pvAttDefHasValueField(const PvDbAttributeDefinition& definition);
