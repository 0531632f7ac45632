#include "app/ui/dialogs/CAboutDlg.h"

#include "app/ui/Artwork.h"
#include "app/ui/Controls.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner)
{
    constexpr int kIconSide = 48;
    constexpr int kTitleSize = 16;
    setWindowTitle("About Draftlume");

    auto* icon = new QLabel;
    icon->setPixmap(applicationIcon().pixmap(kIconSide));
    QDialogButtonBox* buttons = makeOkCancel(*this);
    buttons->setStandardButtons(QDialogButtonBox::Ok);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(makeTitle(kTitleSize), 0, 1);
    grid->addWidget(new QLabel("Version 3.1.0.192"), 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
}
