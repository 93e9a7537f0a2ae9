#include "Support/EventLoopContext.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

EventLoopContext::EventLoopContext() : m_context(new QObject) {}

EventLoopContext::~EventLoopContext()
{
    // Another thread may drop the last reference (an audio or worker thread); the object itself
    // is then deleted by its own thread.
    if (QThread::currentThread() == m_context->thread())
        delete m_context;
    else
        m_context->deleteLater();
}

void EventLoopContext::post(std::function<void()> work) const
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void EventLoopContext::resumeLater(std::coroutine_handle<> handle) const
{
    QMetaObject::invokeMethod(m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}
