/// Interfaces that this system only names: their classes exist for type checks at run time, and nothing here
/// implements them.
#pragma once

#include "kernel/db/reactors/PvDbObjectReactor.h"
#include "kernel/runtime/PvRxObject.h"

class PvSelectionSet : public PvRxObject
{
    PV_DECLARE_CLASS(PvSelectionSet, PvRxObject);
};

class PvSelectionSetIterator : public PvRxObject
{
    PV_DECLARE_CLASS(PvSelectionSetIterator, PvRxObject);
};

class PvDbSelectionSet : public PvSelectionSet
{
    PV_DECLARE_CLASS(PvDbSelectionSet, PvSelectionSet);
};

class PvDbSelectionSetIterator : public PvSelectionSetIterator
{
    PV_DECLARE_CLASS(PvDbSelectionSetIterator, PvSelectionSetIterator);
};

class PvDbSelectionFilter : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbSelectionFilter, PvRxObject);
};

class PvDbParametrizedSFilter : public PvDbSelectionFilter
{
    PV_DECLARE_CLASS(PvDbParametrizedSFilter, PvDbSelectionFilter);
};

/// Hears of the objects that a raster image definition's transactions touch.
class PvDbRasterImageDefTransReactor : public PvDbObjectReactor
{
    PV_DECLARE_CLASS(PvDbRasterImageDefTransReactor, PvDbObjectReactor);
};
