/// What every load (pvDbReadFile) does once the reader has read the objects of a file, in one order, so that the rest
/// of the kernel meets a drawing of the current version whatever it was read from.
#pragma once

class PvDbDatabase;

/// The readers whose files need different steps.
enum class PvDbLoaderKind {
    Dwg, ///< R13 and newer
    Dxf,
    R12, ///< DWG files up to R12
};

/// Converts every object from the version of the file, creates the standard objects that the file lacks, repairs
/// the layouts, and makes the database one of the current version that follows its header. The database's file
/// state says what was read and whether it is being recovered. An object that cannot be converted is reported to the
/// host and left as it is.
void pvDbFinishLoad(PvDbDatabase& database, PvDbLoaderKind kind);
