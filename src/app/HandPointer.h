#pragma once
#include <QObject>

class QWidget;

// Clickable controls turn the pointer of the whole application into the hand
// while the mouse is over them, and back to the default when it leaves.
class HandPointer : public QObject {
    Q_OBJECT
public:
    // Makes `control` a hand control; the filter lives as long as the control.
    static void Attach(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
