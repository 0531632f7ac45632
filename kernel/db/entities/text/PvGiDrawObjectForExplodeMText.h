/// The explode of a multiline text: its runs become single-line texts, its backgrounds and bars plain geometry.
#pragma once

#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"

/// Each run that the text draws becomes a text of the sink's style, with its underline and overline as "%%U" and
/// "%%O" codes; a strike-through is lost, since single-line text has none. A run drawn down where a text of that style
/// would lie across, or across where it would run down, takes a style of its fonts that runs its way.
class PvGiDrawObjectForExplodeMText : public PvGiDrawObjectForExplode
{
public:
    /// A null style gives the texts the drawing's current one.
    explicit PvGiDrawObjectForExplodeMText(PvDbObjectId textStyle = {}) : m_textStyle(textStyle) {}

protected:
    PvDbObjectId styleFor(const PvGiTextStyle& drawn) override;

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
