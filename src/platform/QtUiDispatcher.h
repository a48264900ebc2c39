#pragma once
#include <QObject>

#include "platform/UiCallQueue.h"
#include "platform/UiDispatcher.h"

// The dispatcher of the Qt application: a call waits in a queue of its own and
// an event of the dispatcher's receiver makes the UI thread run it, from its
// main loop and from the nested loop of any modal window that is open. Made on
// the UI thread, after the QApplication; a call from the UI thread itself runs
// at once.
class QtUiDispatcher : public UiDispatcher {
public:
    QtUiDispatcher();
    ~QtUiDispatcher() override;

    bool RunAndWait(std::function<void()> task, std::stop_token stop) override;

private:
    // Lives on the UI thread; each of its events runs the calls that wait.
    class Receiver : public QObject {
    public:
        explicit Receiver(QtUiDispatcher& dispatcher) : dispatcher_(dispatcher) {}

    protected:
        void customEvent(QEvent*) override { dispatcher_.calls_.RunAll(); }

    private:
        QtUiDispatcher& dispatcher_;
    };

    // The calls pass through this queue, not through the event: the hand-over
    // is then one that the program's own mutex orders.
    UiCallQueue calls_;
    Receiver receiver_{*this};
};
