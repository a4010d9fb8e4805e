#include "pdfengine/PdfEngineThreads.h"

#include <QtGlobal>
#include <gtest/gtest.h>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>

namespace {

int niceOf(int threadId) {
    return getpriority(PRIO_PROCESS, threadId);
}

// A helper thread goes below the renderer's threads alone: the thread that asked and the rest of the
// process keep their priority.
TEST(PdfEngineThreads, LowersOnlyTheCallingThread) {
    const int before = niceOf(gettid());
    int helper = -100;
    std::thread thread([&] {
        PdfEngineThreads::lowerCurrentThread();
        helper = niceOf(gettid());
    });
    thread.join();
    EXPECT_GT(helper, before);
    EXPECT_GE(helper, 10);
    EXPECT_EQ(niceOf(gettid()), before);
    EXPECT_EQ(niceOf(getpid()), before) << "the process's main thread is left alone";
}

} // namespace
#endif
