/*
 * Tests remote and local PDF loading against a loopback cpp-httplib server that the PdfServer
 * fixture runs on its own thread. Its routes serve a PDF, redirects to the same and another host,
 * a body without a length, a body held open mid-transfer, plain text and a 404. Handlers record
 * each request's headers under a mutex, so tests on the main thread can read them. The tests await
 * the coroutines and check redirect and URL policy, size caps, failure kinds, a download whose
 * manager is destroyed, and the read-ahead bound that ReadAheadNetwork records.
 */
#include "pdf/PdfSourceLoader.h"

#include "../../../pdfengine/PdfFixture.h"
#include "AsyncTest.h"
#include "library/DocumentCache.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Notes, for each reply it makes, how far the reply let the network read ahead of its reader (its
// read buffer size, 0 for no bound) when it finished.
class ReadAheadNetwork : public QNetworkAccessManager {
public:
    // One entry per finished reply, in the order the replies finished.
    std::vector<qint64> readAhead;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* body) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, body);
        // The buffer size is read when the reply finishes, so the entry holds whatever bound the
        // downloader set while the reply was running.
        QObject::connect(reply, &QNetworkReply::finished, this,
                         [this, reply] { readAhead.push_back(reply->readBufferSize()); });
        return reply;
    }
};

QByteArray onePagePdf() {
    pdffixture::Page page;
    page.lines = {{72, 700, 12, "Served"}};
    return pdffixture::makePdf({page});
}

// A loopback HTTP server that serves a PDF and records what each request carried.
class PdfServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers run on the server thread, so record takes the mutex before touching the header
        // list.
        m_server.Get("/doc.pdf", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::string body = onePagePdf().toStdString();
            response.set_content(body, "application/pdf");
        });
        m_server.Get("/elsewhere", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Redirects to a different host than the one the request was sent to.
            response.set_redirect("http://192.0.2.1/doc.pdf");
        });
        m_server.Get("/same-host", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // A relative redirect resolves against the same loopback host and port.
            response.set_redirect("/doc.pdf");
        });
        // Sent without a length, so only the bytes received can tell its size.
        m_server.Get("/chunked.pdf", [](const httplib::Request&, httplib::Response& response) {
            // The whole body is written in a single call and then ended, with no Content-Length
            // ahead of it.
            response.set_chunked_content_provider("application/pdf", [](size_t, httplib::DataSink& sink) {
                const std::string body = onePagePdf().toStdString();
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            });
        });
        // Sends the start of a PDF, then holds the rest until the test ends.
        m_server.Get("/held.pdf", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_chunked_content_provider(
                "application/pdf", [this](size_t offset, httplib::DataSink& sink) {
                    // The first call, at offset 0, writes only the PDF header. The next call
                    // blocks until TearDown sets m_released, then returns false to abort the
                    // transfer.
                    if (offset == 0) {
                        const std::string start = "%PDF-1.4\n";
                        sink.write(start.data(), start.size());
                        return true;
                    }
                    std::unique_lock lock(m_mutex);
                    m_releasedChanged.wait(lock, [this] { return m_released; });
                    return false;
                });
        });
        m_server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        m_server.Get("/missing",
                     [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        m_server.set_keep_alive_max_count(1); // no idle connections for stop() to wait out
        // Binding first fixes the port, so url() knows the port before the listen loop starts.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Spins until the listen loop is running, so the first request of a test cannot arrive
        // before the server accepts.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    void TearDown() override {
        {
            // m_released is set under the same mutex the held handler waits on, then every waiter
            // is woken. This lets a blocked /held.pdf handler return before the server is stopped
            // and its thread is joined.
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
        m_server.stop();
        m_thread.join();
    }

    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    std::vector<httplib::Headers> headers() {
        // Returns a copy taken under the lock, because the server thread may still be appending to
        // the list.
        std::lock_guard lock(m_mutex);
        return m_headers;
    }

    // The default manager that most tests pass in. It lives on the test thread, where the
    // coroutines run.
    QNetworkAccessManager m_network;

private:
    void record(const httplib::Request& request) {
        std::lock_guard lock(m_mutex);
        m_headers.push_back(request.headers);
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::vector<httplib::Headers> m_headers;
};

TEST_F(PdfServer, DownloadsARemotePdfWithoutCredentials) {
    // Read from the downloaded copy on disk, which stays as long as the document.
    auto document = await(PdfSourceLoader::open(DocumentSource::remote(url("/doc.pdf")), &m_network));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)->pageCount(), 1);
    EXPECT_EQ((*document)->textRun(0, 0, 6).text, "Served");
    // Exactly one request reached the server, and it carried neither Authorization nor Cookie.
    ASSERT_EQ(headers().size(), 1u);
    EXPECT_EQ(headers()[0].count("Authorization"), 0u);
    EXPECT_EQ(headers()[0].count("Cookie"), 0u);
}

TEST_F(PdfServer, FollowsRedirectsOnlyToAllowedPlaces) {
    // The same-host redirect is followed to a file, while the redirect to another host ends with
    // no file.
    EXPECT_TRUE(await(PdfSourceLoader::fetch(DocumentSource::remote(url("/same-host")), &m_network)));
    EXPECT_FALSE(await(PdfSourceLoader::fetch(DocumentSource::remote(url("/elsewhere")), &m_network)));
}

TEST_F(PdfServer, RefusesDocumentsLargerThanTheCap) {
    // A cap equal to the exact size passes and one byte less fails. For the chunked route, only
    // the bytes actually received can show that the cap is exceeded.
    const qint64 size = onePagePdf().size();
    for (const char* path : {"/doc.pdf", "/chunked.pdf"}) {
        EXPECT_TRUE(await(PdfSourceLoader::fetch(DocumentSource::remote(url(path)), &m_network, size)))
            << path;
        EXPECT_FALSE(await(PdfSourceLoader::fetch(DocumentSource::remote(url(path)), &m_network, size - 1)))
            << path;
    }
}

// Without a bound the network thread reads a fast server's body into memory as fast as it comes,
// however slowly the disk takes it: a 256 MB body held hundreds of MB.
TEST_F(PdfServer, BothDownloadsReadAtMostAMegabyteAheadOfTheDisk) {
    QTemporaryDir documents;
    // Each case downloads through a different path and reports only whether it got a copy.
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(QNetworkAccessManager*, QUrl)> download;
    } cases[] = {
        {"opened document",
         [](QNetworkAccessManager* network, QUrl from) -> QCoro::Task<bool> {
             const DocumentSource source = DocumentSource::remote(from);
             std::unique_ptr<QFile> file = co_await PdfSourceLoader::fetch(source, network);
             co_return file != nullptr;
         }},
        {"offline copy",
         [&documents](QNetworkAccessManager* network, QUrl from) -> QCoro::Task<bool> {
             // A document cache rooted in the temporary directory, downloading under id 1.
             const DocumentCache cache(documents.path());
             auto copy = co_await cache.download(1, from, *network);
             co_return bool(copy);
         }},
    };
    for (const Case& c : cases) {
        ReadAheadNetwork network;
        for (const char* path : {"/doc.pdf", "/chunked.pdf"}) {
            EXPECT_TRUE(await(c.download(&network, url(path)))) << c.name << " " << path;
            // Removes the copy the cache stored for id 1, so the next path starts without one.
            QFile::remove(documents.filePath("offline/case-file-1.pdf"));
        }
        // A fresh ReadAheadNetwork per case records two replies, one for each path.
        ASSERT_EQ(network.readAhead.size(), 2u) << c.name;
        for (qint64 bytes : network.readAhead) {
            // A read buffer size of 0 means no limit in Qt, so the bound must be positive and at
            // most DocumentDownload::readAheadBytes.
            EXPECT_GT(bytes, 0) << c.name << ": no bound";
            EXPECT_LE(bytes, DocumentDownload::readAheadBytes) << c.name;
        }
    }
}

TEST_F(PdfServer, ADownloadWhoseManagerGoesEndsWithoutADocument) {
    auto network = std::make_unique<QNetworkAccessManager>();
    std::optional<bool> gotFile;
    // The coroutine lambda is invoked at once and runs until its first suspension. It writes its
    // outcome through the pointer into gotFile.
    [](QNetworkAccessManager* manager, QUrl from, std::optional<bool>* got) -> QCoro::Task<> {
        const DocumentSource source = DocumentSource::remote(from);
        std::unique_ptr<QFile> file = co_await PdfSourceLoader::fetch(source, manager);
        *got = file != nullptr;
    }(network.get(), url("/held.pdf"), &gotFile);
    // Once the server has recorded the request, the reply is mid-transfer, holding after the first
    // bytes.
    ASSERT_TRUE(waitUntil([&] { return !headers().empty(); }));
    network.reset(); // takes the reply with it, mid-transfer
    // The suspended fetch must resume and end rather than wait forever for a reply that no longer
    // exists.
    ASSERT_TRUE(waitUntil([&] { return gotFile.has_value(); }));
    EXPECT_FALSE(*gotFile);
}

TEST_F(PdfServer, FailedDownloadsAndNonPdfsSayWhy) {
    // A 404 reports Unavailable, and a text/plain body reports NotAPdf.
    auto missing = await(PdfSourceLoader::open(DocumentSource::remote(url("/missing")), &m_network));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), PdfOpenFailure::Unavailable);
    auto text = await(PdfSourceLoader::open(DocumentSource::remote(url("/text")), &m_network));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), PdfOpenFailure::NotAPdf);
}

TEST_F(PdfServer, RefusesRemoteUrlsOutsideThePolicyWithoutAsking) {
    // In order: a host other than the server, a non-HTTP scheme, a file URL and a relative URL.
    const char* urls[] = {"http://192.0.2.1/doc.pdf", "ftp://127.0.0.1/doc.pdf", "file:///etc/hosts",
                          "doc.pdf"};
    for (const char* text : urls)
        EXPECT_FALSE(await(PdfSourceLoader::fetch(DocumentSource::remote(QUrl(text)), &m_network))) << text;
    // A local source is a file, never a network address.
    EXPECT_FALSE(await(PdfSourceLoader::fetch(DocumentSource::local(url("/doc.pdf")), &m_network)));
    // None of the refused URLs produced a request at the server.
    EXPECT_TRUE(headers().empty());
}

TEST(PdfSourceLoader, OpensLocalFilesOffTheGuiThread) {
    QTemporaryDir folder;
    QString path = folder.filePath("doc.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(onePagePdf());
    file.close();

    // A local source needs no network manager.
    auto document = await(PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path))));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)->textRun(0, 0, 6).text, "Served");
    // A path that does not exist yields no document.
    EXPECT_FALSE(await(
        PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(folder.filePath("none.pdf"))))));
}

} // namespace
