#include "app/convert/BatchConverter.h"
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/OutputNames.h"
#include "app/host/ApplicationHost.h"
#include "app/ui/dialogs/CLayoutAndLayer.h"
#include "app/ui/dialogs/CRastelloView.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>

namespace {

/// The dialog on an offscreen screen, with what the tests do with it.
class DialogTest : public testing::Test
{
protected:
    DialogTest()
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
};

class LayoutAndLayer : public DialogTest
{
protected:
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

    // It opens on the view that the drawing keeps, nearer than its extents. Fitted, the drawing leaves a margin
    // across one way; twice as near, its ink spreads further across.
    const QImage kept = dialog.preview().picture();
    click(dialog, "Zoom Fit");
    const QImage wholeDrawing = dialog.preview().picture();
    EXPECT_NE(wholeDrawing, kept);
    const QRect fitted = inkBounds(wholeDrawing);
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
    EXPECT_EQ(dialog.preview().picture(), wholeDrawing);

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

/// Anywhere on a layer's row, on its box or its name, a click switches the layer and its check once, and a double
/// click twice.
TEST_F(LayoutAndLayer, AClickOnALayersRowSwitchesItOnceWhereverItFalls)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    CLayoutAndLayer dialog(nullptr, *drawing, floorplan(), kWhite);
    dialog.show();
    QListWidget& layers = dialog.layerList();
    QListWidgetItem* const row = layers.item(0);
    const auto layer = PvDbObjectId(reinterpret_cast<PvDbStub*>(row->data(Qt::UserRole).value<quintptr>()));
    const QRect place = layers.visualItemRect(row);
    ASSERT_GT(place.width(), 40);
    for (int x = place.left() + 1; x < place.left() + 40; x += 3) {
        const Qt::CheckState before = row->checkState();
        QTest::mouseClick(layers.viewport(), Qt::LeftButton, {}, {x, place.center().y()});
        EXPECT_NE(row->checkState(), before) << "a click at " << x;
        EXPECT_EQ(layer.safeOpenObject<PvDbLayerTableRecord>()->isOff(), row->checkState() != Qt::Checked) << x;
        const Qt::CheckState clicked = row->checkState();
        QTest::mouseDClick(layers.viewport(), Qt::LeftButton, {}, {x, place.center().y()});
        EXPECT_EQ(row->checkState(), clicked) << "a double click at " << x;
    }
}

/// The layout shown stays chosen when a click falls below the rows.
TEST_F(LayoutAndLayer, AClickBesideTheLayoutsKeepsTheLayoutSelected)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    CLayoutAndLayer dialog(nullptr, *drawing, floorplan(), kWhite);
    dialog.show();
    QListWidget& layouts = dialog.layoutList();
    layouts.setCurrentRow(1);
    const QRect last = layouts.visualItemRect(layouts.item(layouts.count() - 1));
    const QPoint below(last.center().x(), last.bottom() + 20);
    ASSERT_LT(below.y(), layouts.viewport()->height());
    QTest::mouseClick(layouts.viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(layouts.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(layouts.currentRow(), 1);
    EXPECT_TRUE(layouts.item(1)->isSelected());
    EXPECT_EQ(pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(*drawing)), pvDbFindLayoutNamed(*drawing, u"Layout1"));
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

/// The walls of the plan: in model space and in the sheet's viewport.
constexpr PvStringView kWalls = u"xref-Bishop-Overland-08$0$A-WALL";

QListWidgetItem* rowNamed(const QListWidget& list, PvStringView text)
{
    const QList<QListWidgetItem*> rows =
        list.findItems(QString::fromStdU16String(std::u16string(text)), Qt::MatchExactly);
    return rows.size() == 1 ? rows.front() : nullptr;
}

void dragAcross(QWidget& widget, QPoint from, QPoint to)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(&widget, to);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
}

/// The pictures written into the folder, by name.
std::map<std::string, std::string> picturesIn(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> pictures;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        pictures[entry.path().filename().string()] = fileContents(entry.path());
    return pictures;
}

/// A drawing of nothing shows no layouts and no layers, and its conversion then writes no picture; a drawing's layers
/// learn, as the list fills, whether anything is drawn on them.
TEST_F(LayoutAndLayer, ListsNothingOfAnEmptyDrawingAndTellsLayersWhetherTheyAreUsed)
{
    const PvDbDatabasePtr empty = host.createDatabase();
    CLayoutAndLayer emptyDialog(nullptr, *empty, "empty.dwg", kWhite);
    EXPECT_EQ(emptyDialog.layoutList().count(), 0);
    EXPECT_EQ(emptyDialog.layerList().count(), 0);
    EXPECT_TRUE(emptyDialog.choice().layouts.empty());

    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    PvDbObjectId unusedId;
    {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const auto unused = pvCreate<PvDbLayerTableRecord>();
        unused->setName(u"Nothing drawn here");
        unusedId = table->add(unused.get());
    }
    ASSERT_TRUE(unusedId.safeOpenObject<PvDbLayerTableRecord>()->isInUse()) << "until the usage is known";
    CLayoutAndLayer dialog(nullptr, *drawing, floorplan(), kWhite);
    EXPECT_FALSE(unusedId.safeOpenObject<PvDbLayerTableRecord>()->isInUse());
    const QListWidgetItem* walls = rowNamed(dialog.layerList(), kWalls);
    ASSERT_TRUE(walls);
    const auto wallsId = PvDbObjectId(reinterpret_cast<PvDbStub*>(walls->data(Qt::UserRole).value<quintptr>()));
    EXPECT_TRUE(wallsId.safeOpenObject<PvDbLayerTableRecord>()->isInUse());
}

std::vector<std::string> namesOf(const std::map<std::string, std::string>& pictures)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : pictures)
        names.push_back(name);
    return names;
}

/// Small, so that a plan converts fast.
ConversionOptions exportOptions(const std::filesystem::path& folder)
{
    ConversionOptions options;
    options.size = {400, 300};
    options.format = ImageFormat::Png;
    options.outputFolder = folder;
    options.searchFolders = {realDrawingsFolder() / "support"};
    return options;
}

/// The preview's zoom window centres the rectangle and fits it, whichever way it was dragged; the wheel zooms by one
/// step a turn, whatever the turn's size, about the point under the cursor.
TEST_F(LayoutAndLayer, ThePreviewZoomsToAWindowAndAboutTheCursor)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    const auto preview = [&drawing](const std::function<void(CRastelloView&)>& use) {
        CRastelloView view(*drawing, kWhite);
        view.resize(400, 300);
        view.show();
        view.createPreviewDevice();
        EXPECT_TRUE(view.hasDevice());
        view.zoomExtents();
        use(view);
        return view.picture();
    };
    const auto wheel = [](CRastelloView& view, QPoint at, int delta) {
        QWheelEvent turn(at, view.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(&view, &turn);
    };

    const QImage fitted = preview([](CRastelloView&) {});
    EXPECT_EQ(preview([](CRastelloView& view) {
                  view.zoomWindow({150, 120}, {150, 180});
              }),
              fitted)
        << "a rectangle of no width";
    // 100 by 50 pixels in 400 by 300: the window grows four times, about its middle.
    const QImage windowed = preview([](CRastelloView& view) { view.zoomWindow({100, 100}, {200, 150}); });
    EXPECT_NE(windowed, fitted);
    EXPECT_EQ(preview([](CRastelloView& view) { view.zoomWindow({200, 150}, {100, 100}); }), windowed);
    EXPECT_EQ(preview([](CRastelloView& view) {
                  view.pan({50, 25});
                  view.zoom(4);
              }),
              windowed);

    EXPECT_EQ(preview([&](CRastelloView& view) {
                  wheel(view, {200, 150}, 240);
              }),
              preview([](CRastelloView& view) { view.zoom(10.0 / 9.0); }))
        << "one step, in the middle";
    EXPECT_EQ(preview([&](CRastelloView& view) {
                  wheel(view, {200, 150}, -120);
              }),
              preview([](CRastelloView& view) { view.zoom(0.9); }));
    // About a corner of the drawing, that corner stays where it was.
    const QRect before = inkBounds(fitted);
    const QRect after = inkBounds(preview([&](CRastelloView& view) { wheel(view, before.topLeft(), 120); }));
    EXPECT_NEAR(after.left(), before.left(), 2);
    EXPECT_NEAR(after.top(), before.top(), 2);
    EXPECT_GT(after.right(), before.right());
}

/// Each tool shows its cursor, the pan tool a closed hand while it drags; a click of the zoom window without a drag
/// changes nothing, and releasing the right button ends the tool.
TEST_F(LayoutAndLayer, ThePreviewsToolsShowTheirCursorsUntilTheRightButtonEndsThem)
{
    REQUIRE_REAL_DRAWINGS();
    const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
    CRastelloView view(*drawing, kWhite);
    view.resize(300, 200);
    view.show();
    view.createPreviewDevice();
    ASSERT_TRUE(view.hasDevice());

    view.setMouseMode(CRastelloView::MouseMode::Pan);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(&view, Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);

    view.setMouseMode(CRastelloView::MouseMode::ZoomWindow);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    const QImage before = view.picture();
    QTest::mouseClick(&view, Qt::LeftButton, {}, {80, 60});
    EXPECT_EQ(view.picture(), before) << "a click without a drag";

    QTest::mouseClick(&view, Qt::RightButton, {}, {80, 60});
    EXPECT_EQ(view.mouseMode(), CRastelloView::MouseMode::None);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(&view, Qt::LeftButton, {}, {50, 50});
    QTest::mouseMove(&view, {120, 90});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {120, 90});
    EXPECT_EQ(view.picture(), before) << "no tool, no pan";
}

/// A drawing that has no layout to show leaves the preview without a device: it says so, and its tools do nothing.
TEST_F(LayoutAndLayer, APreviewThatCannotBeBuiltSaysSoAndItsToolsDoNothing)
{
    const PvDbDatabasePtr empty = pvCreate<PvDbDatabase>(&host);
    CRastelloView view(*empty, kWhite);
    view.resize(200, 150);
    view.show();
    QString text;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    view.createPreviewDevice();
    EXPECT_EQ(text, "Graphics initialization error");
    EXPECT_EQ(title, "Error");
    EXPECT_FALSE(view.hasDevice());
    view.setMouseMode(CRastelloView::MouseMode::Pan);
    view.zoom(2);
    view.pan({10, 10});
    view.zoomWindow({0, 0}, {50, 50});
    view.zoomAt({10, 10}, true);
    view.zoomExtents();
    QTest::mousePress(&view, Qt::LeftButton, {}, {50, 50});
    QTest::mouseMove(&view, {120, 90});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {120, 90});
    EXPECT_TRUE(view.picture().isNull());
}

/// A drawing of one grid of references: each cell a block of many lines.
std::string gridOfBlocks(int rows, int columns, int linesInBlock)
{
    std::string dxf = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
                      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nCELL\n70\n0\n10\n0\n20\n0\n30\n0\n3\nCELL\n";
    for (int line = 0; line < linesInBlock; ++line) {
        const std::string at = std::to_string(double(line) / linesInBlock);
        dxf += "0\nLINE\n8\n0\n10\n" + at + "\n20\n0\n30\n0\n11\n0\n21\n" + at + "\n31\n0\n";
    }
    dxf += "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nCELL\n10\n0\n20\n0\n30\n0\n"
           "70\n" +
           std::to_string(columns) + "\n71\n" + std::to_string(rows) + "\n44\n1.5\n45\n1.5\n0\nENDSEC\n0\nEOF\n";
    return dxf;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

/// The preview keeps its cache for as long as it shows the drawing: a grid of 22,500 references to a block of 40
/// lines keeps one cell's recording, where the grid's every line would hold well over 100 MB.
TEST_F(LayoutAndLayer, APreviewOfALargeGridOfReferencesKeepsOneRecordingOfItsBlock)
{
    const TemporaryFolder folder;
    const std::filesystem::path path = folder.write("grid.dxf", gridOfBlocks(150, 150, 40));
    const PvDbDatabasePtr drawing = readDrawing(host, path);
    CRastelloView view(*drawing, kWhite);
    view.resize(400, 300);
    view.show();
    const std::size_t before = heapInUse();
    view.createPreviewDevice();
    ASSERT_TRUE(view.hasDevice());
    constexpr std::size_t kMostKept = std::size_t{32} << 20;
    const std::size_t after = heapInUse();
    EXPECT_LT(after > before ? after - before : 0, kMostKept);
    EXPECT_GT(inkShare(view.picture()), 0.1) << "the grid fills the preview";
    view.zoom(4);
    EXPECT_GT(inkShare(view.picture()), 0.1) << "and a zoomed-in part of it";
}

/// A preview of the layout, sized, zoomed and panned, exists while the layout is exported, and the picture is the one
/// exported without a preview.
TEST_F(LayoutAndLayer, APictureExportedWhileAPreviewShowsItsLayoutDoesNotDependOnThePreview)
{
    REQUIRE_REAL_DRAWINGS();
    struct Case {
        PvStringView layout;
        ExportArea area;
    };
    const Case cases[] = {{u"Model", ExportArea::ZoomFit},
                          {u"Model", ExportArea::LastSavedView},
                          {u"Layout1", ExportArea::ZoomFit},
                          {u"Layout1", ExportArea::Layout}};
    for (const Case& each : cases) {
        SCOPED_TRACE(PvString(each.layout).toUtf8() + " area " + std::to_string(static_cast<int>(each.area)));
        const auto exported = [&](std::optional<QSize> previewSize) {
            const PvDbDatabasePtr drawing = readDrawing(host, floorplan());
            const PvDbObjectId layout = pvDbFindLayoutNamed(*drawing, each.layout);
            std::unique_ptr<CRastelloView> preview;
            if (previewSize) {
                pvDbSetCurrentLayout(*drawing, layout);
                preview = std::make_unique<CRastelloView>(*drawing, kWhite);
                preview->resize(*previewSize);
                preview->show();
                preview->createPreviewDevice();
                preview->zoom(2);
                preview->pan({30, -20});
                EXPECT_TRUE(preview->hasDevice());
            }
            const TemporaryFolder folder;
            const ConversionOptions options = [&] {
                ConversionOptions chosen = exportOptions(folder.path());
                chosen.area = each.area;
                return chosen;
            }();
            OutputNames names(folder.path(), options.format);
            exportLayouts(*drawing, floorplan(), options, names, {layout});
            const std::map<std::string, std::string> pictures = picturesIn(folder.path());
            return pictures.size() == 1 ? pictures.begin()->second : std::string();
        };
        const std::string alone = exported(std::nullopt);
        ASSERT_FALSE(alone.empty());
        for (const QSize size : {QSize(240, 180), QSize(900, 300)})
            EXPECT_TRUE(exported(size) == alone) << "beside a preview of " << size.width() << "x" << size.height();
    }
}

/// Answers the batch's question on each drawing by the next of its steps.
class Chooser final : public ConversionObserver
{
public:
    using Step = std::function<DrawingChoice(PvDbDatabase&, const std::filesystem::path&)>;

    explicit Chooser(std::vector<Step> steps) : m_steps(std::move(steps)) {}

    void appendLog(const PvString& line) override { log.push_back(line.toUtf8()); }
    void reportFailure(const PvString& reason) override { ADD_FAILURE() << reason.toUtf8(); }
    void reportWarning(const PvString&) override {}
    std::optional<PvString> askPassword(const PvString&) override { return std::nullopt; }
    DrawingChoice chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path& file) override
    {
        if (asked == m_steps.size()) {
            ADD_FAILURE() << "asked about " << file << " after the last step";
            return {};
        }
        return m_steps[asked++](drawing, file);
    }

    std::vector<std::string> log;
    std::size_t asked = 0;

private:
    std::vector<Step> m_steps;
};

/// A step that opens the real dialog on the drawing, works it as `use` says, and answers what it chose.
Chooser::Step inDialog(std::function<void(CLayoutAndLayer&)> use)
{
    return [use = std::move(use)](PvDbDatabase& drawing, const std::filesystem::path& file) {
        CLayoutAndLayer dialog(nullptr, drawing, file, kWhite);
        dialog.show();
        use(dialog);
        return dialog.choice();
    };
}

class LayoutAndLayerBatch : public DialogTest
{
protected:
    static std::filesystem::path arc() { return realDrawingsFolder() / "dxf/geometry/arc17.dxf"; }

    std::map<std::string, std::string> convert(Chooser& chooser, bool asks)
    {
        const std::vector files{floorplan(), arc(), floorplan(), floorplan(), arc()};
        const TemporaryFolder folder;
        ConversionOptions options = exportOptions(folder.path());
        options.choosesLayoutsPerDrawing = asks;
        EXPECT_TRUE(converter.runBatch(files, options, chooser));
        return picturesIn(folder.path());
    }

    BatchConverter converter; ///< Keeps the kernel up.
};

TEST_F(LayoutAndLayerBatch, WritesThePicturesThatTheListsOfEachDrawingsDialogChoose)
{
    REQUIRE_REAL_DRAWINGS();
    const auto withoutWalls = [](QSize size, const std::function<void(CLayoutAndLayer&)>& look) {
        return inDialog([size, look](CLayoutAndLayer& dialog) {
            dialog.resize(size);
            QApplication::processEvents();
            look(dialog);
            QListWidgetItem* walls = rowNamed(dialog.layerList(), kWalls);
            QListWidgetItem* sheet = rowNamed(dialog.layoutList(), u"Layout1");
            ASSERT_TRUE(walls && sheet);
            walls->setCheckState(Qt::Unchecked);
            sheet->setCheckState(Qt::Unchecked);
            click(dialog, "Convert");
        });
    };
    Chooser user({
        withoutWalls({640, 420},
                     [](CLayoutAndLayer& dialog) {
                         click(dialog, "Zoom In");
                         dragAcross(dialog.preview(), {100, 100}, {160, 130});
                     }),
        inDialog([](CLayoutAndLayer& dialog) { click(dialog, "Cancel"); }),
        withoutWalls({1100, 700},
                     [](CLayoutAndLayer& dialog) {
                         dialog.layoutList().setCurrentRow(1);
                         click(dialog, "Zoom Out");
                         dragAcross(dialog.preview(), {200, 200}, {120, 260});
                         dialog.layoutList().setCurrentRow(0);
                         click(dialog, "Zoom Window");
                         dragAcross(dialog.preview(), {50, 50}, {250, 200});
                     }),
        inDialog([](CLayoutAndLayer& dialog) {
            QListWidgetItem* model = rowNamed(dialog.layoutList(), u"Model");
            ASSERT_TRUE(model);
            model->setCheckState(Qt::Unchecked);
            dialog.doNotShowCheck().setChecked(true);
            click(dialog, "Convert");
        }),
    });
    const std::map<std::string, std::string> chosen = convert(user, true);
    EXPECT_EQ(user.asked, 4U) << "the last drawing is converted without asking";
    EXPECT_NE(std::find(user.log.begin(), user.log.end(), "User canceled!"), user.log.end());

    // The same choices, made in the drawing without a dialog.
    const auto modelWithoutWalls = [](PvDbDatabase& drawing, const std::filesystem::path&) {
        const auto layers = drawing.getLayerTableId().safeOpenObject<PvDbLayerTable>();
        layers->getAt<PvDbLayerTableRecord>(kWalls, PvDbOpenMode::Write)->setOff(true);
        return DrawingChoice{.converts = true, .layouts = {pvDbFindLayoutNamed(drawing, u"Model")}};
    };
    Chooser script({
        modelWithoutWalls,
        [](PvDbDatabase&, const std::filesystem::path&) { return DrawingChoice{}; },
        modelWithoutWalls,
        [](PvDbDatabase& drawing, const std::filesystem::path&) {
            return DrawingChoice{
                .converts = true, .layouts = {pvDbFindLayoutNamed(drawing, u"Layout1")}, .stopsAsking = true};
        },
    });
    const std::map<std::string, std::string> expected = convert(script, true);
    ASSERT_EQ(namesOf(chosen), (std::vector<std::string>{"arc17-Model.png", "floorplan-Layout1.png",
                                                         "floorplan-Model (2).png", "floorplan-Model.png"}));
    ASSERT_EQ(namesOf(expected), namesOf(chosen));
    for (const auto& [name, bytes] : chosen)
        EXPECT_TRUE(bytes == expected.at(name)) << name << " is not what the lists chose";

    Chooser nobody({});
    EXPECT_NE(convert(nobody, false).at("floorplan-Model.png"), chosen.at("floorplan-Model.png"))
        << "the walls show unless switched off";
}

} // namespace
