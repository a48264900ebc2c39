#pragma once
#include "platform/UiDispatcher.h"

// The dispatcher of the Qt application: a call becomes an event of the
// application object, so the UI thread runs it from its main loop and from the
// nested loop of any modal window that is open. Made after the QApplication;
// a call from the UI thread itself runs at once.
class QtUiDispatcher : public UiDispatcher {
public:
    bool RunAndWait(std::function<void()> task, std::stop_token stop) override;
};
