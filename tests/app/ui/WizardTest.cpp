#include "app/ui/CPlotvaneDlg.h"
#include "tests/app/ui/OffscreenApplication.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace {

QPushButton& button(QWidget& parent, const QString& text)
{
    for (QPushButton* candidate : parent.findChildren<QPushButton*>())
        if (candidate->text() == text && candidate->isVisible())
            return *candidate;
    throw std::runtime_error("no visible button " + text.toStdString());
}

/// Fills the first edit of the dialog that the click opens, and presses its OK.
void answerNextDialog(const QString& text)
{
    QTimer::singleShot(0, [text] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText(text);
        dialog->accept();
    });
}

/// Closes the message box that the click opens, and keeps its text.
void dismissNextMessage(QString& text)
{
    QTimer::singleShot(0, [&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
}

class Wizard : public testing::Test
{
protected:
    void next() { QTest::mouseClick(&button(wizard, "Next"), Qt::LeftButton); }
    void screenshot(const char* name) { wizard.grab().save(QString(shots.path().c_str()) + "/" + name + ".png"); }
    int pageIndex() const { return wizard.findChild<QStackedWidget*>()->currentIndex(); }

    OffscreenApplication application;
    TemporaryFolder shots;
    CPlotvaneDlg wizard;
};

TEST_F(Wizard, ConvertsAFolderFromTheFirstPageToTheLast)
{
    REQUIRE_REAL_DRAWINGS();
    const TemporaryFolder input, output;
    std::filesystem::copy(realDrawingsFolder() / "dxf/geometry/issue53.dxf", input.path() / "issue53.dxf");
    wizard.show();

    screenshot("1-welcome");
    EXPECT_FALSE(button(wizard, "Previous").isEnabled());
    next();
    QString refusal;
    dismissNextMessage(refusal);
    next();
    EXPECT_EQ(refusal, "Please input file for convert.");
    EXPECT_EQ(pageIndex(), 1);
    answerNextDialog(input.path().c_str());
    QTest::mouseClick(&button(wizard, "Select Folder..."), Qt::LeftButton);
    screenshot("2-files");
    next();
    screenshot("3-drawing");
    next();
    wizard.findChild<QLineEdit*>("outputFolder")->setText(output.path().c_str());
    wizard.findChild<QLineEdit*>("width")->setText(" 640 ");
    screenshot("4-image");
    next();
    ASSERT_EQ(pageIndex(), 4);
    EXPECT_FALSE(button(wizard, "Next").isEnabled());
    EXPECT_TRUE(button(wizard, "Previous").isEnabled());

    QTest::mouseClick(&button(wizard, "Start Conversion"), Qt::LeftButton);
    const auto* log = wizard.findChild<QPlainTextEdit*>();
    const auto isDone = [log] {
        const QString text = log->toPlainText();
        return text.endsWith("Finish.") || text.endsWith("Error occurred!");
    };
    EXPECT_TRUE(QTest::qWaitFor(isDone, 60'000));
    screenshot("5-log");
    EXPECT_EQ(log->toPlainText().toStdString(),
              "Start Convert...\n" + (input.path() / "issue53.dxf").native() + "\nFinish.");
    EXPECT_TRUE(std::filesystem::is_regular_file(output.path() / "issue53-Model.bmp"));
    if (const char* keep = std::getenv("PLOTVANE_SCREENSHOTS"))
        std::filesystem::copy(shots.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
}

} // namespace
