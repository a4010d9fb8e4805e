#include "pdfengine/PdfEngineThreads.h"

#include <QtGlobal>
#include <algorithm>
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
    // A run started at a low priority already (nice 10 or more) leaves the helper where it was.
    if (before < 10)
        EXPECT_GT(helper, before);
    EXPECT_GE(helper, std::max(before, 10));
    EXPECT_EQ(niceOf(gettid()), before);
    EXPECT_EQ(niceOf(getpid()), before) << "the process's main thread is left alone";
}

} // namespace
#endif
