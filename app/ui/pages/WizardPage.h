/// One step of the wizard.
#pragma once

#include "app/convert/ConversionOptions.h"

#include <QWidget>

class QVBoxLayout;

class WizardPage : public QWidget
{
public:
    /// Whether "Next" may leave the page. If not, the page has told the user why.
    virtual bool validate() { return true; }
    /// Puts the page's choices into the options.
    virtual void collect(ConversionOptions&) const {}

protected:
    /// Lays the page out as a banner with a column below it, and returns the column.
    QVBoxLayout& columnUnderBanner(const QString& title);
};
