#include "platform/DesktopShell.h"

#include <QDesktopServices>
#include <QUrl>

// The desktop raises the program that opens the link on its own; the owner and
// the show command only matter to the Windows shell.
void DesktopShell::Open(const std::string& address, ShellOwner, ShowCommand)
{
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
