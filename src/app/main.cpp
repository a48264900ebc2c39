#include <QApplication>
#include <QFont>

#include "app/Main.h"
#include "capture/AreaCapture.h"
#include "capture/Preview.h"
#include "globals/Globals.h"
#include "platform/DesktopShell.h"
#include "platform/QtDialogs.h"
#include "platform/QtScreenSource.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.0.0"));
    // The windows are laid out for Tahoma; where it is missing, Liberation Sans
    // (Arial's widths, close to Tahoma's) keeps every caption inside its control.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    // The window may sit in the tray with nothing shown: only a real close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    ServiceSlot<Shell>::Install(std::make_unique<DesktopShell>());
    ServiceSlot<Dialogs>::Install(std::make_unique<QtDialogs>());
    ServiceSlot<ScreenSource>::Install(std::make_unique<QtScreenSource>());

    TfmMain mainWindow;
    fmMain = &mainWindow;
    TfmAreaCapture areaCapture;
    fmAreaCapture = &areaCapture;
    TfmPreview preview;
    fmPreview = &preview;
    QObject::connect(&mainWindow, &TfmMain::Ended, &application, &QApplication::quit);

    if (!(mainWindow.windowState() & Qt::WindowMinimized))
        mainWindow.show();
    return QApplication::exec();
}
