#include "app/ui/pages/CCADParamDlg.h"
#include "app/ui/pages/CImageParamDlg.h"
#include "tests/app/ui/OffscreenApplication.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

QSettings profile()
{
    return QSettings("Quillon", "Plotvane");
}

template <class Widget>
Widget& child(QWidget& parent, const QString& text)
{
    for (Widget* candidate : parent.findChildren<Widget*>())
        if (candidate->text() == text)
            return *candidate;
    throw std::runtime_error("no child " + text.toStdString());
}

struct Message {
    QString text, caption;
};

/// Runs the action, which may open a message box, and closes the box: what it said, or nothing when none opened.
template <class Action>
std::optional<Message> messageOf(Action&& action)
{
    std::optional<Message> shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = Message{box->text(), box->windowTitle()};
            box->accept();
        }
    });
    action();
    QApplication::processEvents();
    return shown;
}

/// Answers the next modal dialog with the action, which gets the dialog.
template <class Answer>
void answerNextDialog(Answer&& answer)
{
    QTimer::singleShot(0, [answer = std::forward<Answer>(answer)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

class WizardPages : public testing::Test
{
protected:
    WizardPages() { profile().clear(); }

    OffscreenApplication application;
    TemporaryFolder output;
};

/// Leaving the image page needs a size of at least one pixel each way, which it stores, and a folder that exists.
TEST_F(WizardPages, ImagePageStoresAValidSizeAndRefusesWhatIsNot)
{
    struct Case {
        const char* width;
        const char* height;
        bool folderExists;
        std::optional<const char*> text;
        const char* caption;
        std::optional<PixelSize> stored;
    };
    const Case cases[] = {
        {" 640 ", "480", true, {}, "", PixelSize{640, 480}},
        {"0", "600", true, "Image size is incorrect!", "Waring", {}},
        {"800", "", true, "Image size is incorrect!", "Warning", {}},
        {"  ", "600", true, "Image size is incorrect!", "Warning", {}},
        // The size stays stored although the page stays.
        {"1024", "768", false, "Output path is incorrect!", "Waring", PixelSize{1024, 768}},
    };
    for (const Case& c : cases) {
        profile().clear();
        CImageParamDlg page;
        page.findChild<QLineEdit*>("width")->setText(c.width);
        page.findChild<QLineEdit*>("height")->setText(c.height);
        page.findChild<QLineEdit*>("outputFolder")
            ->setText(QString::fromStdString((output.path() / (c.folderExists ? "" : "missing")).native()));
        bool passed = false;
        const std::optional<Message> message = messageOf([&] { passed = page.validate(); });
        EXPECT_EQ(passed, !c.text) << c.width << "x" << c.height;
        EXPECT_EQ(message ? std::optional(message->text.toStdString()) : std::nullopt,
                  c.text ? std::optional<std::string>(*c.text) : std::nullopt);
        if (message) {
            EXPECT_EQ(message->caption.toStdString(), c.caption) << c.width << "x" << c.height;
        }
        EXPECT_EQ(profile().contains("Options/width"), c.stored.has_value()) << c.width << "x" << c.height;
        if (c.stored) {
            // A restart shows the stored size.
            CImageParamDlg restarted;
            EXPECT_EQ(restarted.findChild<QLineEdit*>("width")->text().toInt(), c.stored->width);
            EXPECT_EQ(restarted.findChild<QLineEdit*>("height")->text().toInt(), c.stored->height);
        }
    }
    profile().clear();
    CImageParamDlg fresh;
    EXPECT_EQ(fresh.findChild<QLineEdit*>("width")->text(), "800");
    EXPECT_EQ(fresh.findChild<QLineEdit*>("height")->text(), "600");
}

/// Outside "True Color" the background is white or black: a colour chosen before gives way to one of them.
TEST_F(WizardPages, ImagePageOffersWhiteOrBlackOutsideTrueColor)
{
    CImageParamDlg page;
    const auto background = [&page] {
        ConversionOptions options;
        page.collect(options);
        return options.background;
    };
    const RgbColor kLightGrey{0xC0, 0xC0, 0xC0};
    const auto chooseLightGrey = [&] {
        child<QRadioButton>(page, "True Color").click();
        answerNextDialog([](QDialog& dialog) {
            auto& colors = dynamic_cast<QColorDialog&>(dialog);
            colors.setCurrentColor(QColor(0xC0, 0xC0, 0xC0));
            colors.accept();
        });
        child<QPushButton>(page, "Background...").click();
        ASSERT_EQ(background(), kLightGrey);
    };
    /// Presses "Background..." and cancels the white-or-black choice; tells whether it offered black.
    const auto cancelWhiteOrBlack = [&] {
        bool offeredBlack = false;
        answerNextDialog([&offeredBlack](QDialog& dialog) {
            offeredBlack = child<QRadioButton>(dialog, "Black").isChecked();
            dialog.reject();
        });
        child<QPushButton>(page, "Background...").click();
        return offeredBlack;
    };

    EXPECT_EQ(background(), kWhite);
    chooseLightGrey();
    child<QRadioButton>(page, "Black && White").click();
    EXPECT_EQ(background(), kWhite);

    chooseLightGrey();
    child<QRadioButton>(page, "Grayscale").click();
    EXPECT_TRUE(cancelWhiteOrBlack());
    EXPECT_EQ(background(), (RgbColor{0, 0, 0}));

    // Black stays black, also when "Black && White" is chosen again.
    child<QRadioButton>(page, "Black && White").click();
    EXPECT_TRUE(cancelWhiteOrBlack());
    EXPECT_EQ(background(), (RgbColor{0, 0, 0}));
}

TEST_F(WizardPages, DrawingPageReadsTheSearchFoldersThatExistAndStartsFromTheDefaults)
{
    const std::string folder = output.path().native();
    profile().setValue("Options/Search Path", QString::fromStdString(";  " + folder + "/  ;;" + folder + "/missing"));
    CCADParamDlg page;
    ConversionOptions options;
    options.removeHiddenLines = false;
    page.collect(options);
    EXPECT_EQ(options.searchFolders, std::vector<std::filesystem::path>{folder});
    EXPECT_EQ(options.layouts, LayoutChoice::ModelSpace);
    EXPECT_EQ(options.area, ExportArea::ZoomFit);
    EXPECT_FALSE(options.lineweights);
    EXPECT_TRUE(options.removeHiddenLines);
    EXPECT_FALSE(options.choosesLayoutsPerDrawing);

    page.findChild<QTreeWidget*>()->selectAll();
    child<QPushButton>(page, "Remove").click();
    EXPECT_EQ(profile().value("Options/Search Path").toString(), "");
}

} // namespace
