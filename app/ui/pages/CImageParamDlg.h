/// The page of options for the image files.
#pragma once

#include "app/ui/pages/WizardPage.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLineEdit;

class CImageParamDlg : public WizardPage
{
public:
    CImageParamDlg();

    /// Also stores the size, once that is valid.
    bool validate() override;
    void collect(ConversionOptions& options) const override;

private:
    QWidget* makeSizeGroup();
    QWidget* makeColorGroup();
    QLayout* makeOutputForm();

    PixelSize imageSize() const;
    ColorMode colorMode() const;
    void chooseBackground();
    void setBackground(const QColor& color);

    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QButtonGroup* m_colorModes = nullptr;
    QFrame* m_swatch = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_outputFolder = nullptr;
    QColor m_background;
};
