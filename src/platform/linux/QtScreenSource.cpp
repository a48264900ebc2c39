#include "platform/QtScreenSource.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "platform/UserError.h"

namespace {

constexpr const char* ScreenUnreadable = "The screen cannot be read";

// A display's place in the desktop: its upper-left corner as the window system
// gives it, its size in its own pixels.
QRect PixelGeometry(const QScreen& screen)
{
    const QRect geometry = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    return {geometry.topLeft(), QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio))};
}

void CopyInto(RgbImage& desktop, const QImage& display, QPoint at)
{
    const QImage rgb = display.convertToFormat(QImage::Format_RGB888);
    const int width = std::min(rgb.width(), desktop.width - at.x());
    const int height = std::min(rgb.height(), desktop.height - at.y());
    if (width <= 0)
        return;
    for (int y = 0; y < height; ++y)
        std::memcpy(desktop.Row(at.y() + y) + static_cast<std::size_t>(at.x()) * 3, rgb.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
}

} // namespace

DesktopPicture QtScreenSource::GrabDesktop()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw UserError(ScreenUnreadable);
    QRect desktop;
    for (const QScreen* screen : screens)
        desktop |= PixelGeometry(*screen);

    DesktopPicture picture;
    picture.left = desktop.left();
    picture.top = desktop.top();
    picture.image.width = desktop.width();
    picture.image.height = desktop.height();
    // Parts of the desktop's bounding rectangle that no display shows stay black.
    picture.image.pixels.assign(static_cast<std::size_t>(desktop.width()) * desktop.height() * 3, 0);
    for (QScreen* screen : screens) {
        const QPixmap grab = screen->grabWindow(0);
        if (grab.isNull())
            throw UserError(ScreenUnreadable);
        CopyInto(picture.image, grab.toImage(), PixelGeometry(*screen).topLeft() - desktop.topLeft());
    }
    // A window placed at the desktop's corner takes the scale of the display there.
    const QScreen* corner = QGuiApplication::screenAt(desktop.topLeft());
    picture.pixelRatio = (corner ? corner : QGuiApplication::primaryScreen())->devicePixelRatio();
    return picture;
}

// The display server carries out one client's requests in order: once the
// answer to a read of one pixel has come back, every request sent before it,
// such as unmapping a window, has been carried out.
void QtScreenSource::WaitForDisplay()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0, 0, 0, 1, 1);
}
