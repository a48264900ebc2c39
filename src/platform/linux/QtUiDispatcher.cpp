/*
 * Each queued call posts one user event to the receiver, whose handler drains the whole queue, so
 * a later event may find the queue already empty.
 */
#include "platform/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "platform/UiCall.h"

QtUiDispatcher::QtUiDispatcher() = default;

QtUiDispatcher::~QtUiDispatcher() = default;

bool QtUiDispatcher::RunAndWait(std::function<void()> task, std::stop_token stop)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // On the UI thread, posting the call and then waiting would block the very loop that must run
    // it, so the task runs directly.
    if (QThread::currentThread() == application->thread()) {
        task();
        return true;
    }
    const auto call = calls_.Add(std::move(task));
    QCoreApplication::postEvent(&receiver_, new QEvent(QEvent::User));
    return call->Wait(stop);
}
