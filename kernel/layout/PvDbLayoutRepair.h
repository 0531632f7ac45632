/// Makes the layouts of a drawing that has just been read a consistent set.
#pragma once

class PvDbDatabase;

/// Afterwards every entry of the layout dictionary is a layout that is linked both ways with a block, model space and
/// the active paper space have one, the tabs are numbered from 0 without gaps, and the layouts follow the header.
void pvFixLayoutsAfterLoad(PvDbDatabase& database);
