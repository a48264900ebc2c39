/*
 * Builds the preview dialog: the picture label fills the space above a raised 52-pixel bottom bar,
 * whose 241-pixel inner panel holds the send and decline buttons, wired to accept and reject.
 * SetOuterSize turns an outer size, frame and caption included, into a fixed client size.
 * CentreButtons reads the outer width, so it gives the right place only after the last size
 * change. ShowModal centres the dialog on a screen and runs it modally.
 */
#include "capture/Preview.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "capture/PreviewLayout.h"

TfmPreview* fmPreview = nullptr;

namespace {

QPushButton* PlaceButton(QWidget* parent, int left, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 5, 95, 29);
    // Neither button answers Enter: only a click sends or drops the picture.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TfmPreview::TfmPreview(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quorbel Preview"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    imgPreview = new QLabel(this);
    imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The dialog's size follows the cut-out by its own rule, not the label's wishes.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    pnlBottom = new QFrame(this);
    pnlBottom->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlBottom->setFixedHeight(52);

    pnlButtons = new QWidget(pnlBottom);
    pnlButtons->setGeometry(0, 6, 241, 43);
    btnSendIt = PlaceButton(pnlButtons, 23, QStringLiteral("Send to Quorbel"));
    btnNoThanks = PlaceButton(pnlButtons, 124, QStringLiteral("No Thanks"));
    QWidget::setTabOrder(btnSendIt, btnNoThanks);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(imgPreview, 1);
    layout->addWidget(pnlBottom);

    connect(btnSendIt, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNoThanks, &QPushButton::clicked, this, &QDialog::reject);
    resize(650, 362);
    // Made at once, so that the frame is known before the first showing
    // wherever the window system tells it that early.
    create();
}

void TfmPreview::SetOuterSize(int width, int height)
{
    // Frame geometry minus client size is the frame's thickness on each axis; for example, an
    // outer 310 × 174 with a 10 × 40 frame fixes the client area at 300 × 134.
    const QSize frame = frameGeometry().size() - size();
    setFixedSize(width - frame.width(), height - frame.height());
}

void TfmPreview::CentreButtons()
{
    // For an outer width of 650 and the 241-wide panel, the left is 325 − 120 = 205; the panel
    // keeps its vertical place.
    pnlButtons->move(CentredPanelLeft(frameGeometry().width(), pnlButtons->width()), pnlButtons->y());
}

int TfmPreview::ShowModal()
{
    // No screen lies under the cursor when it is off every screen, so the primary screen is tried
    // next; with neither, the dialog stays where it is.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->geometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    return exec();
}
