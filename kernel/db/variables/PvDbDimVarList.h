/// The one list of dimension variables, which the header, dimension styles and the overrides of dimensions share.
#pragma once

// The columns:
//   field, name in accessors, PvDbVarKind, imperial default, metric default, PvDbVarRule, PvDbVarDxfUse,
//   DXF group in a dimension style and in overrides, PvDbVarRoundTrip
// The words of the defaults are defined in PvDbVarDefaults.h. The order fixes the undo codes.

// clang-format off
#define PV_DB_DIM_VARS(X) \
    X(dimadec,   Dimadec,   Int16, 0,         same, range(0, 8),     Set,    179, None) \
    X(dimalt,    Dimalt,    Flag,  false,     same, any(),           Set,    170, None) \
    X(dimaltd,   Dimaltd,   Int16, 2,         3,    range(0, 8),     Set,    171, None) \
    X(dimaltf,   Dimaltf,   Real,  25.4,      0.03937007874016, range(tiny, huge), Set, 143, None) \
    X(dimaltrnd, Dimaltrnd, Real,  0,         same, range(0, huge),  Set,    148, None) \
    X(dimalttd,  Dimalttd,  Int16, 2,         3,    range(0, 8),     Set,    274, None) \
    X(dimalttz,  Dimalttz,  UInt8, 0,         same, range(0, 15),    Set,    286, None) \
    X(dimaltu,   Dimaltu,   Int16, 2,         same, range(1, 8),     Set,    273, None) \
    X(dimaltz,   Dimaltz,   UInt8, 0,         same, range(0, 15),    Set,    285, None) \
    X(dimapost,  Dimapost,  Text,  {},        same, any(),           Set,    4,   None) \
    X(dimasz,    Dimasz,    Real,  0.18,      2.5,  range(0, huge),  Set,    41,  None) \
    X(dimatfit,  Dimatfit,  Int16, 3,         same, range(0, 3),     Set,    289, None) \
    X(dimaunit,  Dimaunit,  Int16, 0,         same, range(0, 4),     Set,    275, None) \
    X(dimazin,   Dimazin,   Int16, 0,         same, range(0, 3),     Set,    79,  None) \
    X(dimblk,    Dimblk,    Id,    {},        same, idOrNull(Block), ByName, 342, None) \
    X(dimblk1,   Dimblk1,   Id,    {},        same, idOrNull(Block), ByName, 343, None) \
    X(dimblk2,   Dimblk2,   Id,    {},        same, idOrNull(Block), ByName, 344, None) \
    X(dimcen,    Dimcen,    Real,  0.09,      2.5,  any(),           Set,    141, None) \
    X(dimclrd,   Dimclrd,   Color, byBlock(), same, any(),           Set,    176, None) \
    X(dimclre,   Dimclre,   Color, byBlock(), same, any(),           Set,    177, None) \
    X(dimclrt,   Dimclrt,   Color, byBlock(), same, any(),           Set,    178, None) \
    X(dimdec,    Dimdec,    Int16, 4,         2,    range(0, 8),     Set,    271, None) \
    X(dimdle,    Dimdle,    Real,  0,         same, range(0, huge),  Set,    46,  None) \
    X(dimdli,    Dimdli,    Real,  0.38,      3.75, notNegative(),   Set,    43,  None) \
    X(dimdsep,   Dimdsep,   Int16, u'.',      u',', any(),           Set,    278, None) \
    X(dimexe,    Dimexe,    Real,  0.18,      1.25, notNegative(),   Set,    44,  None) \
    X(dimexo,    Dimexo,    Real,  0.0625,    0.625, notNegative(),  Set,    42,  None) \
    X(dimfrac,   Dimfrac,   Int16, 0,         same, range(0, 2),     Set,    276, None) \
    X(dimgap,    Dimgap,    Real,  0.09,      0.625, any(),          Set,    147, None) \
    X(dimjust,   Dimjust,   Int16, 0,         same, range(0, 4),     Set,    280, None) \
    X(dimldrblk, Dimldrblk, Id,    {},        same, idOrNull(Block), ByName, 341, None) \
    X(dimlfac,   Dimlfac,   Real,  1,         same, any(),           Set,    144, None) \
    X(dimlim,    Dimlim,    Flag,  false,     same, any(),           Set,    72,  None) \
    X(dimlunit,  Dimlunit,  Int16, 2,         same, range(1, 6),     Set,    277, None) \
    X(dimlwd,    Dimlwd,    LineWeight, weightByBlock, same, lineWeight(), Set, 371, None) \
    X(dimlwe,    Dimlwe,    LineWeight, weightByBlock, same, lineWeight(), Set, 372, None) \
    X(dimpost,   Dimpost,   Text,  {},        same, any(),           Set,    3,   None) \
    X(dimrnd,    Dimrnd,    Real,  0,         same, notNegative(),   Set,    45,  None) \
    X(dimsah,    Dimsah,    Flag,  false,     same, any(),           Set,    173, None) \
    X(dimscale,  Dimscale,  Real,  1,         same, notNegative(),   Set,    40,  None) \
    X(dimsd1,    Dimsd1,    Flag,  false,     same, any(),           Set,    281, None) \
    X(dimsd2,    Dimsd2,    Flag,  false,     same, any(),           Set,    282, None) \
    X(dimse1,    Dimse1,    Flag,  false,     same, any(),           Set,    75,  None) \
    X(dimse2,    Dimse2,    Flag,  false,     same, any(),           Set,    76,  None) \
    X(dimsoxd,   Dimsoxd,   Flag,  false,     same, any(),           Set,    175, None) \
    X(dimtad,    Dimtad,    Int16, 0,         1,    range(0, 4),     Set,    77,  None) \
    X(dimtdec,   Dimtdec,   Int16, 4,         2,    range(0, 8),     Set,    272, None) \
    X(dimtfac,   Dimtfac,   Real,  1,         same, positive(),      Set,    146, None) \
    X(dimtih,    Dimtih,    Flag,  true,      false, any(),          Set,    73,  None) \
    X(dimtix,    Dimtix,    Flag,  false,     same, any(),           Set,    174, None) \
    X(dimtm,     Dimtm,     Real,  0,         same, any(),           Set,    48,  None) \
    X(dimtmove,  Dimtmove,  Int16, 0,         same, range(0, 2),     Set,    279, None) \
    X(dimtofl,   Dimtofl,   Flag,  false,     true, any(),           Set,    172, None) \
    X(dimtoh,    Dimtoh,    Flag,  true,      false, any(),          Set,    74,  None) \
    X(dimtol,    Dimtol,    Flag,  false,     same, any(),           Set,    71,  None) \
    X(dimtolj,   Dimtolj,   UInt8, 1,         0,    range(0, 2),     Set,    283, None) \
    X(dimtp,     Dimtp,     Real,  0,         same, any(),           Set,    47,  None) \
    X(dimtsz,    Dimtsz,    Real,  0,         same, notNegative(),   Set,    142, None) \
    X(dimtvp,    Dimtvp,    Real,  0,         same, any(),           Set,    145, None) \
    X(dimtxsty,  Dimtxsty,  Id,    {},        same, idOrNull(TextStyle), ByName, 340, None) \
    X(dimtxt,    Dimtxt,    Real,  0.18,      2.5,  positive(),      Set,    140, None) \
    X(dimtzin,   Dimtzin,   UInt8, 0,         8,    range(0, 15),    Set,    284, None) \
    X(dimupt,    Dimupt,    Flag,  false,     same, any(),           Set,    288, None) \
    X(dimzin,    Dimzin,    UInt8, 0,         8,    range(0, 15),    Set,    78,  None) \
    X(dimfxl,    Dimfxl,    Real,  1,         same, any(),           Set,    49,  Record2007) \
    X(dimfxlon,  Dimfxlon,  Flag,  false,     same, any(),           Set,    290, Record2007) \
    X(dimjogang, Dimjogang, Real,  pi / 4,    same, jogAngle(),      Set,    50,  Record2007) \
    X(dimtfill,  Dimtfill,  Int16, 0,         same, range(0, 2),     Set,    69,  Record2007) \
    X(dimtfillclr, Dimtfillclr, Color, byBlock(), same, any(),       Set,    70,  Record2007) \
    X(dimarcsym, Dimarcsym, Int16, 0,         same, range(0, 2),     Set,    90,  Record2007) \
    X(dimltype,  Dimltype,  Id,    {},        same, idOrNull(Linetype), ByName, 345, None) \
    X(dimltex1,  Dimltex1,  Id,    {},        same, idOrNull(Linetype), ByName, 346, None) \
    X(dimltex2,  Dimltex2,  Id,    {},        same, idOrNull(Linetype), ByName, 347, None) \
    X(dimtxtdirection, Dimtxtdirection, Flag, false, same, any(),    Set,    294, None) \
    X(dimmzf,    Dimmzf,    Real,  100,       same, any(),           Absent, 297, None) \
    X(dimmzs,    Dimmzs,    Text,  {},        same, any(),           Absent, 298, None) \
    X(dimaltmzf, Dimaltmzf, Real,  100,       same, any(),           Absent, 295, None) \
    X(dimaltmzs, Dimaltmzs, Text,  {},        same, any(),           Absent, 296, None)
// clang-format on
