/// The explode of a multiline text: its runs become single-line texts, its backgrounds and bars plain geometry.
#pragma once

#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"

class PvGiTextStyle;

/// A raw text, whose characters stand as they are, "%%" among them, as a single-line text's string that shows the same
/// characters wherever it is joined to codes or other such texts: each percent sign that may begin a code, in a run of
/// them or at either end, becomes "%%%", which a single-line text reads as one.
PvString pvDbSingleLineOfRawText(PvStringView text);

/// Each run that the text draws becomes a text of the sink's style, with its underline and overline as "%%U" and
/// "%%O" codes; a strike-through is lost, since single-line text has none.
class PvGiDrawObjectForExplodeMText : public PvGiDrawObjectForExplode
{
public:
    /// A null style gives the texts the drawing's current one.
    explicit PvGiDrawObjectForExplodeMText(PvDbObjectId textStyle = {}) : m_textStyle(textStyle) {}

    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;

protected:
    /// The style of the texts made for a run drawn in `drawn`.
    virtual PvDbObjectId styleFor(const PvGiTextStyle& drawn);

private:
    PvDbObjectId m_textStyle;
};

/// As the sink above, but each text takes a style of the drawing with the run's fonts, made where there is none.
class PvGiDrawObjectForExplodeMTextGeometry : public PvGiDrawObjectForExplodeMText
{
protected:
    PvDbObjectId styleFor(const PvGiTextStyle& drawn) override;
};

/// What files of R14 and older get for a text entity that they cannot hold, text along an arc or RText: what it
/// explodes into, each text in a style with the fonts that it was drawn in. Nothing is replaced for later versions.
PvDbObject::Replacement pvDbTextReplacementForSave(const PvDbEntity& entity, const PvDbConversion& to);
