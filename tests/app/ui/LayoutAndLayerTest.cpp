#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "app/ui/dialogs/CLayoutAndLayer.h"
#include "app/ui/dialogs/CRastelloView.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace {

class LayoutAndLayer : public testing::Test
{
protected:
    LayoutAndLayer()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    }

    /// A plan in model space, and a sheet.
    static std::filesystem::path floorplan() { return realDrawingsFolder() / "dxf/annotated/floorplan.dxf"; }

    /// Kept where PLOTVANE_SCREENSHOTS says, to be looked at.
    static void screenshot(QWidget& widget, const char* name)
    {
        if (const char* folder = std::getenv("PLOTVANE_SCREENSHOTS"))
            widget.grab().save(QString(folder) + "/" + name + ".png");
    }

    static void click(QWidget& parent, const QString& text)
    {
        for (QPushButton* candidate : parent.findChildren<QPushButton*>())
            if (candidate->text() == text)
                return QTest::mouseClick(candidate, Qt::LeftButton);
        FAIL() << "no button " << text.toStdString();
    }

    /// What the preview shows: the share of its pixels that are not the background.
    static double inkShare(const QImage& image)
    {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != qRgb(255, 255, 255);
        return image.isNull() ? 0.0 : double(ink) / (image.width() * image.height());
    }

    /// The smallest rectangle that holds every pixel that is not white.
    static QRect inkBounds(const QImage& image)
    {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    }

    int m_argc = 1;
    std::array<char*, 2> m_argv{const_cast<char*>("layout-and-layer-test"), nullptr};
    std::unique_ptr<QApplication> m_application;
    ApplicationHost host; ///< Keeps the kernel up.
};

TEST_F(LayoutAndLayer, ChoosesLayoutsSwitchesLayersAndPreviewsWithoutRecordingAgainOnALayerSwitch)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    CLayoutAndLayer dialog(nullptr, *drawing, floorplan(), kWhite);
    dialog.show();
    QListWidget& layouts = dialog.layoutList();
    ASSERT_EQ(layouts.count(), 2);
    EXPECT_EQ(layouts.item(0)->text(), "Model");
    EXPECT_EQ(layouts.item(1)->text(), "Layout1");
    EXPECT_EQ(layouts.currentRow(), 0);
    ASSERT_GT(dialog.layerList().count(), 1);
    EXPECT_EQ(dialog.preview().mouseMode(), CRastelloView::MouseMode::Pan) << "the preview starts with the pan tool";
    ASSERT_TRUE(dialog.preview().hasDevice());
    const QSize shown = dialog.preview().picture().size();
    EXPECT_EQ(shown, dialog.preview().size()) << "the picture fills the preview";
    const double inkAtFirst = inkShare(dialog.preview().picture());
    EXPECT_GT(inkAtFirst, 0.001);
    screenshot(dialog, "layout-and-layer-model");

    // Every layer off leaves nothing to see, without drawing anything anew.
    const std::size_t recorded = dialog.preview().recordingCount();
    QListWidget& layers = dialog.layerList();
    for (int row = 0; row < layers.count(); ++row)
        layers.item(row)->setCheckState(Qt::Unchecked);
    EXPECT_LT(inkShare(dialog.preview().picture()), inkAtFirst / 10);
    EXPECT_EQ(dialog.preview().recordingCount(), recorded);
    const auto first = PvDbObjectId(reinterpret_cast<PvDbStub*>(layers.item(0)->data(Qt::UserRole).value<quintptr>()));
    EXPECT_TRUE(first.safeOpenObject<PvDbLayerTableRecord>()->isOff()) << "the drawing follows the list";
    for (int row = 0; row < layers.count(); ++row)
        layers.item(row)->setCheckState(Qt::Checked);
    EXPECT_NEAR(inkShare(dialog.preview().picture()), inkAtFirst, inkAtFirst / 100);

    // Fitted, the drawing leaves a margin across one way; twice as near, its ink spreads further across.
    const QRect fitted = inkBounds(dialog.preview().picture());
    click(dialog, "Zoom In");
    const QRect nearer = inkBounds(dialog.preview().picture());
    EXPECT_GE(nearer.width(), fitted.width());
    EXPECT_GE(nearer.height(), fitted.height());
    EXPECT_GT(nearer.width() * nearer.height(), fitted.width() * fitted.height() * 5 / 4)
        << "nearer, the drawing spreads";
    const QImage zoomed = dialog.preview().picture();
    QWidget& preview = dialog.preview();
    QTest::mousePress(&preview, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(&preview, {160, 130});
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, {160, 130});
    EXPECT_NE(dialog.preview().picture(), zoomed) << "the drawing follows the mouse";
    click(dialog, "Zoom Fit");
    EXPECT_NEAR(inkShare(dialog.preview().picture()), inkAtFirst, inkAtFirst / 10)
        << "the first fit was at the size before the dialog was laid out";

    layouts.setCurrentRow(1);
    EXPECT_EQ(pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(*drawing)), pvDbFindLayoutNamed(*drawing, u"Layout1"));
    EXPECT_GT(inkShare(dialog.preview().picture()), 0.001);
    screenshot(dialog, "layout-and-layer-paper");

    layouts.item(0)->setCheckState(Qt::Unchecked);
    dialog.doNotShowCheck().setChecked(true);
    click(dialog, "Convert");
    const DrawingChoice choice = dialog.choice();
    EXPECT_TRUE(choice.converts);
    EXPECT_TRUE(choice.stopsAsking);
    EXPECT_EQ(choice.layouts, PvDbObjectIdArray{pvDbFindLayoutNamed(*drawing, u"Layout1")});
}

TEST_F(LayoutAndLayer, CancelSkipsTheDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    CLayoutAndLayer dialog(nullptr, *drawing, floorplan(), kWhite);
    dialog.show();
    click(dialog, "Cancel");
    EXPECT_FALSE(dialog.choice().converts);
    EXPECT_FALSE(dialog.choice().stopsAsking);
}

} // namespace
