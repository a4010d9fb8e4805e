#include "SerialWorker.h"

SerialWorker::SerialWorker() {
    // One thread, kept for the worker's life: jobs of equal priority start in the order queued.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

SerialWorker::~SerialWorker() {
    m_pool.waitForDone();
}

void SerialWorker::post(std::function<void()> job) {
    m_pool.start(std::move(job));
}

void SerialWorker::wait() {
    m_pool.waitForDone();
}
