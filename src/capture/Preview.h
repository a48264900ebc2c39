#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The preview dialog: shows the cut-out of an area grab and asks whether to send it.
class TfmPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreview(QWidget* parent = nullptr);

    // The dialog's size with its frame and caption, as far as the window system has told them.
    void SetOuterSize(int width, int height);
    void CentreButtons();
    // Centred on the screen under the mouse; QDialog::Accepted for "Send to Quorbel".
    int ShowModal();

    QLabel* imgPreview = nullptr;
    QFrame* pnlBottom = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnSendIt = nullptr;
    QPushButton* btnNoThanks = nullptr;
};

// The one preview dialog, created at start-up after the overlay.
extern TfmPreview* fmPreview;
