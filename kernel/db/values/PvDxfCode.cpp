#include "kernel/db/values/PvDxfCode.h"

#include <array>

namespace PvDxfCode {
namespace {

using enum Type;

struct Range {
    int first;
    int last;
    Type type;
};

// clang-format off
constexpr Range kRanges[] = {
    {-4, -4, String},          {-2, -2, HardPointerId},     {-1, -1, SoftPointerId},     {0, 4, String},
    {5, 5, Handle},            {6, 8, Name},                {9, 9, String},              {10, 19, Point},
    {20, 49, Double},          {50, 59, Angle},             {60, 79, Integer16},         {90, 99, Integer32},
    {100, 102, String},        {105, 105, Handle},          {110, 119, Point},           {120, 149, Double},
    {160, 169, Integer64},     {170, 179, Integer16},       {210, 219, Point},           {220, 220, Double},
    {221, 223, Point},         {230, 230, Double},          {231, 233, Point},           {270, 279, Integer16},
    {280, 289, Integer8},      {290, 299, Bool},            {300, 309, String},          {310, 319, BinaryChunk},
    {320, 329, ObjectId},      {330, 339, SoftPointerId},   {340, 349, HardPointerId},   {350, 359, SoftOwnershipId},
    {360, 369, HardOwnershipId}, {370, 389, Integer16},     {390, 399, ObjectId},        {400, 409, Integer16},
    {410, 419, String},        {420, 429, Integer32},       {430, 439, String},          {440, 459, Integer32},
    {460, 469, Double},        {470, 479, String},
    // Extended data.
    {1000, 1002, String},      {1003, 1003, LayerName},     {1004, 1004, BinaryChunk},   {1005, 1005, Handle},
    {1010, 1013, Point},       {1020, 1059, Double},        {1060, 1070, Integer16},     {1071, 1071, Integer32},
    // Result types.
    {5001, 5001, Double},      {5002, 5002, Point},         {5003, 5003, Integer16},     {5004, 5004, Angle},
    {5005, 5005, String},      {5006, 5006, HardPointerId}, {5008, 5008, Angle},         {5009, 5009, Point},
    {5010, 5010, Integer32},   {5020, 5020, String},
};
// clang-format on

constexpr int kFirstCode = kRanges[0].first;
constexpr int kLastCode = kRanges[std::size(kRanges) - 1].last;

constexpr auto kTypes = [] {
    std::array<Type, kLastCode - kFirstCode + 1> types{};
    for (const Range& range : kRanges) {
        for (int code = range.first; code <= range.last; ++code)
            types[code - kFirstCode] = range.type;
    }
    return types;
}();

} // namespace

Type getType(int code)
{
    return code >= kFirstCode && code <= kLastCode ? kTypes[code - kFirstCode] : Unknown;
}

} // namespace PvDxfCode
