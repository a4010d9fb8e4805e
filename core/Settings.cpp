#include "Settings.h"

#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QList>
#include <QStandardPaths>

namespace {

// QSettings' own form of a key: no leading, trailing or doubled "/".
QString normalized(const QString& key) {
    QString result;
    result.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (result.isEmpty() || result.endsWith(QLatin1Char('/'))))
            continue;
        result.append(c);
    }
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// QSettings objects of one file share their state inside Qt; a reading one made while a writing one
// holds changes would write them. The file is touched by one of them at a time.
QMutex& fileAccess() {
    static QMutex mutex;
    return mutex;
}

} // namespace

// The writing side: touched on the worker's thread only, but for the changes handed over.
struct Settings::Writer {
    std::function<std::unique_ptr<QSettings>()> open;
    BeforeWrite beforeWrite;
    std::unique_ptr<QSettings> file; // made and used on the worker's thread

    QMutex handedMutex;
    QList<Change> handed;
    bool scheduled = false;

    // Writes everything handed over so far, in order, with one sync of the file. A write that fails
    // stays with QSettings, which writes it again with the next one.
    void writeHanded() {
        QList<Change> changes;
        {
            const QMutexLocker lock(&handedMutex);
            changes.swap(handed);
            scheduled = false;
        }
        if (changes.isEmpty())
            return;
        if (!open)
            return;
        if (beforeWrite)
            beforeWrite();
        const QMutexLocker lock(&fileAccess());
        if (!file)
            file = open();
        for (const Change& change : changes) {
            if (change.value)
                file->setValue(change.key, *change.value);
            else
                file->remove(change.key);
        }
        file->sync();
    }
};

Settings::Settings() : Settings(defaultFileName(), QSettings::NativeFormat) {}

QString Settings::defaultFileName() {
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    const QString application = QCoreApplication::applicationName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           (application.isEmpty() ? organization : organization + QLatin1Char('/') + application) +
           QStringLiteral(".conf");
}

Settings::Settings(QString fileName, QSettings::Format format, BeforeWrite beforeWrite)
    : m_writer(std::make_shared<Writer>()) {
    m_writer->beforeWrite = std::move(beforeWrite);
    // QSettings reads the file and its lock file as they are: a FIFO in the place of either would make
    // it wait for ever. The settings then live in memory alone, for this run.
    for (const QString& path : {fileName, fileName + QStringLiteral(".lock")}) {
        const auto found = RegularFile::open(path);
        if (!found && found.error() == RegularFile::Failure::NotRegular)
            return;
    }
    m_writer->open = [fileName, format] {
        return std::make_unique<QSettings>(fileName, format);
    };
    const QMutexLocker lock(&fileAccess());
    const QSettings file(fileName, format);
    for (const QString& key : file.allKeys())
        m_values.insert(key, file.value(key));
}

Settings::~Settings() {
    // The file goes on the thread that used it, after the last write.
    m_worker.post([writer = m_writer] {
        const QMutexLocker lock(&fileAccess());
        writer->file.reset();
    });
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const {
    return m_values.value(normalized(key), fallback);
}

bool Settings::contains(const QString& key) const {
    return m_values.contains(normalized(key));
}

void Settings::setValue(const QString& key, const QVariant& value) {
    const QString name = normalized(key);
    m_values.insert(name, value);
    hand(Change{name, value});
}

void Settings::remove(const QString& key) {
    const QString name = normalized(key);
    const QString prefix = name + QLatin1Char('/');
    m_values.removeIf([&](const auto& entry) {
        return name.isEmpty() || entry.key() == name || entry.key().startsWith(prefix);
    });
    hand(Change{name, std::nullopt});
}

void Settings::flush() {
    m_worker.wait();
}

void Settings::hand(Change change) {
    bool schedule = false;
    {
        const QMutexLocker lock(&m_writer->handedMutex);
        m_writer->handed.append(std::move(change));
        schedule = !std::exchange(m_writer->scheduled, true);
    }
    // One job writes whatever was handed over before it runs: a burst of changes is one write.
    if (schedule)
        m_worker.post([writer = m_writer] { writer->writeHanded(); });
}
