/*
 * Builds the main window by placing each widget at fixed pixel coordinates across the tabs, and
 * routes every signal through RunGuarded. The constructor order matters: BuildWindow creates the
 * controls, ConnectHandlers needs them to exist, and InitMainWindow then loads settings, starts
 * the upload worker and fills the history. Settings live in plain members that
 * ShowSettingsInCheckBoxes copies into the boxes and CheckClick copies back. Closing goes through
 * closeEvent and FormClose, which either hide the window into the tray or let it close, saving
 * settings in both cases.
 */
#include "app/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "app/Artwork.h"
#include "app/CircularProgress.h"
#include "app/HandPointer.h"
#include "app/HistoryList.h"
#include "app/LinkLabel.h"
#include "app/SettingsCheckBox.h"
#include "globals/ErrorDisplay.h"
#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/QtUiDispatcher.h"
#include "platform/Shell.h"

#ifndef QUORBEL_CONTACT_EMAIL
#error "QUORBEL_CONTACT_EMAIL is set by the build"
#endif

TfmMain* fmMain = nullptr;

namespace {

constexpr const char* VersionCaption = "version 1.30";

// Reads the std::string bytes in the local 8-bit encoding, the same way HistoryList::data does.
QString Text(const std::string& text) { return QString::fromLocal8Bit(text); }

QFont Tahoma(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

// The parent is appended as the last constructor argument, so each Control must accept (args...,
// parent), for example QPushButton(text, parent) or LinkLabel(text, parent).
template <class Control, class... Args>
Control* Place(QWidget* parent, int left, int top, int width, int height, Args&&... args)
{
    auto* control = new Control(std::forward<Args>(args)..., parent);
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* PlacePicture(QWidget* parent, int left, int top, int width, int height, const QPixmap& picture)
{
    // QLabel does not scale its pixmap by default, so the picture is shown at its own size within
    // the box.
    auto* image = Place<QLabel>(parent, left, top, width, height);
    image->setPixmap(picture);
    return image;
}

} // namespace

TfmMain::TfmMain(std::function<bool()> trayAvailable)
    : FTrayAvailable(trayAvailable ? std::move(trayAvailable) : &QSystemTrayIcon::isSystemTrayAvailable),
      FUiDispatcher(std::make_unique<QtUiDispatcher>())
{
    // InitMainWindow runs under RunGuarded, so a failure while loading is shown instead of
    // escaping the constructor.
    BuildWindow();
    ConnectHandlers();
    RunGuarded([this] { InitMainWindow(); });
}

// The worker goes first: it borrows the HTTP client and the dispatcher.
TfmMain::~TfmMain() { UploadWorker.reset(); }

void TfmMain::BuildWindow()
{
    setWindowTitle(QString::fromLatin1(AppTitle));
    // There is no maximize hint, and together with the fixed size the window cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(406, 354);
    setFont(Tahoma(11));

    pageMain = Place<QTabWidget>(this, 13, 11, 381, 297);
    btnClose = Place<QPushButton>(this, 305, 317, 88, 25, QStringLiteral("Close"));

    BuildMainTab();
    BuildHistoryTab();
    BuildSettingsTab();
    BuildAboutTab();
    BuildDebugTab();
    BuildTray();

    // This one-second timer is wired to tmrSecTimer in ConnectHandlers.
    tmrSec = new QTimer(this);
    tmrSec->setInterval(1000);

    // The hand pointer goes only on these clickable controls; the disabled resize box and the
    // plain labels keep the normal cursor.
    for (QWidget* control : std::initializer_list<QWidget*>{lblURLCentre, btnGrabArea, btnAddAPic, btnSendMyScreen,
                                                            btnShare, btnGo, btnClearList, lblWebLink, lblContact,
                                                            lblAPILink})
        HandPointer::Attach(control);

    // Centred on the screen the first time it is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfmMain::BuildMainTab()
{
    tabMain = new QWidget;
    tabMain->setFont(Tahoma(13));
    pageMain->addTab(tabMain, QStringLiteral("Quorbel"));

    imgLogo = PlacePicture(tabMain, 34, 0, 294, 92, Artwork::Logo());
    // The label sits at y 69, in the logo's empty band below the wordmark box, which ends at y 62.
    lblTagline = Place<QLabel>(tabMain, 212, 69, 115, 16, QStringLiteral("easy picture sharing"));
    // It starts hidden, and its animation timer runs only while it is shown.
    progressLoader = Place<CircularProgress>(tabMain, 166, 74, 32, 28);
    progressLoader->hide();
    lblUploading = Place<QLabel>(tabMain, 124, 103, 128, 16, QStringLiteral("uploading, please wait"));
    lblUploading->hide();
    lblURLCentre = Place<LinkLabel>(tabMain, 135, 96, 101, 16, Text(ServiceAddress::HostName()));
    btnGrabArea = Place<QPushButton>(tabMain, 12, 127, 111, 37, QStringLiteral("Grab screen area"));
    btnGrabArea->setToolTip(QStringLiteral("Capture an area of your screen and send to quorbel"));
    btnAddAPic = Place<QPushButton>(tabMain, 129, 127, 111, 37, QStringLiteral("Add a picture"));
    btnAddAPic->setToolTip(QStringLiteral("Add a picture to quorbel"));
    btnSendMyScreen = Place<QPushButton>(tabMain, 246, 127, 113, 37, QStringLiteral("Grab full screen"));
    btnSendMyScreen->setToolTip(QStringLiteral("Capture your current screen and send to quorbel"));
    Image2 = PlacePicture(tabMain, 12, 184, 345, 56, Artwork::ShareStrip());
    Label4 = Place<QLabel>(tabMain, 73, 247, 226, 16, QStringLiteral("grab your picture then share with these"));
}

void TfmMain::BuildHistoryTab()
{
    tabHistory = new QWidget;
    pageMain->addTab(tabHistory, QStringLiteral("Share"));

    lblInfoHistory = Place<QLabel>(tabHistory, 20, 12, 183, 13, QStringLiteral("Pictures you have uploaded to Quorbel"));
    // The model is owned by the window rather than the view, and uniform item sizes let the view
    // skip measuring each row.
    historyEntries = new HistoryList(this);
    lstHistory = Place<QListView>(tabHistory, 20, 36, 183, 213);
    lstHistory->setModel(historyEntries);
    lstHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lstHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstHistory->setUniformItemSizes(true);
    btnShare = Place<QPushButton>(tabHistory, 213, 36, 144, 33, QStringLiteral("Share via social network"));
    btnGo = Place<QPushButton>(tabHistory, 213, 75, 144, 33, Text("View on " + ServiceAddress::HostName()));
    btnClearList = Place<QPushButton>(tabHistory, 213, 216, 144, 33, QStringLiteral("Clear List"));

    // The keyboard order is list, Go, Clear, Share, which differs from creation order.
    QWidget::setTabOrder(lstHistory, btnGo);
    QWidget::setTabOrder(btnGo, btnClearList);
    QWidget::setTabOrder(btnClearList, btnShare);
}

void TfmMain::BuildSettingsTab()
{
    tabSettings = new QWidget;
    pageMain->addTab(tabSettings, QStringLiteral("Settings"));

    chkShowInBrowser = Place<SettingsCheckBox>(tabSettings, 21, 24, 213, 17, QStringLiteral("After upload show in browser"));
    chkShowShare = Place<SettingsCheckBox>(tabSettings, 21, 51, 328, 17,
                                           QStringLiteral("After upload show the share window (social networking)"));
    chkMinToTray = Place<SettingsCheckBox>(tabSettings, 21, 80, 153, 17, QStringLiteral("On Close, minimize to tray"));
    chkStartWithWin = Place<SettingsCheckBox>(tabSettings, 21, 109, 153, 17, QStringLiteral("Start with windows"));
    chkOpenMinimized = Place<SettingsCheckBox>(tabSettings, 21, 137, 153, 17, QStringLiteral("Open minimized"));
    // A 1-pixel-high widget serves as a divider line; autoFillBackground is needed for the
    // palette's Window colour to be painted.
    Shape1 = Place<QWidget>(tabSettings, 22, 169, 319, 1);
    Shape1->setAutoFillBackground(true);
    QPalette line = Shape1->palette();
    line.setColor(QPalette::Window, QColor(215, 215, 215));
    Shape1->setPalette(line);
    // Informs only: pictures are always fitted before upload.
    chkResize = Place<SettingsCheckBox>(tabSettings, 22, 187, 212, 17, QStringLiteral("Resize images before upload"));
    chkResize->setChecked(true);
    chkResize->setEnabled(false);
}

void TfmMain::BuildAboutTab()
{
    tabAbout = new QWidget;
    tabAbout->setFont(Tahoma(13));
    pageMain->addTab(tabAbout, QStringLiteral("About"));

    Image1 = PlacePicture(tabAbout, 34, 1, 294, 92, Artwork::Logo());
    Label1 = Place<QLabel>(tabAbout, 212, 72, 115, 16, QStringLiteral("easy picture sharing"));
    lblWebLink = Place<LinkLabel>(tabAbout, 48, 100, 101, 16, Text(ServiceAddress::HostName()));
    lblVersion = Place<QLabel>(tabAbout, 48, 135, 56, 16);
    lblDate = Place<QLabel>(tabAbout, 123, 135, 105, 16, QStringLiteral("(September 2010)"));
    Label2 = Place<QLabel>(tabAbout, 48, 152, 166, 16, QStringLiteral("Made by the Quorbel team"));
    lblContact = Place<LinkLabel>(tabAbout, 48, 169, 116, 16, QStringLiteral(QUORBEL_CONTACT_EMAIL));
    Label3 = Place<QLabel>(tabAbout, 48, 210, 162, 16, QStringLiteral("Control Quorbel. Get the APIs"));
    lblAPILink = Place<LinkLabel>(tabAbout, 48, 226, 148, 16, Text(ServiceAddress::HostName() + "/api.php"));
}

void TfmMain::BuildDebugTab()
{
    tabDebug = new QWidget;
    // The debug tab has no title and is hidden again in InitMainWindow.
    pageMain->addTab(tabDebug, QString());
    memoDebug = Place<QPlainTextEdit>(tabDebug, 64, 10, 269, 143);
    memoDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    imgCapture = Place<QLabel>(tabDebug, 24, 84, 257, 121);
}

void TfmMain::BuildTray()
{
    PopupMenu1 = new QMenu(this);
    Show1 = PopupMenu1->addAction(QStringLiteral("Show"));
    Grabscreenarea1 = PopupMenu1->addAction(QStringLiteral("Grab screen area"));
    Addapicture1 = PopupMenu1->addAction(QStringLiteral("Add a picture"));
    Sendmydesktop1 = PopupMenu1->addAction(QStringLiteral("Send my desktop"));
    PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));

    // The tray icon is created hidden; only MinimizeToTray shows it.
    trayIcon1 = new QSystemTrayIcon(Artwork::TrayIcon(), this);
    trayIcon1->setToolTip(QString::fromLatin1(AppTitle));
    trayIcon1->setContextMenu(PopupMenu1);
}

// Every handler runs through RunGuarded: a failure is shown, never thrown on.
void TfmMain::ConnectHandlers()
{
    // Turns a member handler into a slot that calls it inside RunGuarded, capturing the window and
    // the member pointer.
    const auto guarded = [this](void (TfmMain::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(btnClose, &QPushButton::clicked, this, guarded(&TfmMain::btnCloseClick));
    connect(Show1, &QAction::triggered, this, guarded(&TfmMain::Show1Click));
    connect(Exit1, &QAction::triggered, this, guarded(&TfmMain::Exit1Click));
    connect(Addapicture1, &QAction::triggered, this, guarded(&TfmMain::btnAddAPicClick));
    connect(btnAddAPic, &QPushButton::clicked, this, guarded(&TfmMain::btnAddAPicClick));
    connect(Grabscreenarea1, &QAction::triggered, this, guarded(&TfmMain::btnGrabAreaClick));
    connect(btnGrabArea, &QPushButton::clicked, this, guarded(&TfmMain::btnGrabAreaClick));
    connect(Sendmydesktop1, &QAction::triggered, this, guarded(&TfmMain::btnSendMyScreenClick));
    connect(btnSendMyScreen, &QPushButton::clicked, this, guarded(&TfmMain::btnSendMyScreenClick));
    // Only double-clicks are forwarded; the right-click menu comes from setContextMenu.
    connect(trayIcon1, &QSystemTrayIcon::activated, this, [this, guarded](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            guarded(&TfmMain::trayIcon1DblClick)();
    });
    connect(lblURLCentre, &LinkLabel::clicked, this, guarded(&TfmMain::lblWebLinkClick));
    connect(lblWebLink, &LinkLabel::clicked, this, guarded(&TfmMain::lblWebLinkClick));
    connect(lblAPILink, &LinkLabel::clicked, this, guarded(&TfmMain::lblAPILinkClick));
    connect(lblContact, &LinkLabel::clicked, this, guarded(&TfmMain::lblContactClick));
    // All five boxes share one handler, which rereads every box through CheckClick.
    for (SettingsCheckBox* box : {chkShowInBrowser, chkShowShare, chkMinToTray, chkStartWithWin, chkOpenMinimized})
        connect(box, &SettingsCheckBox::mouseUp, this, guarded(&TfmMain::chkOpenMinimizedMouseUp));
    connect(btnGo, &QPushButton::clicked, this, guarded(&TfmMain::btnGoClick));
    connect(btnShare, &QPushButton::clicked, this, guarded(&TfmMain::btnShareClick));
    connect(btnClearList, &QPushButton::clicked, this, guarded(&TfmMain::btnClearListClick));
    connect(tmrSec, &QTimer::timeout, this, guarded(&TfmMain::tmrSecTimer));
}

void TfmMain::InitMainWindow()
{
    lblVersion->setText(QString::fromLatin1(VersionCaption));
    DataFolder = DataFolderFrom(GetAppDataFolder());
    std::error_code ignored;
    // The error_code overload does not throw, so a failure to create the folder is ignored here.
    std::filesystem::create_directories(DataFolder, ignored);
    // Defaults are applied only when LoadSettings reports failure.
    if (!LoadSettings())
        DefaultSettings();
    // The connect timeout is 20000 ms, that is 20 seconds.
    IdHTTPApp.SetConnectTimeout(std::chrono::milliseconds(20000));
    // The worker holds references to the HTTP client and the dispatcher, which is why the
    // destructor resets it first.
    UploadWorker = std::make_unique<TCLHTTPThread>(IdHTTPApp, *FUiDispatcher);
    UploadWorker->OnReply = [this](TCLHTTPThread& sender) { RunGuarded([&] { HandleUploadReply(sender); }); };
    FBusy = false;
    pageMain->setCurrentWidget(tabMain);
    // If OpenMinimized is set, this already moves the window to the tray while still in the
    // constructor.
    ShowSettingsInCheckBoxes();
    LoadHistory();
    FExiting = false;
    // The tab is hidden by index because QTabWidget hides tabs by index, not by widget.
    pageMain->setTabVisible(pageMain->indexOf(tabDebug), false);
}

void TfmMain::ShowSettingsInCheckBoxes()
{
    // Each branch only checks a box, because freshly built boxes start unchecked, so a false
    // setting needs no step.
    if (ShowAfterUpload)
        chkShowInBrowser->setChecked(true);
    if (ShowShare)
        chkShowShare->setChecked(true);
    if (StartWithWin)
        chkStartWithWin->setChecked(true);
    if (OpenMinimized) {
        chkOpenMinimized->setChecked(true);
        MinimizeToTray();
    }
    if (CloseToTray)
        chkMinToTray->setChecked(true);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // closes starts false, so if FormClose throws, RunGuarded shows the error and the window stays
    // open.
    bool closes = false;
    RunGuarded([&] { closes = FormClose(); });
    if (!closes) {
        event->ignore();
        return;
    }
    event->accept();
    // Hiding the tray icon keeps it from lingering after the window closes.
    trayIcon1->hide();
    emit Ended();
}

// Decides with CloseToTray as it stood before the check boxes are copied in.
bool TfmMain::FormClose()
{
    bool closes = true;
    // FExiting lets the tray menu's Exit close the program even with CloseToTray set. With
    // CloseToTray true, the Close button sends the window to the tray, while Exit closes it.
    if (CloseToTray && !FExiting) {
        MinimizeToTray();
        closes = false;
    }
    // The box states are copied in and saved on both paths, whether the window closes or goes to
    // the tray.
    CheckClick();
    SaveSettings();
    return closes;
}

void TfmMain::btnCloseClick() { close(); }

void TfmMain::Exit1Click()
{
    FExiting = true;
    close();
}

void TfmMain::Show1Click() { RestoreFromTray(); }

void TfmMain::trayIcon1DblClick() { RestoreFromTray(); }

void TfmMain::MinimizeToTray()
{
    // Falls back to an ordinary minimize when no tray is available.
    if (!FTrayAvailable()) {
        // Without a tray the window would become unreachable: the taskbar keeps it.
        showMinimized();
        return;
    }
    // The window is both hidden and flagged minimized, which together with the visible icon is the
    // combination InTray checks for.
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    trayIcon1->show();
}

void TfmMain::RestoreFromTray()
{
    trayIcon1->hide();
    show();
    // Only the minimized bit is cleared, so other state bits remain; raise and activateWindow then
    // bring the window to the front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

bool TfmMain::InTray() const
{
    // All three conditions must hold; a window merely minimized to the taskbar does not count.
    return isHidden() && (windowState() & Qt::WindowMinimized) && trayIcon1->isVisible();
}

void TfmMain::OpenLink(const std::string& address)
{
    TheShell().Open(address, ShellOwner::ApplicationWindow, ShowCommand::Show);
}

void TfmMain::lblWebLinkClick() { OpenLink(ServiceAddress::SiteBase()); }

void TfmMain::lblAPILinkClick() { OpenLink(ServiceAddress::SiteBase() + "/api.php"); }

// The mailto: prefix makes the shell open a mail client instead of a browser.
void TfmMain::lblContactClick() { OpenLink(std::string("mailto:") + QUORBEL_CONTACT_EMAIL); }

void TfmMain::CheckClick()
{
    // Only the five editable boxes are read; the disabled resize box is never copied into a
    // setting.
    ShowAfterUpload = chkShowInBrowser->isChecked();
    ShowShare = chkShowShare->isChecked();
    StartWithWin = chkStartWithWin->isChecked();
    OpenMinimized = chkOpenMinimized->isChecked();
    CloseToTray = chkMinToTray->isChecked();
}

// Although named for one box, this is connected to all five and copies every box's state.
void TfmMain::chkOpenMinimizedMouseUp() { CheckClick(); }
