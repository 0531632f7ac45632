#include "app/ui/pages/CWelcomDlg.h"

#include "app/ui/Artwork.h"
#include "app/ui/Controls.h"
#include "app/ui/dialogs/CAboutDlg.h"

#include <QBoxLayout>
#include <QLabel>

CWelcomDlg::CWelcomDlg()
{
    constexpr int kTitleSize = 25;
    constexpr int kGap = 24;

    auto* about = new QLabel("<a href='#'>About...</a>");
    about->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(about, &QLabel::linkActivated, this, [this] { CAboutDlg(this).exec(); });

    auto* text = new QVBoxLayout;
    text->setContentsMargins(kGap, kGap, 0, 0);
    text->setSpacing(kGap);
    text->addWidget(makeTitle(kTitleSize), 0, Qt::AlignHCenter);
    text->addWidget(makePlainLabel("Features:\n\n"
                                   "◎ Convert DWG, DXF and DWF file to image file.\n\n"
                                   "◎ Support BMP, JPEG, GIF, TIFF, PNG and TGA image format.\n\n"
                                   "◎ Without need of a CAD program."));
    text->addWidget(about, 0, Qt::AlignLeft);
    text->addStretch();
    text->addWidget(new QLabel("Click \"Next\" button to continue..."));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->addWidget(new Banner(Qt::Vertical));
    row->addLayout(text, 1);
}
