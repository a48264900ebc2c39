#include "platform/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "platform/UiCall.h"

bool QtUiDispatcher::RunAndWait(std::function<void()> task, std::stop_token stop)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread()) {
        task();
        return true;
    }
    auto call = std::make_shared<UiCall>(std::move(task));
    QMetaObject::invokeMethod(application, [call] { call->Run(); }, Qt::QueuedConnection);
    return call->Wait(stop);
}
