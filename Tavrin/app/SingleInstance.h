#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;

// One running program per folder of account files (the Documents folder): two programs saving the
// same workspace files would lose each other's saves. The first start holds a lock file in the
// folder for as long as it runs (a lock left by a program that ended without letting go is taken
// over) and listens for later starts; a later start asks it to bring its window forward.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Whether this start holds the folder: no other program runs on it.
    bool holdsFolder() const { return m_holds; }
    // For a start that does not hold the folder: asks the program that does to show its window.
    // True once it answered.
    QCoro::Task<bool> askHolderToShow(std::chrono::milliseconds wait = std::chrono::seconds(3)) const;

    static constexpr char kLockFileName[] = ".tavrin.lock";

Q_SIGNALS:
    // A later start asked for the window.
    void showRequested();

private:
    QString m_serverName;
    QLockFile m_lock;
    bool m_holds = false;
    QLocalServer* m_server = nullptr;
};
