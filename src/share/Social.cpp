/*
 * Builds the share dialog from widgets at fixed positions on a 413 x 591 client area. The preview
 * and the link sit in a bordered panel; the message box, the share buttons and their icons sit in
 * the bottom panel. The buttons are wired through their clicked signals. The icons, the link label
 * and the message box are watched by the dialog's event filter instead, which maps a left-button
 * release to the same handlers through ClickableControls. Every handler runs inside RunGuarded,
 * and each share first empties the box when it still holds the placeholder before handing an
 * address to the shell. Message text is converted between the box's LF lines and CR LF, and
 * between QString and the local 8-bit encoding.
 */
#include "share/Social.h"

#include <iterator>

#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "app/HandPointer.h"
#include "globals/ErrorDisplay.h"
#include "platform/Shell.h"
#include "share/ShareIcons.h"
#include "share/ShareLinks.h"

namespace {

constexpr int ClientWidth = 413;
constexpr int ClientHeight = 591;

// "Tahoma" 8 pt is the window's font, 10 pt that of the message and the share
// buttons: 11 and 13 pixels high at 96 dpi.
QFont Tahoma(int pixelSize, bool underline = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setUnderline(underline);
    return font;
}

QFrame* MakeBottomPanel(QWidget* window)
{
    auto* panel = new QFrame(window);
    // The panel is placed against the bottom of the client area: y = 591 - 349 = 242.
    panel->setGeometry(0, ClientHeight - 349, ClientWidth, 349);
    return panel;
}

// Stands in for the framed panel: no bevel, a one-pixel grey border.
QFrame* MakeFramedPanel(QWidget* window, const QRect& bounds)
{
    auto* panel = new QFrame(window);
    panel->setGeometry(bounds);
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Plain);
    panel->setLineWidth(1);
    QPalette border = panel->palette();
    border.setColor(QPalette::WindowText, QColor(128, 128, 128));
    panel->setPalette(border);
    return panel;
}

QPushButton* MakeButton(QWidget* panel, const QRect& bounds, const char* text, const QFont& font)
{
    auto* button = new QPushButton(QString::fromLatin1(text), panel);
    button->setGeometry(bounds);
    button->setFont(font);
    return button;
}

QLabel* MakeLabel(QWidget* panel, const QRect& bounds, const char* text, const QFont& font)
{
    auto* label = new QLabel(QString::fromLatin1(text), panel);
    label->setGeometry(bounds);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A plain label takes the size of its text; only the link label has a fixed size.
QLabel* MakeAutoSizeLabel(QWidget* panel, const QPoint& position, const char* text, const QFont& font)
{
    // The label starts with an empty size, and adjustSize then fits it to its text.
    QLabel* label = MakeLabel(panel, QRect(position, QSize()), text, font);
    label->adjustSize();
    return label;
}

QPlainTextEdit* MakeMessageBox(QWidget* panel, const QRect& bounds)
{
    // The box starts out holding the placeholder, which ClearPlaceholder removes on focus, on
    // click or before a share.
    auto* memo = new QPlainTextEdit(QString::fromLatin1(MessagePlaceholder), panel);
    memo->setGeometry(bounds);
    memo->setFont(Tahoma(13));
    // Tab moves on to the next control, as in the other boxes.
    memo->setTabChangesFocus(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

QLabel* MakePreview(QWidget* panel, const QRect& bounds)
{
    auto* preview = new QLabel(panel);
    preview->setGeometry(bounds);
    // Scaled contents stretch the picture to the full 285 x 188 without keeping its aspect ratio.
    preview->setScaledContents(true);
    return preview;
}

QLabel* MakeLinkLabel(QWidget* panel, const QRect& bounds)
{
    QLabel* link = MakeLabel(panel, bounds, "", Tahoma(13, true));
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 128, 255));
    link->setPalette(blue);
    return link;
}

// An icon takes the size of its picture.
QLabel* MakeIcon(QWidget* panel, const QPoint& position, ShareTarget target)
{
    auto* icon = new QLabel(panel);
    // The label takes the pixmap's size: 60 x 60, or 59 x 60 for the e-mail icon.
    const QPixmap picture = ShareIcon(target);
    icon->setPixmap(picture);
    icon->setGeometry(QRect(position, picture.size()));
    return icon;
}

bool IsLeftClick(const QObject* watched, const QEvent* event)
{
    // Only a release counts, and only inside the widget, so a press that is dragged off the
    // control does nothing, as with a button.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const auto* widget = static_cast<const QWidget*>(watched);
    // position() is in the watched widget's own coordinates, which makes its rect() the right area
    // to test.
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

} // namespace

// Members are initialised in their declaration order in the header, so pnlBottom and AdvPanel1
// exist before the children that take them as parent. Reordering those declarations would hand a
// child a null parent.
TfmSocial::TfmSocial(QWidget* owner)
    : QDialog(owner),
      pnlBottom(MakeBottomPanel(this)),
      btnClose(MakeButton(pnlBottom, {152, 312, 95, 29}, "Close", Tahoma(11))),
      memoDesc(MakeMessageBox(pnlBottom, {8, 27, 394, 68})),
      btnFacebook(MakeButton(pnlBottom, {72, 108, 126, 59}, "Share on Facebook", Tahoma(13))),
      AdvPanel1(MakeFramedPanel(this, {8, 16, 394, 233})),
      imgPreview(MakePreview(AdvPanel1, {56, 13, 285, 188})),
      lblMessage(MakeAutoSizeLabel(pnlBottom, {10, 9}, "Message (optional)", Tahoma(13))),
      imgFB(MakeIcon(pnlBottom, {6, 107}, ShareTarget::Facebook)),
      imgTwtr(MakeIcon(pnlBottom, {212, 108}, ShareTarget::Twitter)),
      btnTwitter(MakeButton(pnlBottom, {276, 108, 126, 59}, "Share on Twitter", Tahoma(13))),
      imgSU(MakeIcon(pnlBottom, {8, 173}, ShareTarget::StumbleUpon)),
      btnStumble(MakeButton(pnlBottom, {72, 174, 126, 59}, "Share on Stumble", Tahoma(13))),
      btnDigg(MakeButton(pnlBottom, {276, 174, 126, 59}, "Share on Digg", Tahoma(13))),
      imgDigg(MakeIcon(pnlBottom, {212, 173}, ShareTarget::Digg)),
      imgReddit(MakeIcon(pnlBottom, {8, 239}, ShareTarget::Reddit)),
      btnReddit(MakeButton(pnlBottom, {72, 240, 126, 59}, "Share on Reddit", Tahoma(13))),
      imgEmail(MakeIcon(pnlBottom, {212, 239}, ShareTarget::Email)),
      btnEmail(MakeButton(pnlBottom, {276, 240, 126, 59}, "Share by Email", Tahoma(13))),
      lblURL(MakeLinkLabel(AdvPanel1, {56, 212, 285, 16}))
{
    setWindowTitle(QStringLiteral("Quorbel Submit to Social Network"));
    // The flags keep a title bar with the system menu and the close box but no maximise button.
    // Together with setFixedSize they stop resizing.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(Tahoma(11));
    setFixedSize(ClientWidth, ClientHeight);

    // Gives each clickable picture, share button and the link label the hand pointer.
    for (QWidget* control : std::initializer_list<QWidget*>{imgFB, imgTwtr, imgSU, imgDigg, imgReddit, imgEmail,
                                                             btnFacebook, btnTwitter, btnStumble, btnDigg, btnReddit,
                                                             btnEmail, lblURL})
        HandPointer::Attach(control);

    // The window's size has to be fixed before CentreOnScreen, which centres by size().
    ConnectHandlers();
    SetTabOrder();
    btnClose->setFocus();
    CentreOnScreen();
}

void TfmSocial::ConnectHandlers()
{
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnFacebook, &QPushButton::clicked, this, &TfmSocial::btnFacebookClick);
    connect(btnTwitter, &QPushButton::clicked, this, &TfmSocial::btnTwitterClick);
    connect(btnStumble, &QPushButton::clicked, this, &TfmSocial::btnStumbleClick);
    connect(btnDigg, &QPushButton::clicked, this, &TfmSocial::btnDiggClick);
    connect(btnReddit, &QPushButton::clicked, this, &TfmSocial::btnRedditClick);
    connect(btnEmail, &QPushButton::clicked, this, &TfmSocial::btnEmailClick);
    // The filter is installed on the same list that eventFilter dispatches from, so the two stay
    // in step when an entry is added.
    for (const ClickableControl& clickable : ClickableControls())
        clickable.control->installEventFilter(this);
    memoDesc->installEventFilter(this);
    // Mouse clicks on a QPlainTextEdit arrive at its viewport, while focus arrives at the widget
    // itself, so both are watched.
    memoDesc->viewport()->installEventFilter(this);
}

void TfmSocial::SetTabOrder()
{
    // Each pair links one widget to the next. The icons and the link label stay out of the tab
    // order.
    QWidget* const order[] = {btnClose, memoDesc, btnFacebook, btnTwitter, btnStumble, btnDigg, btnReddit, btnEmail};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The frame's size is not known before the window is shown, so the client
// area is centred; showing a dialog that has been placed keeps it there.
void TfmSocial::CentreOnScreen()
{
    // Uses the owner's screen, or the primary screen when there is no owner. With no screen at
    // all, the window stays where it is.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect bounds(QPoint(0, 0), size());
    bounds.moveCenter(screen->geometry().center());
    move(bounds.topLeft());
}

// Built fresh on every call from the member pointers: the six icons and the link label.
std::array<TfmSocial::ClickableControl, 7> TfmSocial::ClickableControls() const
{
    return {{
        {imgFB, &TfmSocial::btnFacebookClick},
        {imgTwtr, &TfmSocial::btnTwitterClick},
        {imgSU, &TfmSocial::btnStumbleClick},
        {imgDigg, &TfmSocial::btnDiggClick},
        {imgReddit, &TfmSocial::btnRedditClick},
        {imgEmail, &TfmSocial::btnEmailClick},
        {lblURL, &TfmSocial::lblURLClick},
    }};
}

bool TfmSocial::eventFilter(QObject* watched, QEvent* event)
{
    // Focus arriving by Tab or by click clears the placeholder.
    if (watched == memoDesc && event->type() == QEvent::FocusIn) {
        memoDescEnter();
    } else if (IsLeftClick(watched, event)) {
        // A click also clears it when the box already has focus and no FocusIn arrives.
        if (watched == memoDesc->viewport())
            memoDescClick();
        for (const ClickableControl& clickable : ClickableControls()) {
            if (watched == clickable.control)
                (this->*clickable.handler)();
        }
    }
    // Nothing here consumes the event; the result of the base class's filter is returned.
    return QDialog::eventFilter(watched, event);
}

// The window ends by its Close button, its close box or its system menu only.
void TfmSocial::keyPressEvent(QKeyEvent* event)
{
    // Escape and the other Cancel keys are dropped, so they do not reject the dialog.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void TfmSocial::LoadPreview(const std::string& jpegPath)
{
    // The format is fixed to JPEG, so any other file reads as a null image.
    QImageReader reader(QString::fromLocal8Bit(jpegPath), "jpeg");
    const QImage picture = reader.read();
    // A null image sets an empty pixmap, which also clears an earlier preview.
    imgPreview->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void TfmSocial::SetImageId(const std::string& imageId)
{
    FImageId = imageId;
    // lblURLClick later opens whatever text this label holds.
    lblURL->setText(QString::fromLocal8Bit(PictureLink(FImageId)));
}

void TfmSocial::ShareTo(const std::string& shareCode)
{
    ClearPlaceholder();
    // The message goes in as CR LF text, and ShareRedirect percent-encodes it. Reddit's entry
    // leaves it out.
    TheShell().Open(ShareRedirect(FImageId, shareCode, MessageText()), ShellOwner::ApplicationWindow,
                    ShowCommand::Show);
}

void TfmSocial::ClearPlaceholder()
{
    // The whole box is emptied when the placeholder appears anywhere, even with the user's own
    // words around it.
    if (ContainsPlaceholder(MessageText()))
        memoDesc->clear();
}

std::string TfmSocial::MessageText() const
{
    // Box text (LF lines) goes to the local 8-bit encoding and then to CR LF.
    return LinesWithCrLf(memoDesc->toPlainText().toLocal8Bit().toStdString());
}

void TfmSocial::SetMessageText(const std::string& crLfText)
{
    memoDesc->setPlainText(QString::fromLocal8Bit(LinesWithLf(crLfText)));
}

void TfmSocial::btnFacebookClick() { RunGuarded([this] { ShareTo("FBOOK"); }); }
void TfmSocial::btnTwitterClick() { RunGuarded([this] { ShareTo("TWITTER"); }); }
void TfmSocial::btnStumbleClick() { RunGuarded([this] { ShareTo("STUMBLE"); }); }
void TfmSocial::btnDiggClick() { RunGuarded([this] { ShareTo("DIGG"); }); }
void TfmSocial::btnRedditClick() { RunGuarded([this] { ShareTo("REDDIT"); }); }

void TfmSocial::btnEmailClick()
{
    RunGuarded([this] {
        ClearPlaceholder();
        // The link is written back into the box as a new first line, so a second click adds a
        // second link line. For example, "hi" becomes "link\r\nhi", which is stored in the box as
        // "link\nhi" and read back with CR LF for the body.
        SetMessageText(WithLinkOnTop(PictureLink(FImageId), MessageText()));
        // The owner is the share window here, while the network shares use the application window.
        TheShell().Open(ShareMailAddress(MessageText()), ShellOwner::ShareWindow, ShowCommand::ShowNormal);
    });
}

void TfmSocial::lblURLClick()
{
    RunGuarded([this] {
        // Before SetImageId the label is empty, so an empty address is opened.
        TheShell().Open(lblURL->text().toLocal8Bit().toStdString(), ShellOwner::ApplicationWindow, ShowCommand::Show);
    });
}

void TfmSocial::memoDescClick() { RunGuarded([this] { ClearPlaceholder(); }); }
void TfmSocial::memoDescEnter() { RunGuarded([this] { ClearPlaceholder(); }); }
