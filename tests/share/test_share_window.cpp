/*
 * Drives the share window TfmSocial through real mouse, key and focus events and checks what
 * reaches the shell and the message box. Each test gets a fresh window with image id aB3x9 and a
 * fixed site base. ShellRecorder supplies a RecordingShell whose calls hold every opened address
 * with its owner and show command, and dialogs exposes a shown list that tests expect to stay
 * empty. Member pointers to buttons and icons let one parameterized test cover every network, and
 * the placeholder must leave the box at the first click, focus, share or e-mail.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <stdexcept>

#include "globals/ServiceAddress.h"
#include "share/Social.h"
#include "support/RecordingShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

namespace {

const std::string Site = "http://pics.example";
const std::string Link = Site + "/maB3x9";
const std::string EncodedLink = "http%3A%2F%2Fpics.example%2FmaB3x9";
const std::string RedirectBase = Site + "/api/share.php?i=aB3x9";
const std::string MailBase = "mailto:?subject=Shared%20on%20Quorbel&body=";
const QString Placeholder = QStringLiteral("<type your message here>");

using Button = QPushButton* const TfmSocial::*;
using Icon = QLabel* const TfmSocial::*;

class ShareWindow : public testing::Test {
protected:
    // SetImageId runs in the constructor body, after the override, so the link label is built from
    // the test address. The destructor restores the earlier base.
    ShareWindow() : previousSite_(ServiceAddress::SiteBase())
    {
        ServiceAddress::OverrideSiteBase(Site);
        window.SetImageId("aB3x9");
    }
    ~ShareWindow() override { ServiceAddress::OverrideSiteBase(previousSite_); }

    void ShowActive()
    {
        window.show();
        window.activateWindow();
        // Focus changes need an active window, so tests that check focus or tab order call this
        // first and fail early if activation never arrives.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Types like the keyboard: a line break is the Return key.
    void Type(const QString& text)
    {
        // Every other character is sent as a key event that carries its text but no key code.
        // Typed characters, non-ASCII ones included, therefore go through the editor's normal
        // input path.
        for (const QChar character : text) {
            if (character == u'\n')
                QTest::keyClick(window.memoDesc, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, window.memoDesc, Qt::Key_unknown, QString(character),
                                    Qt::NoModifier);
        }
    }

    // With no position given, the click lands at the viewport's centre, where the plain-text
    // editor takes mouse input.
    void ClickIntoMessage() { QTest::mouseClick(window.memoDesc->viewport(), Qt::LeftButton); }

    QString Message() const { return window.memoDesc->toPlainText(); }

    const RecordingShell::Call& LastCall()
    {
        // Throws rather than asserting, so a missing call stops the test without reading from an
        // empty vector.
        if (shell->calls.empty())
            throw std::runtime_error("the shell was not called");
        return shell->calls.back();
    }

    // The recorder and the dialog script are declared before window, so they exist while it is
    // built and are destroyed after it.
    ShellRecorder shell;
    DialogScript dialogs;
    TfmSocial window{nullptr};

private:
    std::string previousSite_;
};

// ---- sharing ---------------------------------------------------------------

struct NetworkCase {
    const char* name;
    Button button;
    Icon icon;
    std::string tail; // after the image id, with the placeholder left untouched
};

class ShareNetwork : public ShareWindow, public testing::WithParamInterface<NetworkCase> {};

TEST_P(ShareNetwork, ButtonAndIconOpenTheRedirectOnTheApplicationWindow)
{
    const NetworkCase& c = GetParam();
    // The button and its icon are clicked in turn. Each must open the same redirect on the
    // application window and empty the box, because the untouched placeholder counts as no
    // message.
    for (QWidget* control : {static_cast<QWidget*>(window.*c.button), static_cast<QWidget*>(window.*c.icon)}) {
        QTest::mouseClick(control, Qt::LeftButton);
        const RecordingShell::Call& call = LastCall();
        EXPECT_EQ(call.address, RedirectBase + c.tail) << c.name;
        EXPECT_EQ(call.owner, ShellOwner::ApplicationWindow);
        EXPECT_EQ(call.show, ShowCommand::Show);
        EXPECT_EQ(Message(), QString()) << "the placeholder leaves the box";
    }
    // Exactly two calls are expected, one per control, with no extra opening and no dialog shown.
    EXPECT_EQ(shell->calls.size(), 2u);
    EXPECT_TRUE(dialogs->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Networks, ShareNetwork,
    testing::Values(NetworkCase{"Facebook", &TfmSocial::btnFacebook, &TfmSocial::imgFB, "&s=FBOOK&t="},
                    NetworkCase{"Twitter", &TfmSocial::btnTwitter, &TfmSocial::imgTwtr, "&s=TWITTER&t="},
                    NetworkCase{"StumbleUpon", &TfmSocial::btnStumble, &TfmSocial::imgSU, "&s=STUMBLE&t="},
                    NetworkCase{"Digg", &TfmSocial::btnDigg, &TfmSocial::imgDigg, "&s=DIGG&t="},
                    NetworkCase{"Reddit", &TfmSocial::btnReddit, &TfmSocial::imgReddit, "&s=REDDIT"}),
    [](const testing::TestParamInfo<NetworkCase>& info) { return std::string(info.param.name); });

struct TypedCase {
    const char* label;
    QString typed;
    std::string value; // the encoded message after "&t="
};

class TypedMessage : public ShareWindow, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedMessage, ReachesTheServiceAsOneIntactValueExceptOnReddit)
{
    // Clicking first removes the placeholder, so the typed text is what gets encoded. A typed line
    // break arrives in the value as CR LF.
    ClickIntoMessage();
    Type(GetParam().typed);

    QTest::mouseClick(window.btnFacebook, Qt::LeftButton);
    EXPECT_EQ(LastCall().address, RedirectBase + "&s=FBOOK&t=" + GetParam().value) << GetParam().label;
    // The Reddit redirect carries no t field at all, whatever was typed.
    QTest::mouseClick(window.btnReddit, Qt::LeftButton);
    EXPECT_EQ(LastCall().address, RedirectBase + "&s=REDDIT");
    EXPECT_EQ(Message(), GetParam().typed) << "sharing leaves the message in the box";
}

// Values are the UTF-8 bytes percent-encoded in upper-case hex. Blank becomes %20, and +, %, = and
// ? are escaped, so no typed text can split the query.
INSTANTIATE_TEST_SUITE_P(
    Messages, TypedMessage,
    testing::Values(TypedCase{"blanks", QStringLiteral("Look at this"), "Look%20at%20this"},
                    TypedCase{"delimiters and two lines", QStringLiteral("Tom & Jerry #1\nsecond line"),
                              "Tom%20%26%20Jerry%20%231%0D%0Asecond%20line"},
                    TypedCase{"non-ASCII", QString::fromUtf8("Grüße, Привет"),
                              "Gr%C3%BC%C3%9Fe%2C%20%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
                    TypedCase{"percent and plus", QStringLiteral("50% + 1=2?"), "50%25%20%2B%201%3D2%3F"}));

// ---- e-mail ----------------------------------------------------------------

TEST_F(ShareWindow, EmailWithThePlaceholderSendsTheLinkAndALineBreak)
{
    // With only the placeholder in the box, e-mail replaces it with the link and a line break,
    // which the mailto body carries as %0D%0A. The mail is opened with the share window as owner
    // and a normal show.
    QTest::mouseClick(window.btnEmail, Qt::LeftButton);

    EXPECT_EQ(Message(), QString::fromStdString(Link + "\n"));
    const RecordingShell::Call& call = LastCall();
    EXPECT_EQ(call.address, MailBase + EncodedLink + "%0D%0A");
    EXPECT_EQ(call.owner, ShellOwner::ShareWindow);
    EXPECT_EQ(call.show, ShowCommand::ShowNormal);
}

TEST_F(ShareWindow, EveryEmailPutsTheLinkOnTopOnceMore)
{
    ClickIntoMessage();
    Type(QStringLiteral("have a look"));

    QTest::mouseClick(window.btnEmail, Qt::LeftButton);
    EXPECT_EQ(LastCall().address, MailBase + EncodedLink + "%0D%0Ahave%20a%20look");
    // The icon repeats the e-mail action on the box as it now stands, so the link is prepended a
    // second time rather than detected.
    QTest::mouseClick(window.imgEmail, Qt::LeftButton);
    EXPECT_EQ(LastCall().address, MailBase + EncodedLink + "%0D%0A" + EncodedLink + "%0D%0Ahave%20a%20look");

    // The box keeps LF line breaks, while the encoded body uses CR LF.
    EXPECT_EQ(Message(), QString::fromStdString(Link + "\n" + Link + "\nhave a look"));
    ASSERT_EQ(shell->calls.size(), 2u);
    EXPECT_EQ(shell->calls[1].owner, ShellOwner::ShareWindow);
}

// ---- the message box ---------------------------------------------------------

TEST_F(ShareWindow, ClickingIntoTheBoxAgainKeepsTypedText)
{
    EXPECT_EQ(Message(), Placeholder);
    ClickIntoMessage();
    // The first click clears the placeholder. Later clicks find real text and leave it alone.
    EXPECT_EQ(Message(), QString());
    Type(QStringLiteral("my text"));
    ClickIntoMessage();
    ClickIntoMessage();
    EXPECT_EQ(Message(), QStringLiteral("my text"));
}

TEST_F(ShareWindow, FocusEmptiesThePlaceholder)
{
    ShowActive();
    // Showing the window does not clear the placeholder, because the initial focus sits on another
    // control.
    EXPECT_EQ(Message(), Placeholder) << "the focus starts elsewhere";
    window.memoDesc->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Message(), QString());
}

enum class Trigger { Click, Focus, Share, Email };

class PlaceholderInTypedText : public ShareWindow, public testing::WithParamInterface<Trigger> {};

TEST_P(PlaceholderInTypedText, EmptiesTheWholeBoxAtTheNextAction)
{
    ShowActive();
    ClickIntoMessage();
    // A placeholder embedded in typed text still counts. The next click, focus, share or e-mail
    // empties the whole box, not just the placeholder, so the share sends an empty t value and the
    // e-mail only the link.
    Type(QStringLiteral("keep this\nsee <type your message here> too"));
    // Focus is moved away first so that the Focus case produces a real focus-in on the box.
    window.btnClose->setFocus();

    switch (GetParam()) {
    case Trigger::Click:
        ClickIntoMessage();
        EXPECT_EQ(Message(), QString());
        break;
    case Trigger::Focus:
        window.memoDesc->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Message(), QString());
        break;
    case Trigger::Share:
        QTest::mouseClick(window.btnTwitter, Qt::LeftButton);
        EXPECT_EQ(LastCall().address, RedirectBase + "&s=TWITTER&t=");
        break;
    case Trigger::Email:
        QTest::mouseClick(window.btnEmail, Qt::LeftButton);
        EXPECT_EQ(LastCall().address, MailBase + EncodedLink + "%0D%0A");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Triggers, PlaceholderInTypedText,
                         testing::Values(Trigger::Click, Trigger::Focus, Trigger::Share, Trigger::Email));

// ---- link, focus, layout -----------------------------------------------------

TEST_F(ShareWindow, TheLinkLabelShowsAndOpensThePictureLink)
{
    EXPECT_EQ(window.lblURL->text(), QString::fromStdString(Link));
    QTest::mouseClick(window.lblURL, Qt::LeftButton);
    const RecordingShell::Call& call = LastCall();
    EXPECT_EQ(call.address, Link);
    EXPECT_EQ(call.owner, ShellOwner::ApplicationWindow);
    EXPECT_EQ(call.show, ShowCommand::Show);

    // An id containing markup must stay plain text in the label rather than be rendered as rich
    // text.
    window.SetImageId("<b>x</b>");
    EXPECT_EQ(window.lblURL->textFormat(), Qt::PlainText) << "an id from the service is shown as text";
}

TEST_F(ShareWindow, FocusStartsOnCloseAndTabFollowsTheBottomPanel)
{
    ShowActive();
    // Tab then visits the message box and the six share buttons in order, then comes back to
    // Close. The icons and the link label are not in the chain.
    ASSERT_EQ(QApplication::focusWidget(), window.btnClose);

    const QWidget* const expected[] = {window.memoDesc,   window.btnFacebook, window.btnTwitter,
                                       window.btnStumble, window.btnDigg,     window.btnReddit,
                                       window.btnEmail,   window.btnClose};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className() << " "
                                                     << QApplication::focusWidget()->metaObject()->className();
    }
}

TEST_F(ShareWindow, LayoutMatchesTheDesign)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorbel Submit to Social Network"));
    EXPECT_EQ(window.size(), QSize(413, 591));
    // Equal minimum and maximum sizes make the window fixed. The title bar offers the close box
    // but no minimize or maximize button.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);

    struct Placement {
        QWidget* control;
        QWidget* parent;
        QRect bounds;
    };
    // Bounds are relative to the named parent, so each control is checked for both its parent and
    // its geometry.
    const Placement placements[] = {
        {window.AdvPanel1, &window, {8, 16, 394, 233}},      {window.pnlBottom, &window, {0, 242, 413, 349}},
        {window.imgPreview, window.AdvPanel1, {56, 13, 285, 188}}, {window.lblURL, window.AdvPanel1, {56, 212, 285, 16}},
        {window.memoDesc, window.pnlBottom, {8, 27, 394, 68}},  {window.imgFB, window.pnlBottom, {6, 107, 60, 60}},
        {window.btnDigg, window.pnlBottom, {276, 174, 126, 59}}, {window.imgEmail, window.pnlBottom, {212, 239, 59, 60}},
        {window.btnClose, window.pnlBottom, {152, 312, 95, 29}},
    };
    for (const Placement& p : placements) {
        EXPECT_EQ(p.control->parentWidget(), p.parent) << p.control->metaObject()->className();
        EXPECT_EQ(p.control->geometry(), p.bounds) << p.control->metaObject()->className();
    }

    struct Lettering {
        QWidget* control;
        int pixelSize;
        bool underline;
    };
    const Lettering fonts[] = {
        {&window, 11, false},        {window.btnClose, 11, false}, {window.lblMessage, 13, false},
        {window.memoDesc, 13, false}, {window.btnEmail, 13, false}, {window.lblURL, 13, true},
    };
    for (const Lettering& f : fonts) {
        EXPECT_EQ(f.control->font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(f.control->font().pixelSize(), f.pixelSize) << f.control->metaObject()->className();
        EXPECT_EQ(f.control->font().underline(), f.underline);
    }

    EXPECT_EQ(window.lblURL->palette().color(QPalette::WindowText), QColor(0, 128, 255));
    EXPECT_TRUE(window.lblURL->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(window.lblMessage->text(), QStringLiteral("Message (optional)"));
    EXPECT_EQ(window.lblMessage->pos(), QPoint(10, 9));
    // The label must be at least as wide as its size hint, otherwise its text would be clipped.
    EXPECT_GE(window.lblMessage->width(), window.lblMessage->sizeHint().width()) << "the whole text shows";
    EXPECT_EQ(window.btnStumble->text(), QStringLiteral("Share on Stumble"));
    EXPECT_EQ(window.btnEmail->text(), QStringLiteral("Share by Email"));
}

// ---- preview -------------------------------------------------------------------

TEST_F(ShareWindow, PreviewShowsAJpegAndStaysEmptyOtherwiseWithoutAMessage)
{
    // Five paths test the preview: a real JPEG, a missing file, PNG data under a .jpg name, a file
    // of junk bytes and a folder. Only the first may produce a picture.
    const QString folder = QString::fromStdString(TheTempHome().NewFolder("preview"));
    const QString jpeg = folder + "/quorbelclient.jpg";
    const QString png = folder + "/png-named.jpg";
    const QString junk = folder + "/junk.jpg";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(jpeg, "JPG"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QFile garbage(junk);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\xFF\xD8\xFF not really a picture");
    garbage.close();

    const std::pair<QString, bool> cases[] = {
        {jpeg, true}, {folder + "/missing.jpg", false}, {png, false}, {junk, false}, {folder, false},
    };
    for (const auto& [path, shown] : cases) {
        // A fresh window per case keeps a picture loaded in an earlier case from making a later
        // failure look like success.
        TfmSocial fresh(nullptr);
        fresh.LoadPreview(path.toStdString());
        EXPECT_EQ(!fresh.imgPreview->pixmap().isNull(), shown) << path.toStdString();
        if (shown) {
            EXPECT_EQ(fresh.imgPreview->pixmap().size(), QSize(40, 30));
        }
    }
    // With scaled contents, the 40 x 30 picture is stretched to the size of the preview area when
    // drawn.
    EXPECT_TRUE(window.imgPreview->hasScaledContents()) << "stretched over the whole area";
    EXPECT_TRUE(dialogs->shown.empty());
}

// ---- pointer -------------------------------------------------------------------

TEST_F(ShareWindow, TheThirteenClickableControlsShowTheHand)
{
    QWidget* const handControls[] = {window.imgFB,      window.imgTwtr,     window.imgSU,      window.imgDigg,
                                     window.imgReddit,  window.imgEmail,    window.btnFacebook, window.btnTwitter,
                                     window.btnStumble, window.btnDigg,     window.btnReddit,   window.btnEmail,
                                     window.lblURL};
    for (QWidget* control : handControls) {
        // Entering a clickable control must push a pointing-hand override cursor, and leaving must
        // pop it so that no override remains.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(control, &enter);
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << control->metaObject()->className();
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(control, &leave);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // The message box and Close must not set an override cursor on entry.
    for (QWidget* plain : {static_cast<QWidget*>(window.memoDesc), static_cast<QWidget*>(window.btnClose)}) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(plain, &enter);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// ---- opening and closing -------------------------------------------------------

struct EndCase {
    const char* name;
    void (*end)(TfmSocial&);
    int result;
};

class WindowEnd : public ShareWindow, public testing::WithParamInterface<EndCase> {};

TEST_P(WindowEnd, StaysOpenThroughEveryShareUntilClosed)
{
    std::vector<bool> openAfterShare;
    // The clicks are queued with a zero-delay timer so they run inside exec's event loop. Without
    // the timer, exec would block until the dialog ends.
    QTimer::singleShot(0, &window, [&] {
        for (QPushButton* button : {window.btnFacebook, window.btnTwitter, window.btnStumble, window.btnDigg,
                                    window.btnReddit, window.btnEmail}) {
            QTest::mouseClick(button, Qt::LeftButton);
            openAfterShare.push_back(window.isVisible());
        }
        // Escape is pressed as well, and the window must still be visible afterwards, so Escape
        // does not close it.
        QTest::keyClick(&window, Qt::Key_Escape);
        openAfterShare.push_back(window.isVisible());
        GetParam().end(window);
    });

    // The Close button ends exec with Accepted and the close box with Rejected. Either way, six
    // share calls are recorded and the window ends up hidden.
    EXPECT_EQ(window.exec(), GetParam().result);
    EXPECT_EQ(openAfterShare, std::vector<bool>(7, true));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shell->calls.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowEnd,
    testing::Values(EndCase{"CloseButton", [](TfmSocial& w) { QTest::mouseClick(w.btnClose, Qt::LeftButton); },
                            QDialog::Accepted},
                    EndCase{"CloseBox", [](TfmSocial& w) { w.close(); }, QDialog::Rejected}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
