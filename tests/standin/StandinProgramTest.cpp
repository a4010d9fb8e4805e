#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The tavrin-standin program as scripts/run starts it (its own process, its own environment), rather
// than the server in this process.
namespace {

// AddressSanitizer reserves terabytes of address space for itself: such a program cannot start
// under the limit below, and its allocator has no arenas to bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool underAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool underAddressSanitizer = false;
#endif

constexpr rlim_t kAddressSpace = rlim_t(4) * 1024 * 1024 * 1024;

// A loopback port that nothing listens on just now.
quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// glibc reserved 64 MB of address space for each thread's heap, for every worker that found the
// others' busy: under a 4 GB limit (ulimit -v 4194304), 4 to 16 sign-ins at once ended the program
// with std::bad_alloc. It now bounds its own heaps; 64 sign-ins at once are answered.
TEST(StandinProgramTest, SixtyFourSignInsAtOnceUnderAnAddressSpaceLimit) {
    if (underAddressSanitizer)
        GTEST_SKIP() << "a sanitized program cannot run under an address-space limit";
    QTemporaryDir data;
    const quint16 port = freePort();
    QProcess standin;
    standin.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../standin/tavrin-standin"));
    standin.setArguments(
        {QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QString::number(port)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MALLOC_ARENA_MAX"));
    standin.setProcessEnvironment(environment);
    standin.setChildProcessModifier([] {
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    standin.start();
    ASSERT_TRUE(standin.waitForStarted());
    // It says so once it serves.
    while (!standin.canReadLine())
        ASSERT_TRUE(standin.waitForReadyRead(60'000)) << standin.readAllStandardError().toStdString();

    std::mutex mutex;
    std::map<int, int> statuses; // status (0: no answer) → sign-ins
    std::vector<std::thread> signIns;
    for (int i = 0; i < 64; ++i)
        signIns.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(std::chrono::seconds(120));
            const auto result = client.Post("/identity/sign-in",
                                            R"({"email":"user)" + std::to_string(i) +
                                                R"(@example.com","password":"a-guess-12"})",
                                            "application/json");
            std::lock_guard lock(mutex);
            ++statuses[result ? result->status : 0];
        });
    for (auto& signIn : signIns)
        signIn.join();
    // Wrong passwords, and those beyond the limit over all addresses.
    EXPECT_EQ(statuses[400] + statuses[429], 64) << ::testing::PrintToString(statuses);
    EXPECT_EQ(standin.state(), QProcess::Running) << standin.readAllStandardError().toStdString();
    standin.terminate();
    standin.waitForFinished(10'000);
}

} // namespace
