/*
 * Exercises the main window built by the fixture's Open(): its first-start defaults, where its
 * controls sit and what they say, tray and taskbar minimizing, the close rule, the settings boxes,
 * the link labels and the hover cursor. Where a stored setting matters, a test seeds the settings
 * file with WriteDataFile before Open(). After a close it reads the file back with ReadDataFile or
 * DataFileExists. Effects are observed through the fixture's recording members: ended for program
 * end, dialogs for message boxes and shell for opened addresses. CloseRule runs one test body over
 * four close cases.
 */
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include "app/CircularProgress.h"
#include "app/HistoryList.h"
#include "app/LinkLabel.h"
#include "app/SettingsCheckBox.h"
#include "globals/ServiceAddress.h"
#include "MainWindowFixture.h"

namespace {

// Collects the captions of visible tabs only, in tab order, so a hidden page drops out of the
// comparison instead of leaving a gap; a widget with no tabs gives an empty vector.
std::vector<std::string> TabCaptions(const QTabWidget& pages)
{
    std::vector<std::string> captions;
    for (int i = 0; i < pages.count(); ++i)
        if (pages.isTabVisible(i))
            captions.push_back(pages.tabText(i).toStdString());
    return captions;
}

TEST_F(MainWindowTest, FirstStartShowsDefaultsOnTheQuorbelTabAndWritesNoSettingsYet)
{
    // No settings file is seeded, so every box shows its built-in default; the later checks show
    // that opening alone neither writes the settings file nor shows the tray icon.
    TfmMain& main = Open();
    EXPECT_EQ(main.windowTitle().toStdString(), "Quorbel - easy picture sharing");
    EXPECT_EQ(main.size(), QSize(406, 354));
    EXPECT_EQ(TabCaptions(*main.pageMain), (std::vector<std::string>{"Quorbel", "Share", "Settings", "About"}));
    EXPECT_EQ(main.pageMain->currentWidget(), main.tabMain);
    EXPECT_FALSE(main.chkShowInBrowser->isChecked());
    EXPECT_TRUE(main.chkShowShare->isChecked());
    EXPECT_FALSE(main.chkMinToTray->isChecked());
    EXPECT_FALSE(main.chkStartWithWin->isChecked());
    EXPECT_FALSE(main.chkOpenMinimized->isChecked());
    EXPECT_TRUE(main.chkResize->isChecked());
    // chkResize is checked yet disabled, so the setting is shown but cannot be changed.
    EXPECT_FALSE(main.chkResize->isEnabled());
    EXPECT_EQ(main.lblVersion->text().toStdString(), "version 1.30");
    // The global DataFolder must equal the fixture's dataFolder, and Open() must already have
    // created it as a directory.
    EXPECT_EQ(DataFolder, dataFolder);
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder));
    EXPECT_FALSE(DataFileExists("quorbel.ini"));
    EXPECT_FALSE(main.Busy());
    EXPECT_FALSE(main.trayIcon1->isVisible());
    EXPECT_EQ(main.trayIcon1->toolTip().toStdString(), "Quorbel - easy picture sharing");
}

TEST_F(MainWindowTest, ControlsStandWhereTheDesignPutsThem)
{
    TfmMain& main = Open();
    struct Expected {
        QWidget* control;
        QRect bounds;
        const char* caption;
    };
    // Each row pairs a control with its geometry relative to its parent; a null caption means the
    // text is not compared in the loop, and btnGo's run-time caption is checked after it.
    const Expected table[] = {
        {main.pageMain, {13, 11, 381, 297}, nullptr},
        {main.btnClose, {305, 317, 88, 25}, "Close"},
        {main.btnGrabArea, {12, 127, 111, 37}, "Grab screen area"},
        {main.btnAddAPic, {129, 127, 111, 37}, "Add a picture"},
        {main.btnSendMyScreen, {246, 127, 113, 37}, "Grab full screen"},
        {main.lblUploading, {124, 103, 128, 16}, "uploading, please wait"},
        {main.progressLoader, {166, 74, 32, 28}, nullptr},
        {main.Label4, {73, 247, 226, 16}, "grab your picture then share with these"},
        {main.lstHistory, {20, 36, 183, 213}, nullptr},
        {main.btnShare, {213, 36, 144, 33}, "Share via social network"},
        {main.btnGo, {213, 75, 144, 33}, nullptr},
        {main.btnClearList, {213, 216, 144, 33}, "Clear List"},
        {main.chkShowShare, {21, 51, 328, 17}, "After upload show the share window (social networking)"},
        {main.chkMinToTray, {21, 80, 153, 17}, "On Close, minimize to tray"},
        {main.chkStartWithWin, {21, 109, 153, 17}, "Start with windows"},
        {main.lblContact, {48, 169, 116, 16}, nullptr},
        {main.lblAPILink, {48, 226, 148, 16}, nullptr},
    };
    for (const Expected& row : table) {
        // The object name goes into the failure message so a mismatch names the control.
        EXPECT_EQ(row.control->geometry(), row.bounds) << row.control->objectName().toStdString();
        if (row.caption) {
            // A row with a caption is read as a button or a label; qobject_cast gives null for the
            // type that does not match, and the text comes from whichever did.
            const auto* button = qobject_cast<QAbstractButton*>(row.control);
            const auto* label = qobject_cast<QLabel*>(row.control);
            EXPECT_EQ((button ? button->text() : label->text()).toStdString(), row.caption);
        }
    }
    EXPECT_EQ(main.btnGo->text().toStdString(), "View on " + ServiceAddress::HostName());
    EXPECT_EQ(main.btnAddAPic->toolTip().toStdString(), "Add a picture to quorbel");
    EXPECT_TRUE(main.btnClose->toolTip().isEmpty());
    EXPECT_EQ(main.btnGrabArea->font().pixelSize(), 13);
    EXPECT_EQ(main.btnClose->font().pixelSize(), 11);
    // isVisibleTo(tabMain) checks that the uploading label and spinner are hidden within their
    // tab, whether or not the window itself is shown.
    EXPECT_FALSE(main.lblUploading->isVisibleTo(main.tabMain));
    EXPECT_FALSE(main.progressLoader->isVisibleTo(main.tabMain));
}

TEST_F(MainWindowTest, StartWithOpenMinimizedShowsOnlyTheTrayIconUntilRestored)
{
    // The settings file is seeded before Open() so the window starts with OpenMinimized on and
    // goes straight to the tray.
    WriteDataFile("quorbel.ini", "[Program]\r\nExists=YES\r\nOpenMinimized=1\r\n");
    TfmMain& main = Open();
    EXPECT_TRUE(main.chkOpenMinimized->isChecked());
    EXPECT_TRUE(main.InTray());

    // Both the tray double-click and the Show item restore the window and hide the tray icon; the
    // window is sent back to the tray between the two checks.
    main.trayIcon1DblClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(main.trayIcon1->isVisible());

    main.MinimizeToTray();
    EXPECT_TRUE(main.InTray());
    main.Show1Click();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.trayIcon1->isVisible());
}

TEST_F(MainWindowTest, WithoutASystemTrayTheWindowGoesToTheTaskbar)
{
    // Open(false) covers the case with no system tray; MinimizeToTray then falls back to a normal
    // minimize, so the window stays visible and no tray icon appears.
    TfmMain& main = Open(false);
    main.show();
    main.MinimizeToTray();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(main.trayIcon1->isVisible());
}

// One close scenario: whether CloseToTray is seeded on, whether the request comes from Exit rather
// than the Close button, and whether the program is expected to end.
struct CloseCase {
    const char* label;
    bool closeToTray;
    bool viaExit;
    bool ends;
};

class CloseRule : public MainWindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRule, EveryCloseRequestSavesAndOnlyExitOrAClearFlagEnds)
{
    const CloseCase& c = GetParam();
    if (c.closeToTray)
        WriteDataFile("quorbel.ini", "[Program]\r\nExists=YES\r\nCloseToTray=1\r\n");
    TfmMain& main = Open();
    main.show();
    // Exactly one of the two close paths runs per case.
    c.viaExit ? main.Exit1Click() : main.btnCloseClick();
    EXPECT_EQ(ended, c.ends) << c.label;
    // A close that does not end the program must leave it in the tray, so InTray is the negation
    // of ends.
    EXPECT_EQ(main.InTray(), !c.ends) << c.label;
    // Every case, ending or not, must have saved the settings file with CloseToTray matching the
    // seeded value.
    EXPECT_NE(ReadDataFile("quorbel.ini").find("CloseToTray=" + std::string(c.closeToTray ? "1" : "0")),
              std::string::npos)
        << c.label;
}

// Only a close with CloseToTray keeps the program running; Exit always ends it, and without the
// setting a close ends it too.
INSTANTIATE_TEST_SUITE_P(MainWindow, CloseRule,
                         testing::Values(CloseCase{"close with CloseToTray", true, false, false},
                                         CloseCase{"exit with CloseToTray", true, true, true},
                                         CloseCase{"close without CloseToTray", false, false, true},
                                         CloseCase{"exit without CloseToTray", false, true, true}));

// Setting the box in code emits no mouse-up, so the flag stays false. The close then ends the
// program by that old value, yet copies the box into the flag and saves CloseToTray=1.
TEST_F(MainWindowTest, AKeyboardToggleReachesTheFlagOnlyAtTheNextCloseWhichStillDecidesWithTheOldValue)
{
    TfmMain& main = Open();
    main.show();
    main.chkMinToTray->setChecked(true); // as the space bar would: no mouse-up
    EXPECT_FALSE(CloseToTray);
    main.btnCloseClick();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(CloseToTray);
    EXPECT_NE(ReadDataFile("quorbel.ini").find("CloseToTray=1"), std::string::npos);
}

TEST_F(MainWindowTest, AMouseClickOnASettingsBoxCopiesAllBoxesIntoTheFlags)
{
    TfmMain& main = Open();
    main.chkShowInBrowser->setChecked(true);
    main.chkShowShare->setChecked(false);
    // A mouse-up on any settings box, here chkStartWithWin, copies every box into its flag: the
    // two boxes changed beforehand show in ShowAfterUpload and ShowShare. The copy writes no
    // settings file.
    emit main.chkStartWithWin->mouseUp();
    EXPECT_TRUE(ShowAfterUpload);
    EXPECT_FALSE(ShowShare);
    EXPECT_FALSE(DataFileExists("quorbel.ini"));
}

TEST_F(MainWindowTest, AFailedSaveIsShownAndTheProgramStaysOpen)
{
    // A directory at the settings file's path makes the save on close fail.
    std::filesystem::create_directories(dataFolder + "quorbel.ini"); // a folder cannot be replaced by the file
    TfmMain& main = Open();
    main.show();
    main.btnCloseClick();
    // The failed save shows one error box naming the full path, and the close is abandoned: the
    // program neither ends nor hides.
    EXPECT_FALSE(ended);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Quorbel - easy picture sharing");
    EXPECT_EQ(dialogs->shown[0].text, "Unable to write to " + dataFolder + "quorbel.ini.");
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(main.isVisible());
}

TEST_F(MainWindowTest, LinkLabelsOpenTheSiteTheApiPageAndTheContactAddress)
{
    TfmMain& main = Open();
    // The centre URL label and the web link both open the site base, the API link adds /api.php,
    // and the contact label's own text becomes a mailto address. Every shell call is owned by the
    // application window and uses the plain show command.
    emit main.lblURLCentre->clicked();
    emit main.lblWebLink->clicked();
    emit main.lblAPILink->clicked();
    emit main.lblContact->clicked();
    const std::string site = ServiceAddress::SiteBase();
    EXPECT_EQ(shell->Addresses(), (std::vector<std::string>{site, site, site + "/api.php",
                                                            "mailto:" + main.lblContact->text().toStdString()}));
    for (const RecordingShell::Call& call : shell->calls) {
        EXPECT_EQ(call.owner, ShellOwner::ApplicationWindow);
        EXPECT_EQ(call.show, ShowCommand::Show);
    }
}

TEST_F(MainWindowTest, TheTenClickableControlsShowTheHandPointer)
{
    TfmMain& main = Open();
    main.show();
    for (QWidget* control : std::initializer_list<QWidget*>{main.lblURLCentre, main.btnGrabArea, main.btnAddAPic,
                                                            main.btnSendMyScreen, main.btnShare, main.btnGo,
                                                            main.btnClearList, main.lblWebLink, main.lblContact,
                                                            main.lblAPILink}) {
        // An enter event must push a pointing-hand override cursor and the matching leave must pop
        // it, leaving no override; a leftover cursor would carry into the next control's check.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(control, &enter);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(control, &leave);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace
