// Covers every display with the test pattern, in the displays' own pixels, and
// repaints it whenever the window system asks, until it is terminated.
// Run without scaling (QT_ENABLE_HIGHDPI_SCALING=0), so that one window unit is one pixel.
#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>

#include "ScreenPattern.h"

namespace {

class PatternWindow : public QWidget {
public:
    explicit PatternWindow(const QRect& desktop) : pattern_(PatternPicture(desktop.width(), desktop.height()))
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(desktop);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QImage image(pattern_.pixels.data(), pattern_.width, pattern_.height, pattern_.width * 3,
                           QImage::Format_RGB888);
        QPainter(this).drawImage(event->rect(), image, event->rect());
    }

private:
    RgbImage pattern_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    PatternWindow window(desktop);
    window.show();
    return application.exec();
}
