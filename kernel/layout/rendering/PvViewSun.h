/// The sun that the view of a viewport or of a tiled viewport owns, which the views of a layout need before they are
/// set up.
#pragma once

class PvDbLayout;
class PvDbObject;

/// A viewport or viewport table record without a sun gets one. The sheet's own viewport of the sheet that the drawing
/// shows, and any record, get a new one; any other viewport a copy of the model's, when its "*Active" record has one.
/// Nothing changes while undo replays or the drawing converts, or for an object that is null or not resident.
void pvEnsureViewportSun(PvDbObject* viewport);
/// Gives the layout's active viewport (the "*Active" record for the model) its sun, and brings the cameras of the
/// named views up to date.
void pvEnsureActiveViewportSun(const PvDbLayout& layout);
