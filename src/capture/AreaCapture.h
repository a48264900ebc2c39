#pragma once
#include <QWidget>
#include <functional>
#include <vector>

#include "capture/AreaSelection.h"
#include "capture/RgbImage.h"

class QCloseEvent;
class QPaintEvent;

// The overlay of an area grab: the frozen desktop over every display, on which
// the user drags a rectangle. The release cuts the picture down to it and asks
// the preview dialog whether to send it.
class TfmAreaCapture : public QWidget {
    Q_OBJECT
public:
    TfmAreaCapture();

    // Freezes the desktop and shows it over every display.
    void BeginSelection();
    // The whole desktop into `bitmap`; remembers where it lies and its scale.
    void CaptureScreen(RgbImage& bitmap);

    // Positions are in imgSelect's coordinates.
    void imgSelectMouseDown(QPointF position);
    void imgSelectMouseMove(Qt::MouseButtons buttons, QPointF position);
    void imgSelectMouseUp(QPointF position);

    // The frozen desktop as it is now, the band included while one is shown;
    // the cut-out after a release.
    const RgbImage& Picture() const { return FPicture; }
    const AreaSelection& Selection() const { return FSelection; }

    QWidget* imgSelect = nullptr;

    // The window that started the grab: shown again when a run ends without
    // sending, and handed the cut-out when the user sends it.
    std::function<void()> ShowMainWindow;
    std::function<void(const RgbImage& cutOut)> SendCutOut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A close by the window system ends the run as "No Thanks" would.
    void closeEvent(QCloseEvent* event) override;

private:
    QRect CoveredArea() const;
    PictureView View() const;
    QRect ViewRect(const PictureRect& area) const;
    void DrawBands(const std::vector<PictureRect>& bands);
    void PaintPicture(const QPaintEvent& event);
    void ShowCutOutInPreview();
    void EndWithoutSending();

    RgbImage FPicture;
    int FDesktopLeft = 0;
    int FDesktopTop = 0;
    double FPixelRatio = 1;
    AreaSelection FSelection;
};

// The one overlay, created at start-up after the main window.
extern TfmAreaCapture* fmAreaCapture;
