#pragma once
#include <QDialog>
#include <array>
#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The share window: shows one uploaded picture and its link, takes an optional
// message, and opens the service's share redirect for a network or a new
// e-mail carrying the link. Made anew for every opening and released after it.
class TfmSocial : public QDialog {
    Q_OBJECT
public:
    explicit TfmSocial(QWidget* owner);

    // Shows the JPEG file stretched over the preview; a file that is missing,
    // unreadable or not a JPEG leaves the preview empty, without a message.
    void LoadPreview(const std::string& jpegPath);
    void SetImageId(const std::string& imageId);
    void ShareTo(const std::string& shareCode);
    void ClearPlaceholder();

    void btnFacebookClick();
    void btnTwitterClick();
    void btnStumbleClick();
    void btnDiggClick();
    void btnRedditClick();
    void btnEmailClick();
    void lblURLClick();
    void memoDescClick();
    void memoDescEnter();

    QFrame* const pnlBottom;
    QPushButton* const btnClose;
    QPlainTextEdit* const memoDesc;
    QPushButton* const btnFacebook;
    QFrame* const AdvPanel1;
    QLabel* const imgPreview;
    QLabel* const lblMessage;
    QLabel* const imgFB;
    QLabel* const imgTwtr;
    QPushButton* const btnTwitter;
    QLabel* const imgSU;
    QPushButton* const btnStumble;
    QPushButton* const btnDigg;
    QLabel* const imgDigg;
    QLabel* const imgReddit;
    QPushButton* const btnReddit;
    QLabel* const imgEmail;
    QPushButton* const btnEmail;
    QLabel* const lblURL;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The pictures and the link label answer a click like buttons.
    struct ClickableControl {
        QWidget* control;
        void (TfmSocial::*handler)();
    };
    std::array<ClickableControl, 7> ClickableControls() const;

    void ConnectHandlers();
    void SetTabOrder();
    void CentreOnScreen();
    std::string MessageText() const;
    void SetMessageText(const std::string& crLfText);

    std::string FImageId;
};
