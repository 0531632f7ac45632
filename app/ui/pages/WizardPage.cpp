#include "app/ui/pages/WizardPage.h"

#include "app/ui/Artwork.h"

#include <QVBoxLayout>

QVBoxLayout& WizardPage::columnUnderBanner(const QString& title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->addWidget(new Banner(Qt::Horizontal, title));
    return *column;
}
