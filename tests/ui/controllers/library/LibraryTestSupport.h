#pragma once

#include "AsyncTest.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "library/LibraryProject.h"
#include "library/ReaderModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

// A model over a fresh temporary Documents folder, its own settings file and a manual clock. Its models
// write their library files through one worker, and the folder is read once their writes have landed.
struct LibraryEnvironment {
    QTemporaryDir root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Settings> settings;
    std::shared_ptr<SerialWorker> libraryWriter = std::make_shared<SerialWorker>();

    LibraryEnvironment() {
        QDir(root.path()).mkpath(QStringLiteral("Documents"));
        settings =
            std::make_shared<Settings>(root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    QString documents() const { return root.filePath(QStringLiteral("Documents")); }
    QString documentsFile(const QString& name) const { return QDir(documents()).filePath(name); }
    ReaderModel::Environment environment() const { return {documents(), settings, clock, libraryWriter}; }
    std::unique_ptr<ReaderModel> makeModel() const { return std::make_unique<ReaderModel>(environment()); }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        libraryWriter->wait(); // lands after the models' own writes
        const QString path = documentsFile(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QByteArray readFile(const QString& name) const {
        libraryWriter->wait();
        QFile file(documentsFile(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    bool exists(const QString& name) const {
        libraryWriter->wait();
        return QFileInfo::exists(documentsFile(name));
    }
};

inline LibraryDocument makeDocument(const QString& title, std::optional<QUrl> url = std::nullopt,
                                    std::optional<qint64> fileId = std::nullopt, bool uploaded = false) {
    LibraryDocument d;
    d.id = QUuid::createUuid();
    d.title = title;
    d.url = std::move(url);
    d.fileId = fileId;
    d.uploaded = uploaded;
    return d;
}

inline LibraryProject makeProject(const QString& title, QList<LibraryDocument> documents = {},
                                  bool syncEnabled = true, std::optional<QString> cnr = std::nullopt) {
    return LibraryProject{QUuid::createUuid(), title, std::move(documents), syncEnabled, std::move(cnr)};
}

// Counts a model's change signal.
struct SignalCount {
    int count = 0;
    template <typename Signal> SignalCount(ReaderModel* model, Signal signal) {
        QObject::connect(model, signal, model, [this] { ++count; });
    }
};

// Runs every event posted to the model before this call: the tasks an action starts on the next turn
// of the loop have begun (an upload pass or an offline copy has announced itself). Posted events run
// in order, so this waits on the model's own queue, not on time.
inline bool runPostedTasks(ReaderModel& model) {
    bool reached = false;
    QTimer::singleShot(0, &model, [&reached] { reached = true; });
    return waitUntil([&reached] { return reached; });
}
