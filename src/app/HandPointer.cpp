/*
 * Gives attached controls an event filter that sets the application-wide override cursor to the
 * pointing hand when the mouse enters. The filter then pops the whole override stack when the
 * pointer leaves or the control is hidden.
 */
#include "app/HandPointer.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

// The control is the filter's parent, so Qt deletes the filter along with it.
void HandPointer::Attach(QWidget* control) { control->installEventFilter(new HandPointer(control)); }

bool HandPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        // One override at a time: entering a second control replaces the first's.
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::PointingHandCursor);
        else
            QApplication::setOverrideCursor(Qt::PointingHandCursor);
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
        // This pops every stacked override, including any set elsewhere in the application.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    // The base filter returns false, so the event still reaches the control.
    return QObject::eventFilter(watched, event);
}
