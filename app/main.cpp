#include "app/ui/CPlotvaneDlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Plotvane");
    QApplication::setDesktopFileName("plotvane");

    CPlotvaneDlg wizard;
    wizard.show();
    return QApplication::exec();
}
