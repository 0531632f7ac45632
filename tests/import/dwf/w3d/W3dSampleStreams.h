/// Small W3D streams of every record that the model import reads, whole: the tests read them, and the fuzz target
/// takes them as its seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct W3dSampleStream {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

/// One record of each readable kind, in a plain stream or after the start of a compressed body; and how many
/// records that is, the file information included.
std::vector<std::uint8_t> w3dEveryRecordStream(bool compressed);
constexpr int kW3dEveryRecordCount = 28;

/// The streams above and others: segments that refer to each other, shells of each face kind and of each form that
/// is passed over, cameras, and attributes of each kind before geometry of each kind.
std::vector<W3dSampleStream> w3dSampleStreams();
