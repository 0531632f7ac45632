/// The wizard's first page, which says what the program does.
#pragma once

#include "app/ui/pages/WizardPage.h"

class CWelcomDlg : public WizardPage
{
public:
    CWelcomDlg();
};
