#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "capture/AreaCapture.h"
#include "capture/BmpFile.h"
#include "capture/Preview.h"
#include "globals/ServiceAddress.h"
#include "app/MainWindowFixture.h"

// A main window with the overlay and the preview dialog beside it, as the
// program makes them, with uploads going to a closed port: what matters is the
// files written and that the upload was asked for (the window turns busy).
class GrabFixture : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        previousSite_ = ServiceAddress::SiteBase();
        ServiceAddress::OverrideSiteBase("http://127.0.0.1:1");
        overlay_ = std::make_unique<TfmAreaCapture>();
        fmAreaCapture = overlay_.get();
        preview_ = std::make_unique<TfmPreview>();
        fmPreview = preview_.get();
        fmMain = &Open();
        fmMain->show();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        fmMain = nullptr;
        preview_.reset();
        fmPreview = nullptr;
        overlay_.reset();
        fmAreaCapture = nullptr;
        ServiceAddress::OverrideSiteBase(previousSite_);
    }

    static void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QWidget* target = fmAreaCapture->imgSelect;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Presses `button` at `from`, moves through `path` holding it, and
    // releases it at `to`; the release runs the preview dialog to its end.
    static void Drag(QPointF from, const std::vector<QPointF>& path, QPointF to,
                     Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, from, button, button);
        for (QPointF at : path)
            Mouse(QEvent::MouseMove, at, Qt::NoButton, button);
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    struct PreviewSeen {
        bool shown = false;
        QSize outerSize;
        int panelLeft = -1;
        bool mainWindowVisible = false;
    };

    // When the preview dialog comes up, notes what it shows and closes it by `answer`.
    void AnswerPreview(std::function<void(TfmPreview&)> answer)
    {
        QTimer::singleShot(0, [this, answer] {
            auto* dialog = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            previewSeen.shown = true;
            previewSeen.outerSize = dialog->frameGeometry().size();
            previewSeen.panelLeft = dialog->pnlButtons->x();
            previewSeen.mainWindowVisible = fmMain->isVisible();
            answer(*dialog);
        });
    }

    static void SendIt(TfmPreview& dialog) { dialog.btnSendIt->click(); }
    static void NoThanks(TfmPreview& dialog) { dialog.btnNoThanks->click(); }
    static void CloseBox(TfmPreview& dialog) { dialog.close(); }

    RgbImage ReadBitmap(const std::string& name) const { return ReadBmpFile(dataFolder + name); }

    static RgbImage Crop(const RgbImage& picture, int left, int top, int width, int height)
    {
        RgbImage crop{width, height, {}};
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = picture.Row(top + y) + static_cast<std::size_t>(left) * 3;
            crop.pixels.insert(crop.pixels.end(), row, row + static_cast<std::size_t>(width) * 3);
        }
        return crop;
    }

    // Equal size and pixels; otherwise names the first pixel that differs.
    static testing::AssertionResult SamePicture(const RgbImage& actual, const RgbImage& expected)
    {
        if (actual.width != expected.width || actual.height != expected.height)
            return testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                               << expected.width << " x " << expected.height;
        for (std::size_t i = 0; i < actual.pixels.size(); ++i)
            if (actual.pixels[i] != expected.pixels[i]) {
                const std::size_t pixel = i / 3;
                return testing::AssertionFailure()
                       << "pixel " << pixel % actual.width << "," << pixel / actual.width << " differs";
            }
        return testing::AssertionSuccess();
    }

    PreviewSeen previewSeen;

private:
    std::string previousSite_;
    std::unique_ptr<TfmAreaCapture> overlay_;
    std::unique_ptr<TfmPreview> preview_;
};
