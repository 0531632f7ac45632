/// The layouts of a database: finding, creating, renaming and deleting them, and making one current.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"

class PvDbDwgFiler;

// The current layout is that of model space while TILEMODE is on, and otherwise that of the active paper space.

PvDbObjectId pvDbActiveLayoutBlockId(const PvDbDatabase& database);
PvDbObjectId pvDbCurrentLayoutId(const PvDbDatabase& database);
/// Null when the block cannot be opened or has no layout.
PvDbObjectId pvDbGetLayoutIdOfBlock(PvDbObjectId blockId);
/// The name of the current layout or, without `allowModel`, of the active paper layout.
PvString pvDbFindActiveLayout(PvDbDatabase& database, bool allowModel = true);
/// The "*Active" record in model space, otherwise the current layout's active viewport.
PvDbObjectId pvDbActiveViewportId(const PvDbDatabase& database);

/// Sets TILEMODE, the active paper space and the header's paper space variables. A sheet that has never been shown
/// gets a paper and an overall viewport. Reactors hear of the completed switch when the layout closes.
void pvDbSetCurrentLayout(PvDbDatabase& database, PvDbObjectId layoutId);
/// Throws SettingActiveLayoutFailed when no layout has the name.
void pvDbSetCurrentLayout(PvDbDatabase& database, PvStringView name);
/// Makes the model layout or the active paper layout current, which sets TILEMODE. Nothing when it is so already.
void pvDbSetTileMode(PvDbDatabase& database, bool inModelSpace);
/// Replays the operands of the undo record that a switch wrote.
void pvDbUndoLayoutSwitch(PvDbDatabase& database, PvDbDwgFiler& filer);

/// Null when no layout has the name, in any letter case.
PvDbObjectId pvDbFindLayoutNamed(PvDbDatabase& database, PvStringView name);
std::size_t pvDbCountLayouts(PvDbDatabase& database);
PvDbObjectIdArray pvDbLayoutsInTabOrder(PvDbDatabase& database);

/// Adds a sheet with a block of its own, under a name such as "Layout3" if this one is taken. Throws
/// InvalidLayoutName.
PvDbObjectId pvDbCreateLayout(PvDbDatabase& database, const PvString& name);
/// Throws InvalidKey, ModelSpaceLayoutCantBeDeleted or LastPaperSpaceLayoutCantBeDeleted.
void pvDbDeleteLayout(PvDbDatabase& database, PvStringView name);
void pvDbRenameLayout(PvDbDatabase& database, PvStringView oldName, const PvString& newName);
/// Copies a layout with its sheet's block into the target database (its own or another), under the new name and,
/// unless it is 0, at the new tab order. Answers the copy, or null when the copy failed, which the layout manager's
/// reactors hear of.
PvDbObjectId pvDbCloneLayout(PvDbDatabase& target, PvDbObjectId layoutId, const PvString& newName, int tabOrder);

/// The layouts that every drawing has, "Model" and "Layout1", take their sheets from the header.
PvDbObjectId pvCreateModelLayout(PvDbDatabase& database, PvDbObjectId blockId);
PvDbObjectId pvCreatePaperLayout(PvDbDatabase& database, PvDbObjectId blockId, int tabOrder);

/// From now on the model layout and the active paper layout follow the header. Calling it again does no harm.
void pvAttachLayoutUpdater(PvDbDatabase& database);
