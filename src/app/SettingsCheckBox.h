#pragma once
#include <QCheckBox>

// A check box that reports the release of any mouse button after the box has
// taken its new state, so the handler sees the box as the user left it.
class SettingsCheckBox : public QCheckBox {
    Q_OBJECT
public:
    SettingsCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

signals:
    void mouseUp();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QCheckBox::mouseReleaseEvent(event);
        emit mouseUp();
    }
};
