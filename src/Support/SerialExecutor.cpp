/*
 * A pool capped at one thread runs the jobs one after another, and the destructor waits for the
 * queued jobs before the pool is freed.
 */
#include "Support/SerialExecutor.h"

SerialExecutor::SerialExecutor() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
}

SerialExecutor::~SerialExecutor()
{
    m_pool->waitForDone();
}

void SerialExecutor::post(std::function<void()> job)
{
    m_pool->start(std::move(job));
}

void SerialExecutor::waitForDone()
{
    m_pool->waitForDone();
}
