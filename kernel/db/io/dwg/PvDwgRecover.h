/// Reads a damaged DWG file of R13, R14 or R2000 into as complete a drawing as it holds.
#pragma once

#include "kernel/db/io/dwg/PvDwgFileLoader.h"

/// The loader that a read with audit information takes for these versions, whether the file is damaged or not. It
/// trusts no part of the file unchecked: a section whose CRC does not match is read all the same, an object map that
/// cannot be read is rebuilt from the object records, and an object that cannot be read is left out. Each problem
/// goes to the audit information with what was done about it, and the recovery ends with its counts. A failure that
/// ends the recovery prints the counts and "Recovery failed." before it leaves.
class PvDwgRecover : public PvDwgFileLoader
{
public:
    explicit PvDwgRecover(PvDbFileVersion version);

    bool supportsPartialLoad() const override { return false; }
    void setDatabase(PvDbDatabase& database) override;
    void loadDatabase() override;

protected:
    void readFileStructure() override;
    void checkPartCrc(std::uint64_t computed, std::uint64_t stored, PvMessage part) override;
    void loadLocatedRecord(PvDbStub& stub, std::uint64_t offset) override;

private:
    /// What the recovery found of the objects, for its summary.
    struct Counts {
        std::size_t entries = 0;
        std::size_t loaded = 0;
        std::size_t loadedWithErrors = 0;
        std::size_t invalid = 0;
    };

    void recoverObjectMap();
    /// Finds the object records between `start` and `end` one after another, for the objects that the map lacks.
    void rebuildObjectMap(std::uint64_t start, std::uint64_t end);
    /// The first byte of the first object record: the smallest location that the map gave, or past the classes.
    std::uint64_t firstRecordAddress() const;
    /// Whether a whole record whose CRC matches starts at `address`; if so, adds its location for its handle.
    bool addRecordAt(std::uint64_t address, std::uint64_t end);
    void recoverFreeSpaceSection();
    void printSummary() const;
    /// Runs `step`; an error that leaves it prints the summary and "Recovery failed." on its way out.
    void runGuarded(const std::function<void()>& step);

    Counts m_counts;
};
