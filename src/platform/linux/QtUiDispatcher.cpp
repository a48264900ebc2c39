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
    if (QThread::currentThread() == application->thread()) {
        task();
        return true;
    }
    auto call = std::make_shared<UiCall>(std::move(task));
    {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    QCoreApplication::postEvent(&receiver_, new QEvent(QEvent::User));
    return call->Wait(stop);
}

void QtUiDispatcher::RunPending()
{
    std::deque<std::shared_ptr<UiCall>> waiting;
    {
        std::lock_guard guard(lock_);
        waiting.swap(calls_);
    }
    for (const auto& call : waiting)
        call->Run();
}
