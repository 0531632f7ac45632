// The papers of the devices that need no printer, and the standard scales.
#include "kernel/layout/plot/PvPlotMedia.h"

namespace {

// Margins are left, bottom, right, top, in the units of the paper, as the devices report them. One paper a line.
// clang-format off
constexpr PvPlotMedia kNonePapers[] = {
    {u"Letter_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.25, 0.25, 0.2500002, 0.2500002}},
    {u"Legal_(8.50_x_14.0_Inches)", 8.5, 14, PvPlotPaperUnits::Inches, {0.25, 0.25, 0.2500002, 0.2500002}},
    {u"ANSI_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7499995}},
    {u"ANSI_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7500001}},
    {u"ANSI_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7499995}},
    {u"ANSI_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7499995}},
    {u"ANSI_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7499995}},
    {u"ANSI_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ANSI_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ANSI_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ANSI_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7500019}},
    {u"ANSI_E_(44.00_x_34.00_Inches)", 44, 34, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ARCH_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.2500002, 0.7499995}},
    {u"ARCH_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ARCH_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ARCH_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ARCH_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7500019}},
    {u"ARCH_E_(48.00_x_36.00_Inches)", 48, 36, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ARCH_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7500019}},
    {u"ARCH_E1_(42.00_x_30.00_Inches)", 42, 30, PvPlotPaperUnits::Inches, {0.25, 0.75, 0.249999, 0.7499995}},
    {u"ISO_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_A0_(1189.00_x_841.00_MM)", 1189, 841, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B5_(182.00_x_237.00_MM)", 182, 237, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B5_(237.00_x_182.00_MM)", 237, 182, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B4_(250.00_x_354.00_MM)", 250, 354, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B4_(354.00_x_250.00_MM)", 354, 250, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B2_(500.00_x_707.00_MM)", 500, 707, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B2_(707.00_x_500.00_MM)", 707, 500, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B1_(707.00_x_1000.00_MM)", 707, 1000, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_B1_(1000.00_x_707.00_MM)", 1000, 707, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"ISO_C5_(229.00_x_162.00_MM)", 229, 162, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"700mm_(700.00_x_1000.00_MM)", 700, 1000, PvPlotPaperUnits::Millimeters, {7.5, 20, 7.5, 20}},
    {u"VGA_(480.00_x_640.00_Pixels)", 480, 640, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
    {u"XGA_(768.00_x_1024.00_Pixels)", 768, 1024, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
    {u"Super_VGA_(600.00_x_800.00_Pixels)", 600, 800, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
    {u"XGA_Hi-Res_(1200.00_x_1600.00_Pixels)", 1200, 1600, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
    {u"Sun_Hi-Res_(1280.00_x_1600.00_Pixels)", 1280, 1600, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
    {u"Sun_Standard_(900.00_x_1152.00_Pixels)", 900, 1152, PvPlotPaperUnits::Pixels, {0, 0, 0, 0}},
};

constexpr PvPlotMedia kDwfPapers[] = {
    {u"ISO_full_bleed_B5_(250.00_x_176.00_MM)", 250, 176, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_B5_(176.00_x_250.00_MM)", 176, 250, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_B4_(353.00_x_250.00_MM)", 353, 250, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_B4_(250.00_x_353.00_MM)", 250, 353, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B3_(500.00_x_353.00_MM)", 500, 353, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B3_(353.00_x_500.00_MM)", 353, 500, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B2_(707.00_x_500.00_MM)", 707, 500, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B2_(500.00_x_707.00_MM)", 500, 707, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B1_(1000.00_x_707.00_MM)", 1000, 707, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B1_(707.00_x_1000.00_MM)", 707, 1000, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B0_(1414.00_x_1000.00_MM)", 1414, 1000, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793701171875, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_B0_(1000.00_x_1414.00_MM)", 1000, 1414, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.793701171875}},
    {u"ISO_full_bleed_A5_(210.00_x_148.00_MM)", 210, 148, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_A5_(148.00_x_210.00_MM)", 148, 210, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_2A0_(1189.00_x_1682.00_MM)", 1189, 1682, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793701171875, 0.793749988079071, 0.793701171875}},
    {u"ISO_full_bleed_4A0_(1682.00_x_2378.00_MM)", 1682, 2378, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793701171875, 0.793749988079071, 0.793701171875}},
    {u"ISO_full_bleed_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.793746948242188}},
    {u"ISO_full_bleed_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.793746948242188, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ISO_full_bleed_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.793701171875}},
    {u"ISO_full_bleed_B1_(707.00_x_1000.00_MM)", 707, 1000, PvPlotPaperUnits::Millimeters, {0.793749988079071, 0.79376220703125, 0.793749988079071, 0.79376220703125}},
    {u"ARCH_full_bleed_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031248077632874}},
    {u"ARCH_full_bleed_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031248077632874}},
    {u"ARCH_full_bleed_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_B_(18.00_x_12.00_Inches)", 18, 12, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_B_(12.00_x_18.00_Inches)", 12, 18, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ARCH_full_bleed_A_(12.00_x_9.00_Inches)", 12, 9, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031249879852055}},
    {u"ARCH_full_bleed_A_(9.00_x_12.00_Inches)", 9, 12, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031249879852055, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_F_(28.00_x_40.00_Inches)", 28, 40, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031248077632874}},
    {u"ANSI_full_bleed_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031250480591781}},
    {u"ANSI_full_bleed_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031250480591781, 0.031249999530672, 0.031249879852055}},
    {u"ANSI_full_bleed_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.031249999530672, 0.031249879852055, 0.031249999530672, 0.031250480591781}},
    {u"ISO_expand_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.793701171875}},
    {u"ISO_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.793701171875}},
    {u"ISO_expand_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_expand_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_expand_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_expand_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_expand_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_expand_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.79376220703125}},
    {u"ISO_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.79376220703125}},
    {u"ISO_expand_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 10.793749809265137, 10.793746948242188}},
    {u"ISO_expand_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.793746948242188, 10.793749809265137, 10.79376220703125}},
    {u"ISO_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.79376220703125, 17.793750762939453, 17.793746948242188}},
    {u"ISO_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {5.793749809265137, 5.793746948242188, 17.793750762939453, 17.79376220703125}},
    {u"ARCH_expand_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424948865034449}},
    {u"ARCH_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700539416215551}},
    {u"ARCH_expand_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424948865034449}},
    {u"ARCH_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700539416215551}},
    {u"ARCH_expand_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ARCH_expand_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ARCH_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ARCH_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ARCH_expand_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ARCH_expand_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ARCH_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ARCH_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_expand_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424948865034449}},
    {u"ANSI_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700539416215551}},
    {u"ANSI_expand_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_expand_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_expand_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_expand_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_expand_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_expand_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541819174459}},
    {u"ANSI_expand_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.424950779892328, 0.424950667253629}},
    {u"ANSI_expand_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100273552842, 0.424950779892328, 0.424951267993356}},
    {u"ANSI_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100874292569, 0.700541368619664, 0.700541218434732}},
    {u"ANSI_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.228100386191541, 0.228100273552842, 0.700541368619664, 0.700541819174459}},
};

// By family and size, landscape before portrait, each size with an expanded printable area before the plain one.
constexpr PvPlotMedia kPdfPapers[] = {
    {u"ISO_expand_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_A0_(841.00_x_1189.00_MM)", 841, 1189, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_expand_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_expand_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_A1_(841.00_x_594.00_MM)", 841, 594, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_A1_(594.00_x_841.00_MM)", 594, 841, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_expand_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_expand_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_A2_(594.00_x_420.00_MM)", 594, 420, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_A2_(420.00_x_594.00_MM)", 420, 594, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_expand_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_expand_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_A3_(420.00_x_297.00_MM)", 420, 297, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_A3_(297.00_x_420.00_MM)", 297, 420, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_expand_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_expand_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 10.79375, 10.79375}},
    {u"ISO_A4_(297.00_x_210.00_MM)", 297, 210, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ISO_A4_(210.00_x_297.00_MM)", 210, 297, PvPlotPaperUnits::Millimeters, {5.79375, 5.793747, 17.79375, 17.79376}},
    {u"ARCH_expand_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_E1_(30.00_x_42.00_Inches)", 30, 42, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ARCH_expand_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_E_(36.00_x_48.00_Inches)", 36, 48, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ARCH_expand_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_expand_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_D_(36.00_x_24.00_Inches)", 36, 24, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ARCH_D_(24.00_x_36.00_Inches)", 24, 36, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ARCH_expand_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_expand_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ARCH_C_(24.00_x_18.00_Inches)", 24, 18, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ARCH_C_(18.00_x_24.00_Inches)", 18, 24, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_expand_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_E_(34.00_x_44.00_Inches)", 34, 44, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_expand_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_expand_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_D_(34.00_x_22.00_Inches)", 34, 22, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_D_(22.00_x_34.00_Inches)", 22, 34, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_expand_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_expand_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_C_(22.00_x_17.00_Inches)", 22, 17, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_C_(17.00_x_22.00_Inches)", 17, 22, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_expand_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_expand_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_B_(17.00_x_11.00_Inches)", 17, 11, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_B_(11.00_x_17.00_Inches)", 11, 17, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_expand_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_expand_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.425, 0.425}},
    {u"ANSI_A_(11.00_x_8.50_Inches)", 11, 8.5, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
    {u"ANSI_A_(8.50_x_11.00_Inches)", 8.5, 11, PvPlotPaperUnits::Inches, {0.2281004, 0.2281009, 0.7005414, 0.7005412}},
};

// clang-format on

// The factors are stored as plot settings files have them, not to full precision.
constexpr PvStandardScale kStandardScales[] = {
    {1, 1, 1},                     // scaled to fit
    {1, 1536, 0.0006510416666667}, // 1/128 in = 1 ft
    {1, 768, 0.0013020833333333},  // 1/64 in = 1 ft
    {1, 384, 0.0026041666666667},  // 1/32 in = 1 ft
    {1, 192, 0.0052083333333333},  // 1/16 in = 1 ft
    {1, 128, 0.0078125},           // 3/32 in = 1 ft
    {1, 96, 0.0104166666666667},   // 1/8 in = 1 ft
    {1, 64, 0.015625},             // 3/16 in = 1 ft
    {1, 48, 0.0208333333333333},   // 1/4 in = 1 ft
    {1, 32, 0.03125},              // 3/8 in = 1 ft
    {1, 24, 0.0416666666666667},   // 1/2 in = 1 ft
    {1, 16, 0.0625},               // 3/4 in = 1 ft
    {1, 12, 0.0833333333333333},   // 1 in = 1 ft
    {1, 4, 0.25},                  // 3 in = 1 ft
    {1, 2, 0.5},                   // 6 in = 1 ft
    {1, 1, 1},                     // 1 ft = 1 ft
    {1, 1, 1},                     // 1:1
    {1, 2, 0.5},                   // 1:2
    {1, 4, 0.25},                  // 1:4
    {1, 5, 0.2},                   // 1:5
    {1, 8, 0.125},                 // 1:8
    {1, 10, 0.1},                  // 1:10
    {1, 16, 0.0625},               // 1:16
    {1, 20, 0.05},                 // 1:20
    {1, 30, 0.03333333333333},     // 1:30
    {1, 40, 0.025},                // 1:40
    {1, 50, 0.02},                 // 1:50
    {1, 100, 0.01},                // 1:100
    {2, 1, 2},                     // 2:1
    {4, 1, 4},                     // 4:1
    {8, 1, 8},                     // 8:1
    {10, 1, 10},                   // 10:1
    {100, 1, 100},                 // 100:1
    {1000, 1, 1000},               // 1000:1
    {1, 8, 0.125},                 // 1 1/2 in = 1 ft
};

} // namespace

std::span<const PvPlotMedia> pvNoDevicePapers()
{
    return kNonePapers;
}

std::span<const PvPlotMedia> pvDwfDevicePapers()
{
    return kDwfPapers;
}

std::span<const PvPlotMedia> pvPdfDevicePapers()
{
    return kPdfPapers;
}

std::span<const PvStandardScale> pvStandardScales()
{
    return kStandardScales;
}

PvString PvPlotMedia::displayName() const
{
    if (!shownName.empty())
        return PvString(shownName);
    PvString name(canonicalName);
    name.replace(u'_', u' ');
    return name;
}

PvPaperSize PvPlotMedia::sizeInPaperUnits() const
{
    const double factor = pvMillimetersPerPaperUnit(units);
    return {width * factor, height * factor};
}

PvPaperMargins PvPlotMedia::marginsInPaperUnits() const
{
    const double factor = pvMillimetersPerPaperUnit(units);
    return {margins.left * factor, margins.bottom * factor, margins.right * factor, margins.top * factor};
}
