#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/RgbImage.h"
#include "upload/CLComms.h"
#include "upload/HttpClient.h"

class CircularProgress;
class HistoryList;
class LinkLabel;
class QAction;
class QCloseEvent;
class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class SettingsCheckBox;
class UiDispatcher;

// The main window: the tabs "Quorbel", "Share", "Settings", "About" and a hidden
// debug tab, the tray icon with its menu, and the upload cycle. Its member
// functions live in the folder that owns the behaviour: the upload cycle in
// src/upload, the picture commands in src/capture.
class TfmMain : public QWidget {
    Q_OBJECT
public:
    // `trayAvailable` tells whether the desktop offers a system tray; without
    // one the window goes to the taskbar instead, so it stays reachable.
    explicit TfmMain(std::function<bool()> trayAvailable = {});
    ~TfmMain() override;

    // Operations the other windows and commands call.
    void StartUpload(const std::string& pictureFile, const std::string& imageKind);
    void LoadHistory();
    void AddHistoryEntry(const std::string& imageId);
    void OpenShareWindow(const std::string& imageId, bool skipPreview);
    void MinimizeToTray();
    void RestoreFromTray();

    // Handlers, public so that the tray menu, timers and tests reach them directly.
    void btnCloseClick();
    void Exit1Click();
    void Show1Click();
    void trayIcon1DblClick();
    void lblWebLinkClick();
    void lblAPILinkClick();
    void lblContactClick();
    void CheckClick();
    void chkOpenMinimizedMouseUp();
    void btnGoClick();
    void btnShareClick();
    void btnClearListClick();
    void tmrSecTimer();
    void HandleUploadReply(TCLHTTPThread& sender);
    void btnAddAPicClick();
    void FitJpegToBox(const std::string& source, const std::string& destination, std::int32_t widthBound,
                      std::int32_t heightBound);
    void btnSendMyScreenClick();
    void btnGrabAreaClick();
    void CaptureScreen(RgbImage& bitmap);
    void BitmapFileToJpeg(const std::string& bitmapFile, const std::string& jpegFile);
    void SendAreaCapture();
    // imgCapture's picture: the last capture, the desktop or a confirmed area.
    void HoldCapture(RgbImage picture);
    const RgbImage& CapturePicture() const { return FCapture; }

    bool Busy() const { return FBusy; }
    bool Exiting() const { return FExiting; }
    std::int32_t WaitTicks() const { return FWaitTicks; }
    bool InTray() const;

    // Controls, named as the window's design names them.
    QTabWidget* pageMain = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* tabHistory = nullptr;
    QWidget* tabSettings = nullptr;
    QWidget* tabAbout = nullptr;
    QWidget* tabDebug = nullptr;
    QPushButton* btnClose = nullptr;

    QLabel* imgLogo = nullptr;
    QLabel* lblTagline = nullptr;
    CircularProgress* progressLoader = nullptr;
    QLabel* lblUploading = nullptr;
    LinkLabel* lblURLCentre = nullptr;
    QPushButton* btnGrabArea = nullptr;
    QPushButton* btnAddAPic = nullptr;
    QPushButton* btnSendMyScreen = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label4 = nullptr;

    QLabel* lblInfoHistory = nullptr;
    QListView* lstHistory = nullptr;
    HistoryList* historyEntries = nullptr;
    QPushButton* btnShare = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* btnClearList = nullptr;

    SettingsCheckBox* chkShowInBrowser = nullptr;
    SettingsCheckBox* chkShowShare = nullptr;
    SettingsCheckBox* chkMinToTray = nullptr;
    SettingsCheckBox* chkStartWithWin = nullptr;
    SettingsCheckBox* chkOpenMinimized = nullptr;
    QWidget* Shape1 = nullptr;
    SettingsCheckBox* chkResize = nullptr;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    LinkLabel* lblWebLink = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* Label2 = nullptr;
    LinkLabel* lblContact = nullptr;
    QLabel* Label3 = nullptr;
    LinkLabel* lblAPILink = nullptr;

    QPlainTextEdit* memoDebug = nullptr;
    QLabel* imgCapture = nullptr;

    QSystemTrayIcon* trayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Show1 = nullptr;
    QAction* Grabscreenarea1 = nullptr;
    QAction* Addapicture1 = nullptr;
    QAction* Sendmydesktop1 = nullptr;
    QAction* Exit1 = nullptr;
    QTimer* tmrSec = nullptr;

    HttpClient IdHTTPApp;
    std::unique_ptr<TCLHTTPThread> UploadWorker;

signals:
    // The window has closed for good: the program ends.
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMainTab();
    void BuildHistoryTab();
    void BuildSettingsTab();
    void BuildAboutTab();
    void BuildDebugTab();
    void BuildTray();
    void ConnectHandlers();
    void InitMainWindow();
    void ShowSettingsInCheckBoxes();
    bool FormClose();
    void OpenLink(const std::string& address);
    bool ChooseHistoryEntry(std::string& entry);

    void ShowBusy();
    void ShowIdle();
    // False when the reply brings neither a stored picture nor the new-version question.
    bool ProcessUploadResult(const std::string& reply);
    void ShowUploadProblem();

    // Hides the window, makes sure the display has taken it away, gives the
    // windows below it the fixed time to repaint, then reads the screen by
    // `capture`. A failed capture shows the window again before it goes on.
    void CaptureWhileHidden(const std::function<void()>& capture);
    // Writes the held capture as the bitmap file, converts that file into the
    // JPEG of the captures and asks for its upload.
    void SendCapture(const std::string& bitmapName, const std::string& imageKind);

    bool FBusy = false;
    bool FExiting = false;
    std::int32_t FWaitTicks = 0;
    // The file of the latest accepted upload: the share window previews it.
    std::string FUploadFile;
    RgbImage FCapture;
    std::function<bool()> FTrayAvailable;
    std::unique_ptr<UiDispatcher> FUiDispatcher;
};

// The windows that live for the whole run.
extern TfmMain* fmMain;
