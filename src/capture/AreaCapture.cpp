/*
 * Shows a frozen picture of the desktop in a frameless, always-on-top window that covers every
 * display, and lets the user drag out a rectangle on it. Mouse and paint events of imgSelect reach
 * eventFilter, which hands them to the handlers; these turn view positions into picture pixels,
 * feed them to FSelection and let DrawBands invert the bands it returns. On release the picture is
 * cut down to the selection and offered in the preview dialog. ShowMainWindow and SendCutOut
 * decide what follows, so the caller sets them before BeginSelection.
 */
#include "capture/AreaCapture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "capture/Preview.h"
#include "capture/PreviewLayout.h"
#include "capture/QtPicture.h"
#include "globals/ErrorDisplay.h"
#include "platform/ScreenSource.h"

TfmAreaCapture* fmAreaCapture = nullptr;

namespace {

// Sets the cross only when it is not already the top override cursor, so the stream of move events
// does not pile up entries on Qt's override-cursor stack.
void ShowCrossPointer()
{
    const QCursor* pointer = QApplication::overrideCursor();
    if (!pointer)
        QApplication::setOverrideCursor(Qt::CrossCursor);
    else if (pointer->shape() != Qt::CrossCursor)
        QApplication::changeOverrideCursor(Qt::CrossCursor);
}

void ShowDefaultPointer()
{
    // Pops every override cursor, however many were pushed, so the pointer falls back to the
    // widget's own.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QPen BandPen()
{
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(1);
    pen.setStyle(Qt::DashDotDotLine);
    return pen;
}

} // namespace

// Qt paints every widget through a back buffer, so the overlay is double
// buffered without asking.
TfmAreaCapture::TfmAreaCapture()
{
    setWindowTitle(QStringLiteral("fmAreaCapture"));
    // No frame, above other windows; placed by its own geometry so that it
    // covers the desktop with or without a window manager.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    imgSelect = new QWidget(this);
    // Qt does not clear imgSelect before painting it, so PaintPicture must fill every part of the
    // dirty area that the picture does not cover.
    imgSelect->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button held reach the handler too: they turn the pointer into the cross.
    imgSelect->setMouseTracking(true);
    // The overlay watches imgSelect's events itself instead of using a widget subclass.
    imgSelect->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    // With no margins imgSelect fills the overlay, so once the window takes CoveredArea the
    // picture's centring offsets in View are below one unit.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imgSelect);
}

void TfmAreaCapture::CaptureScreen(RgbImage& bitmap)
{
    DesktopPicture desktop = TheScreenSource().GrabDesktop();
    bitmap = std::move(desktop.image);
    FDesktopLeft = desktop.left;
    FDesktopTop = desktop.top;
    // CoveredArea and View depend on these: the desktop's origin places the window, and the ratio
    // turns picture pixels into view units.
    FPixelRatio = desktop.pixelRatio;
}

// The picture is frozen before the overlay shows, so that it can never hold the overlay itself.
void TfmAreaCapture::BeginSelection()
{
    CaptureScreen(FPicture);
    // Any band drawn earlier lay in the old picture, so without this the next press would hand out
    // an old band and invert a fresh one into the new picture.
    FSelection.PictureReplaced();
    // The geometry is set before show so the window appears at once over the whole desktop.
    setGeometry(CoveredArea());
    show();
    // Raised and activated so that the overlay, not the window below it, gets the mouse.
    raise();
    activateWindow();
    imgSelect->update();
}

QRect TfmAreaCapture::CoveredArea() const
{
    // The size in view units is rounded up: a 3841-pixel-wide picture at ratio 1.5 is 2560.67
    // units, giving 2561, so the last partial column is still covered.
    return {FDesktopLeft, FDesktopTop, static_cast<int>(std::ceil(FPicture.width / FPixelRatio)),
            static_cast<int>(std::ceil(FPicture.height / FPixelRatio))};
}

// The picture at its natural size, centred in imgSelect.
PictureView TfmAreaCapture::View() const
{
    const double shownWidth = FPicture.width / FPixelRatio;
    const double shownHeight = FPicture.height / FPixelRatio;
    return {(imgSelect->width() - shownWidth) / 2, (imgSelect->height() - shownHeight) / 2, FPixelRatio, FPicture.width,
            FPicture.height};
}

QRect TfmAreaCapture::ViewRect(const PictureRect& area) const
{
    const PictureView view = View();
    // Example: at ratio 2, a band from picture x 200, 100 wide, becomes view x 100, 50 wide;
    // toAlignedRect rounds fractional edges outward and the adjustment adds one more unit on each
    // side.
    return QRectF(view.left + area.left / view.pixelRatio, view.top + area.top / view.pixelRatio,
                  area.Width() / view.pixelRatio, area.Height() / view.pixelRatio)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void TfmAreaCapture::PaintPicture(const QPaintEvent& event)
{
    QPainter painter(imgSelect);
    const PictureView view = View();
    const QRectF shown(view.left, view.top, view.width / view.pixelRatio, view.height / view.pixelRatio);
    // The background colour is painted only when the dirty area reaches outside the picture.
    if (!shown.contains(QRectF(event.rect())))
        painter.fillRect(event.rect(), palette().button());
    const QRectF target = shown.intersected(QRectF(event.rect()));
    if (target.isEmpty())
        return;
    // The source rectangle is in picture pixels: at ratio 2 with view.left 0, a target from x 100,
    // 50 wide, reads pixels from x 200, 100 wide.
    const QRectF source((target.left() - view.left) * view.pixelRatio, (target.top() - view.top) * view.pixelRatio,
                        target.width() * view.pixelRatio, target.height() * view.pixelRatio);
    // std::as_const picks the read-only ImageView, since painting only reads the picture.
    painter.drawImage(target, ImageView(std::as_const(FPicture)), source);
}

// Each pixel under the pen becomes the inverse of pen colour xor pixel, so
// drawing the same band a second time gives every pixel back.
void TfmAreaCapture::DrawBands(const std::vector<PictureRect>& bands)
{
    if (bands.empty())
        return;
    // The canvas is drawn over FPicture, so while a band is shown it is part of the frozen
    // picture, as Picture() says.
    QImage canvas = ImageView(FPicture);
    QPainter painter(&canvas);
    painter.setPen(BandPen());
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    for (const PictureRect& band : bands) {
        // With a one-pixel pen, drawRect covers one pixel more than its width, so a band from left
        // 10 to right 20 outlines columns 10 to 19 exactly.
        painter.drawRect(band.left, band.top, band.Width() - 1, band.Height() - 1);
        // Only the band's area of imgSelect is repainted, not the whole desktop.
        imgSelect->update(ViewRect(band));
    }
}

void TfmAreaCapture::imgSelectMouseDown(QPointF position)
{
    // A press hands out any band still shown, so it is taken away before the new drag starts.
    DrawBands(FSelection.Press(ToPicturePoint(position.x(), position.y(), View())));
}

void TfmAreaCapture::imgSelectMouseMove(Qt::MouseButtons buttons, QPointF position)
{
    ShowCrossPointer();
    // Moves without the left button only set the pointer; AreaSelection ignores them.
    DrawBands(FSelection.Move(ToPicturePoint(position.x(), position.y(), View()), buttons & Qt::LeftButton));
}

void TfmAreaCapture::imgSelectMouseUp(QPointF position)
{
    ShowDefaultPointer();
    const AreaSelection::Released released = FSelection.Release(ToPicturePoint(position.x(), position.y(), View()));
    // The band is taken away before the cut, otherwise its outline would be part of the cut-out.
    DrawBands(released.bands);
    if (released.selection.Empty()) {
        // A click or a straight drag marks no area: the grab is called off.
        EndWithoutSending();
        return;
    }
    CutToSelection(FPicture, released.selection);
    // The overlay is hidden first, so the preview dialog stands over the real desktop.
    hide();
    ShowCutOutInPreview();
}

void TfmAreaCapture::ShowCutOutInPreview()
{
    const OuterSize outer = PreviewOuterSize(FPicture.width, FPicture.height);
    fmPreview->SetOuterSize(outer.width, outer.height);
    fmPreview->imgPreview->setPixmap(ToPixmap(FPicture));
    fmPreview->CentreButtons();
    // Only an accepted preview sends the cut-out; any other result brings the main window back.
    if (fmPreview->ShowModal() == QDialog::Accepted)
        SendCutOut(FPicture);
    else
        ShowMainWindow();
}

void TfmAreaCapture::EndWithoutSending()
{
    hide();
    // The callback may be unset, so it is checked before the call.
    if (ShowMainWindow)
        ShowMainWindow();
}

void TfmAreaCapture::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A close of a hidden overlay ends nothing, so a grab already ended by a release is not ended
    // twice.
    if (!isVisible())
        return;
    ShowDefaultPointer();
    RunGuarded([this] { EndWithoutSending(); });
}

bool TfmAreaCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != imgSelect)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // Returning true keeps Qt's own handling of these events away from imgSelect.
    case QEvent::Paint: PaintPicture(static_cast<const QPaintEvent&>(*event)); return true;
    case QEvent::MouseButtonPress: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        RunGuarded([&] { imgSelectMouseDown(mouse.position()); });
        return true;
    }
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        RunGuarded([&] { imgSelectMouseMove(mouse.buttons(), mouse.position()); });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        RunGuarded([&] { imgSelectMouseUp(mouse.position()); });
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}
