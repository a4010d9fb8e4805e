#include "TerminationSignals.h"

#include "AsyncTest.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace {

int g_previousHandlerCalls = 0;

// Each signal the system sends to end the program reaches the event loop as a request, and no longer
// ends the process; once the object is gone, the handlers before it are back.
TEST(TerminationSignals, EachSignalToEndIsARequestFromTheEventLoopWhileItLives) {
    struct sigaction previous {};
    previous.sa_handler = [](int) {
        ++g_previousHandlerCalls;
    };
    sigemptyset(&previous.sa_mask);
    struct sigaction saved {};
    ::sigaction(SIGHUP, &previous, &saved);
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        for (const int signal : TerminationSignals::kSignals) {
            SCOPED_TRACE(signal);
            requested.clear();
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(requested.isEmpty()) << "reported from the event loop, not from the handler";
            ASSERT_TRUE(waitUntil([&] { return !requested.isEmpty(); }));
            EXPECT_EQ(requested.takeFirst().at(0).toInt(), signal);
        }
        // Two before the loop runs: both.
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ASSERT_TRUE(waitUntil([&] { return requested.size() == 2; }));
        EXPECT_EQ(requested[0].at(0).toInt(), SIGTERM);
        EXPECT_EQ(requested[1].at(0).toInt(), SIGINT);
        EXPECT_EQ(g_previousHandlerCalls, 0);
    }
    ::raise(SIGHUP);
    EXPECT_EQ(g_previousHandlerCalls, 1);
    ::sigaction(SIGHUP, &saved, nullptr);
}

} // namespace
