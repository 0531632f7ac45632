#include "app/ui/pages/CImageParamDlg.h"

#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"
#include "app/ui/Settings.h"
#include "app/ui/dialogs/CSelectImageBackground.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>

namespace {

QLineEdit* makeNumberEdit(const QString& name, int value)
{
    auto* edit = new QLineEdit(QString::number(value));
    edit->setObjectName(name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(\s*[0-9]{0,9}\s*)"), edit));
    return edit;
}

QComboBox* makeFixedChoice(const QString& item)
{
    auto* choice = new QComboBox;
    choice->addItem(item);
    choice->setEnabled(false);
    return choice;
}

QString defaultOutputFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::currentPath();
}

} // namespace

CImageParamDlg::CImageParamDlg()
{
    QVBoxLayout& column = columnUnderBanner("Image options");
    column.addWidget(makeSizeGroup());
    column.addWidget(makeColorGroup());
    column.addLayout(makeOutputForm());
    column.addStretch();
    setBackground(Qt::white);
}

QWidget* CImageParamDlg::makeSizeGroup()
{
    const PixelSize stored = Settings::readImageSize();
    m_width = makeNumberEdit("width", stored.width);
    m_height = makeNumberEdit("height", stored.height);

    auto* numbers = new QFormLayout;
    numbers->addRow("Width", m_width);
    numbers->addRow("Height", m_height);
    auto* units = new QFormLayout;
    units->addRow("Units", makeFixedChoice("Pixel"));
    units->addRow("DPI", makeFixedChoice("300"));

    auto* group = new QGroupBox("Image Size");
    auto* grid = new QGridLayout(group);
    grid->addLayout(numbers, 0, 0);
    grid->addLayout(units, 0, 1);
    grid->addWidget(
        makePlainLabel("Image size will be automatically adjusted in according to the ratio of width to height."), 1, 0,
        1, 2);
    return group;
}

QWidget* CImageParamDlg::makeColorGroup()
{
    constexpr QSize kSwatchSize(48, 22);
    auto* group = new QGroupBox("Color");
    auto* row = new QHBoxLayout(group);
    m_colorModes = new QButtonGroup(group);
    for (const auto& [mode, text] : {std::pair(ColorMode::TrueColor, "True Color"),
                                     {ColorMode::Grayscale, "Grayscale"},
                                     {ColorMode::BlackAndWhite, "Black && White"}}) {
        auto* button = new QRadioButton(text);
        button->setChecked(mode == ColorMode::TrueColor);
        m_colorModes->addButton(button, static_cast<int>(mode));
        row->addWidget(button);
    }
    connect(m_colorModes, &QButtonGroup::idClicked, this, [this] {
        if (colorMode() == ColorMode::BlackAndWhite && m_background != Qt::black)
            setBackground(Qt::white);
    });

    m_swatch = new QFrame;
    m_swatch->setFrameShape(QFrame::Box);
    m_swatch->setFixedSize(kSwatchSize);
    m_swatch->setAutoFillBackground(true);
    row->addStretch();
    row->addWidget(makeButton("Background...", [this] { chooseBackground(); }));
    row->addWidget(m_swatch);
    return group;
}

QLayout* CImageParamDlg::makeOutputForm()
{
    m_format = new QComboBox;
    m_format->setObjectName("format");
    m_format->addItems({"Bitmap(*.bmp)", "JPEG(*.jpg)", "GIF(*.gif)", "TIFF(*.tif)", "PNG(*.png)", "TGA(*.tga)"});
    m_outputFolder = new QLineEdit(defaultOutputFolder());
    m_outputFolder->setObjectName("outputFolder");

    auto* form = new QFormLayout;
    form->addRow("Image Format", m_format);
    form->addRow("Output Path", withBrowseButton(*m_outputFolder, "Select Output Folder"));
    return form;
}

bool CImageParamDlg::validate()
{
    const auto refuse = [this](const QString& text, const QString& caption) {
        showWarning(this, text, caption);
        return false;
    };
    if (m_width->text().trimmed().isEmpty() || m_height->text().trimmed().isEmpty())
        return refuse("Image size is incorrect!", "Warning");
    if (imageSize().width < 1 || imageSize().height < 1)
        return refuse("Image size is incorrect!", "Waring");
    Settings::saveImageSize(imageSize());
    if (!QFileInfo::exists(m_outputFolder->text().trimmed()))
        return refuse("Output path is incorrect!", "Waring");
    return true;
}

void CImageParamDlg::collect(ConversionOptions& options) const
{
    options.size = imageSize();
    options.colorMode = colorMode();
    options.background = {std::uint8_t(m_background.red()), std::uint8_t(m_background.green()),
                          std::uint8_t(m_background.blue())};
    options.format = static_cast<ImageFormat>(m_format->currentIndex());
    options.outputFolder = toPath(m_outputFolder->text().trimmed());
    options.screenResolution = std::max(logicalDpiX(), logicalDpiY());
}

PixelSize CImageParamDlg::imageSize() const
{
    return {m_width->text().toInt(), m_height->text().toInt()};
}

ColorMode CImageParamDlg::colorMode() const
{
    return static_cast<ColorMode>(m_colorModes->checkedId());
}

void CImageParamDlg::chooseBackground()
{
    if (colorMode() != ColorMode::TrueColor)
        setBackground(CSelectImageBackground::askForWhite(this, m_background == Qt::white) ? Qt::white : Qt::black);
    else if (const QColor chosen = QColorDialog::getColor(m_background, this); chosen.isValid())
        setBackground(chosen.toRgb());
}

void CImageParamDlg::setBackground(const QColor& color)
{
    m_background = color;
    QPalette palette = m_swatch->palette();
    palette.setColor(QPalette::Window, color);
    m_swatch->setPalette(palette);
}
