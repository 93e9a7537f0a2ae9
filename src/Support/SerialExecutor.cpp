#include "Support/SerialExecutor.h"

SerialExecutor::SerialExecutor() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
}

SerialExecutor::~SerialExecutor()
{
    m_pool->waitForDone();
}

void SerialExecutor::waitForDone()
{
    m_pool->waitForDone();
}
