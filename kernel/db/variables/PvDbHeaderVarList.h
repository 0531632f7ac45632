/// The one list of header variables, from which their storage, accessors, checks and descriptions are generated.
#pragma once

// X is a variable with a setter, R one that is read only. The columns:
//   name, PvDbVarKind, imperial default, metric default, PvDbVarRule, PvDbVarDxfUse, DXF group, PvDbVarRoundTrip
// The words of the defaults are defined in PvDbVarDefaults.h. The order fixes the undo codes.
// DWF3DPREC is the variable that files and users call 3DDWFPREC. CANNOSCALE is the name of model space's scale.

// clang-format off
#define PV_DB_HEADER_VARS(X, R) \
    X(ANGBASE,         Real,    0,        same, any(),           Set,    50,  None) \
    X(ANGDIR,          Flag,    false,    same, any(),           Set,    70,  None) \
    X(INSBASE,         Point3d, {},       same, any(),           Set,    10,  None) \
    X(EXTMIN,          Point3d, corner(1e20), same, any(),       Set,    10,  None) \
    X(EXTMAX,          Point3d, corner(-1e20), same, any(),      Set,    10,  None) \
    X(LIMMIN,          Point2d, {},       same, any(),           Stored, 10,  None) \
    X(LIMMAX,          Point2d, xy(12, 9), xy(420, 297), any(),  Stored, 10,  None) \
    X(ORTHOMODE,       Flag,    false,    same, any(),           Set,    70,  None) \
    X(REGENMODE,       Flag,    true,     same, any(),           Set,    70,  None) \
    X(FILLMODE,        Flag,    true,     same, any(),           Set,    70,  None) \
    X(QTEXTMODE,       Flag,    false,    same, any(),           Set,    70,  None) \
    X(MIRRTEXT,        Flag,    true,     same, any(),           Set,    70,  None) \
    X(LTSCALE,         Real,    1,        same, positive(),      Set,    40,  None) \
    X(ATTMODE,         Int16,   1,        same, range(0, 2),     Set,    70,  None) \
    X(TEXTSIZE,        Real,    0.2,      2.5,  any(),           Stored, 40,  None) \
    X(TRACEWID,        Real,    0.05,     1,    notNegative(),   Set,    40,  None) \
    X(TEXTSTYLE,       Id,      {},       same, id(TextStyle),   ByName, 7,   None) \
    X(CLAYER,          Id,      {},       same, id(Layer),       ByName, 8,   None) \
    X(CELTYPE,         Id,      {},       same, id(Linetype),    ByName, 6,   None) \
    X(CECOLOR,         Color,   byLayer(), same, any(),          Set,    62,  None) \
    X(CELTSCALE,       Real,    1,        same, positive(),      Set,    40,  None) \
    X(CHAMFERA,        Real,    0,        same, notNegative(),   Set,    40,  None) \
    X(CHAMFERB,        Real,    0,        same, notNegative(),   Set,    40,  None) \
    X(CHAMFERC,        Real,    0,        same, notNegative(),   Set,    40,  None) \
    X(CHAMFERD,        Real,    0,        same, any(),           Set,    40,  None) \
    X(DISPSILH,        Flag,    false,    same, any(),           Set,    70,  None) \
    X(DIMSTYLE,        Id,      {},       same, id(DimStyle),    ByName, 2,   None) \
    X(DIMASO,          Flag,    true,     same, any(),           Set,    70,  None) \
    X(DIMSHO,          Flag,    true,     same, any(),           Set,    70,  None) \
    X(LUNITS,          Int16,   2,        same, range(1, 5),     Set,    70,  None) \
    X(LUPREC,          Int16,   4,        same, range(0, 8),     Set,    70,  None) \
    X(SKETCHINC,       Real,    0.1,      1,    any(),           Set,    40,  None) \
    X(FILLETRAD,       Real,    0.5,      10,   notNegative(),   Set,    40,  None) \
    X(AUNITS,          Int16,   0,        same, range(0, 4),     Set,    70,  None) \
    X(AUPREC,          Int16,   0,        same, range(0, 8),     Set,    70,  None) \
    X(MENUNAME,        Text,    u".",     same, any(),           Set,    1,   None) \
    X(ELEVATION,       Real,    0,        same, any(),           Set,    40,  None) \
    X(PELEVATION,      Real,    0,        same, any(),           Set,    40,  None) \
    X(THICKNESS,       Real,    0,        same, any(),           Set,    40,  None) \
    X(LIMCHECK,        Flag,    false,    same, any(),           Set,    70,  None) \
    X(SKPOLY,          Flag,    false,    same, any(),           Set,    70,  None) \
    R(TDUCREATE,       Date,    {},       same, any(),           Stored, 40,  None) \
    R(TDUUPDATE,       Date,    {},       same, any(),           Stored, 40,  None) \
    R(TDINDWG,         Date,    {},       same, any(),           Stored, 40,  None) \
    R(TDUSRTIMER,      Date,    {},       same, any(),           Stored, 40,  None) \
    X(USRTIMER,        Flag,    true,     same, any(),           Set,    70,  None) \
    X(PDMODE,          Int16,   0,        same, pointMode(),     Set,    70,  None) \
    X(PDSIZE,          Real,    0,        same, any(),           Set,    40,  None) \
    X(PLINEWID,        Real,    0,        same, any(),           Set,    40,  None) \
    X(SPLFRAME,        Flag,    false,    same, any(),           Set,    70,  None) \
    X(SPLINETYPE,      Int16,   6,        same, range(5, 6),     Set,    70,  None) \
    X(SPLINESEGS,      Int16,   8,        same, any(),           Set,    70,  None) \
    X(SURFTAB1,        Int16,   6,        same, any(),           Set,    70,  None) \
    X(SURFTAB2,        Int16,   6,        same, any(),           Set,    70,  None) \
    X(SURFTYPE,        Int16,   6,        same, range(5, 8),     Set,    70,  None) \
    X(SURFU,           Int16,   6,        same, range(0, 200),   Set,    70,  None) \
    X(SURFV,           Int16,   6,        same, range(0, 200),   Set,    70,  None) \
    X(USERI1,          Int16,   0,        same, any(),           Set,    70,  None) \
    X(USERI2,          Int16,   0,        same, any(),           Set,    70,  None) \
    X(USERI3,          Int16,   0,        same, any(),           Set,    70,  None) \
    X(USERI4,          Int16,   0,        same, any(),           Set,    70,  None) \
    X(USERI5,          Int16,   0,        same, any(),           Set,    70,  None) \
    X(USERR1,          Real,    0,        same, any(),           Set,    40,  None) \
    X(USERR2,          Real,    0,        same, any(),           Set,    40,  None) \
    X(USERR3,          Real,    0,        same, any(),           Set,    40,  None) \
    X(USERR4,          Real,    0,        same, any(),           Set,    40,  None) \
    X(USERR5,          Real,    0,        same, any(),           Set,    40,  None) \
    X(WORLDVIEW,       Flag,    true,     same, any(),           Set,    70,  None) \
    X(SHADEDGE,        Int16,   3,        same, range(0, 3),     Set,    70,  None) \
    X(SHADEDIF,        Int16,   70,       same, range(0, 100),   Set,    70,  None) \
    X(TILEMODE,        Flag,    true,     same, any(),           Stored, 70,  None) \
    X(MAXACTVP,        Int16,   64,       same, range(2, 64),    Set,    70,  None) \
    X(PINSBASE,        Point3d, {},       same, any(),           Set,    10,  None) \
    X(PLIMCHECK,       Flag,    false,    same, any(),           Set,    70,  None) \
    X(PEXTMIN,         Point3d, corner(1e20), same, any(),       Set,    10,  None) \
    X(PEXTMAX,         Point3d, corner(-1e20), same, any(),      Set,    10,  None) \
    X(PLIMMIN,         Point2d, {},       same, any(),           Set,    10,  None) \
    X(PLIMMAX,         Point2d, xy(12, 9), xy(420, 297), any(),  Set,    10,  None) \
    X(UCSNAME,         Id,      {},       same, idOrNull(Ucs),   ByName, 2,   None) \
    X(PUCSNAME,        Id,      {},       same, idOrNull(Ucs),   Dropped, 2,  None) \
    X(UNITMODE,        Int16,   0,        same, range(0, 1),     Set,    70,  None) \
    X(VISRETAIN,       Flag,    true,     same, any(),           Set,    70,  None) \
    X(PLINEGEN,        Flag,    false,    same, any(),           Set,    70,  None) \
    X(PSLTSCALE,       Flag,    true,     same, any(),           Set,    70,  None) \
    X(TREEDEPTH,       Int16,   3020,     same, any(),           Set,    70,  None) \
    X(CMLSTYLE,        Id,      {},       same, id(MLineStyle),  ByName, 2,   None) \
    X(CMLJUST,         Int16,   0,        same, range(0, 2),     Set,    70,  None) \
    X(CMLSCALE,        Real,    1,        20,   any(),           Set,    40,  None) \
    X(PROXYGRAPHICS,   Int16,   1,        same, range(0, 1),     Set,    70,  None) \
    X(MEASUREMENT,     Int32,   0,        1,    range(0, 1),     Set,    70,  None) \
    X(CELWEIGHT,       LineWeight, weightByLayer, same, lineWeight(), Set, 370, PackedRecord) \
    X(ENDCAPS,         Int32,   0,        same, range(0, 3),     Set,    280, PackedRecord) \
    X(JOINSTYLE,       Int32,   0,        same, range(0, 3),     Set,    280, PackedRecord) \
    X(LWDISPLAY,       Flag,    false,    same, any(),           Set,    290, PackedRecord) \
    X(INSUNITS,        Units,      inches, millimeters, range(0, 20),    Set,    70,  Record) \
    X(TSTACKALIGN,     Int16,   1,        same, range(0, 2),     Absent, 0,   Record) \
    X(TSTACKSIZE,      Int16,   70,       same, range(25, 125),  Absent, 0,   Record) \
    X(HYPERLINKBASE,   Text,    {},       same, any(),           Set,    1,   Record) \
    X(STYLESHEET,      Text,    {},       same, any(),           Set,    1,   Record) \
    X(XEDIT,           Flag,    true,     same, any(),           Set,    290, PackedRecord) \
    X(CEPSNTYPE,       Int32,   0,        same, any(),           Set,    380, Record) \
    X(CEPSNID,         Id,      {},       same, idOrNull(PlotStyleName), Stored, 390, Record) \
    R(PSTYLEMODE,      Flag,    true,     same, any(),           Stored, 290, PackedRecord) \
    X(FINGERPRINTGUID, Text,    {},       same, any(),           Set,    2,   Record) \
    X(VERSIONGUID,     Text,    versionGuid, same, any(),        Set,    2,   Record) \
    X(EXTNAMES,        Flag,    true,     same, any(),           Set,    290, PackedRecord) \
    X(PSVPSCALE,       Real,    0,        same, notNegative(),   Set,    40,  Record) \
    X(OLESTARTUP,      Flag,    false,    same, any(),           Set,    290, PackedRecord) \
    X(PELLIPSE,        Flag,    false,    same, any(),           Absent, 0,   None) \
    X(ISOLINES,        Int16,   4,        same, range(0, 2047),  Set,    70,  None) \
    X(TEXTQLTY,        Int16,   50,       same, range(0, 100),   Absent, 0,   None) \
    X(FACETRES,        Real,    0.5,      same, range(0.01, 10), Absent, 0,   None) \
    R(UCSORG,          Point3d, {},       same, any(),           Stored, 10,  None) \
    R(UCSXDIR,         Vector3d, axis(1, 0), same, any(),        Stored, 10,  None) \
    R(UCSYDIR,         Vector3d, axis(0, 1), same, any(),        Stored, 10,  None) \
    X(PUCSBASE,        Id,      {},       same, idOrNull(Ucs),   ByName, 2,   Record) \
    R(PUCSORG,         Point3d, {},       same, any(),           Stored, 10,  None) \
    R(PUCSXDIR,        Vector3d, axis(1, 0), same, any(),        Stored, 10,  None) \
    R(PUCSYDIR,        Vector3d, axis(0, 1), same, any(),        Stored, 10,  None) \
    X(PUCSORTHOVIEW,   Int16,   0,        same, range(0, 6),     Set,    70,  Record) \
    X(PUCSORGTOP,      Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(PUCSORGBOTTOM,   Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(PUCSORGLEFT,     Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(PUCSORGRIGHT,    Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(PUCSORGFRONT,    Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(PUCSORGBACK,     Point3d, {},       same, any(),           Dropped, 10, Record) \
    X(UCSBASE,         Id,      {},       same, idOrNull(Ucs),   ByName, 2,   Record) \
    X(UCSORTHOVIEW,    Int16,   0,        same, range(0, 6),     Stored, 70,  Record) \
    X(UCSORGTOP,       Point3d, {},       same, any(),           Set,    10,  Record) \
    X(UCSORGBOTTOM,    Point3d, {},       same, any(),           Set,    10,  Record) \
    X(UCSORGLEFT,      Point3d, {},       same, any(),           Set,    10,  Record) \
    X(UCSORGRIGHT,     Point3d, {},       same, any(),           Set,    10,  Record) \
    X(UCSORGFRONT,     Point3d, {},       same, any(),           Set,    10,  Record) \
    X(UCSORGBACK,      Point3d, {},       same, any(),           Set,    10,  Record) \
    R(DWGCODEPAGE,     CodePage,   ansi1252, same, any(),           Stored, 3,   None) \
    X(CTABLESTYLE,     Id,      {},       same, id(TableStyle),  Absent, 0,   Dictionary) \
    X(CMLEADERSTYLE,   Id,      {},       same, id(MLeaderStyle), Absent, 0,  Dictionary) \
    X(CANNOSCALE,      Text,    {},       same, any(),           Absent, 0,   Dictionary) \
    X(ANNOALLVISIBLE,  Flag,    true,     same, any(),           Absent, 0,   Dictionary) \
    X(ANNOTATIVEDWG,   Int8,    0,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(MSLTSCALE,       Flag,    true,     same, any(),           Absent, 0,   Dictionary) \
    X(LAYEREVAL,       Int16,   1,        same, range(0, 2),     Absent, 0,   Dictionary) \
    X(LAYERNOTIFY,     Int16,   15,       same, range(-63, 63),  Absent, 0,   Dictionary) \
    X(LIGHTINGUNITS,   Int16,   2,        same, range(0, 2),     Absent, 0,   Dictionary) \
    X(LIGHTSINBLOCKS,  Int16,   1,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(DBCSTATE,        Int16,   0,        same, range(0, 1),     Set,    70,  OldDictionary) \
    X(INTERSECTIONCOLOR, Int16, 257,      same, range(0, 257),   Set,    70,  OldDictionary) \
    X(INTERSECTIONDISPLAY, Flag, false,   same, any(),           Set,    280, OldDictionary) \
    X(HALOGAP,         Int16,   0,        same, any(),           Set,    280, OldDictionary) \
    X(OBSCUREDCOLOR,   Int16,   257,      same, range(0, 257),   Set,    70,  OldDictionary) \
    X(OBSCUREDLTYPE,   Int16,   0,        same, range(0, 11),    Set,    280, OldDictionary) \
    X(INDEXCTL,        Int16,   0,        same, range(0, 3),     Set,    280, OldDictionary) \
    X(PROJECTNAME,     Text,    {},       same, any(),           Stored, 1,   OldDictionary) \
    X(SORTENTS,        Int16,   127,      same, range(0, 127),   Stored, 280, OldDictionary) \
    X(DIMASSOC,        Int16,   2,        same, range(0, 2),     Set,    280, OldDictionary) \
    X(HIDETEXT,        Flag,    true,     same, any(),           Set,    280, OldDictionary) \
    X(DRAWORDERCTL,    Int8,    3,        same, range(0, 3),     Set,    280, Dictionary) \
    X(HPINHERIT,       Flag,    false,    same, any(),           Set,    280, Dictionary) \
    X(HPORIGIN,        Point2d, {},       same, any(),           Absent, 0,   Dictionary) \
    X(FIELDEVAL,       Int16,   31,       same, range(0, 31),    Absent, 0,   Dictionary) \
    X(MSOLESCALE,      Real,    1,        same, notNegative(),   Absent, 0,   Dictionary) \
    X(UPDATETHUMBNAIL, Int16,   15,       same, range(0, 31),    Absent, 0,   Dictionary) \
    X(SOLIDHIST,       Int8,    1,        same, range(0, 1),     Stored, 280, None) \
    X(SHOWHIST,        Int8,    1,        same, range(0, 2),     Stored, 280, None) \
    X(PSOLWIDTH,       Real,    0.25,     5,    range(tiny, huge), Set,  40,  OldDictionary) \
    X(LOFTPARAM,       Int32,   7,        same, range(0, 15),    Set,    70,  None) \
    X(LOFTNORMALS,     Int32,   1,        same, range(0, 6),     Set,    280, None) \
    X(LOFTANG1,        Real,    pi / 2,   same, range(0, 2 * pi), Set,   40,  None) \
    X(LOFTANG2,        Real,    pi / 2,   same, range(0, 2 * pi), Set,   40,  None) \
    X(LOFTMAG1,        Real,    0,        same, range(0, 1e100), Set,    40,  None) \
    X(LOFTMAG2,        Real,    0,        same, range(0, 1e100), Set,    40,  None) \
    X(LATITUDE,        Real,    37.795,   same, range(-90, 90),  Set,    40,  None) \
    X(LONGITUDE,       Real,    -122.394, same, range(-180, 180), Set,   40,  None) \
    X(NORTHDIRECTION,  Real,    0,        same, any(),           Set,    40,  None) \
    X(TIMEZONE,        Int32,   -8000,    same, range(-12000, 13000), Set, 70, None) \
    X(LIGHTGLYPHDISPLAY, Int8,  1,        same, range(0, 1),     Set,    280, None) \
    X(TILEMODELIGHTSYNCH, Int8, 1,        same, range(0, 1),     Stored, 280, None) \
    X(INTERFERECOLOR,  Color,   byLayer(), same, any(),          Set,    62,  None) \
    X(INTERFEREOBJVS,  Id,      {},       same, idOrNull(VisualStyle), Stored, 345, None) \
    X(INTERFEREVPVS,   Id,      {},       same, idOrNull(VisualStyle), Stored, 346, None) \
    X(DRAGVS,          Id,      {},       same, idOrNull(VisualStyle), Stored, 349, None) \
    X(CSHADOW,         Int32,   0,        same, range(0, 3),     Set,    280, None) \
    X(SHADOWPLANELOCATION, Real, 0,       same, any(),           Set,    40,  None) \
    X(CAMERADISPLAY,   Flag,    false,    same, any(),           Set,    290, None) \
    X(LENSLENGTH,      Real,    50,       same, any(),           Set,    40,  None) \
    X(CAMERAHEIGHT,    Real,    0,        same, any(),           Set,    40,  None) \
    X(STEPSPERSEC,     Real,    2,        same, range(1, 30),    Set,    40,  None) \
    X(STEPSIZE,        Real,    6,        same, range(1e-6, 1e6), Set,   40,  None) \
    X(DWF3DPREC,       Real,    2,        same, range(1, 6),     Set,    40,  None) \
    X(PSOLHEIGHT,      Real,    4,        80,   any(),           Set,    40,  OldDictionary) \
    X(CMATERIAL,       Id,      {},       same, idOrNull(Material), Stored, 347, None) \
    X(DWFFRAME,        Int8,    2,        same, range(0, 2),     Set,    280, Dictionary) \
    X(DGNFRAME,        Int8,    2,        same, range(0, 2),     Set,    280, None) \
    X(REALWORLDSCALE,  Flag,    true,     same, any(),           Set,    290, None) \
    X(DXEVAL,          Int16,   12,       same, range(0, 511),   Absent, 0,   Dictionary) \
    X(GEOLATLONGFORMAT, Int16,  1,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(GEOMARKERVISIBILITY, Int16, 1,      same, range(0, 1),     Absent, 0,   Dictionary) \
    X(PREVIEWTYPE,     Int16,   0,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(EXPORTMODELSPACE, Int16,  0,        same, range(0, 2),     Absent, 0,   Dictionary) \
    X(EXPORTPAPERSPACE, Int16,  0,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(EXPORTPAGESETUP, Int16,   0,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(FRAME,           Int16,   3,        same, range(0, 3),     Absent, 0,   Dictionary) \
    X(PDFFRAME,        Int16,   1,        same, range(0, 2),     Absent, 0,   Dictionary) \
    X(XCLIPFRAME,      Int16,   2,        same, range(0, 2),     Stored, 280, Dictionary) \
    X(MESHTYPE,        Int16,   1,        same, range(0, 1),     Absent, 0,   Dictionary) \
    X(SKYSTATUS,       Int16,   0,        same, range(0, 2),     Absent, 0,   Dictionary) \
    R(REQUIREDVERSIONS, UInt64, 0,        same, any(),           Stored, 160, None) \
    X(CETRANSPARENCY,  Transparency, {},  same, any(),           Absent, 0,   Dictionary) \
    X(CVIEWDETAILSTYLE, Id,     {},       same, id(DetailViewStyle), Absent, 0, Dictionary) \
    X(CVIEWSECTIONSTYLE, Id,    {},       same, id(SectionViewStyle), Absent, 0, Dictionary) \
    X(WIPEOUTFRAME,    Int16,   1,        same, range(0, 2),     Absent, 0,   Dictionary) \
    X(POINTCLOUDCLIPFRAME, Int16, 2,      same, range(0, 2),     Absent, 0,   Dictionary)
// clang-format on
