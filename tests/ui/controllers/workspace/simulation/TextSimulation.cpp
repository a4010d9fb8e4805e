#include "TextSimulation.h"

#include "AsyncTest.h"
#include "StandinContext.h"
#include "StandinDatabase.h"
#include "SyncStore.h"
#include "SyncWire.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "sync/api/SyncEndpointCoding.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <memory>
#include <random>
#include <set>

namespace textsim {

namespace {

const QString kOwner = QStringLiteral("simulated-user");
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
const QStringList kWords{u"the"_qs,   u"applicant"_qs, u"undertakes"_qs, u"to"_qs,     u"attend"_qs,
                         u"every"_qs, u"hearing"_qs,   u"and"_qs,        u"not"_qs,    u"tamper"_qs,
                         u"with"_qs,  u"evidence"_qs,  u"bail"_qs,       u"surety"_qs, u"custody"_qs};

QByteArray briefOf(const QStringList& paragraphs) {
    QTextDocument document;
    document.setPlainText(paragraphs.join(u'\n'));
    return RtfWriter().write(document);
}

QStringList paragraphsOf(const std::optional<QByteArray>& rtf) {
    QTextDocument document;
    if (!rtf || !RtfReader().read(*rtf, document))
        return {};
    QStringList out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty() || b.next().isValid() || b != document.begin())
            out.append(b.text());
    if (out.size() == 1 && out.first().isEmpty())
        return {};
    return out;
}

QStringList linesOf(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? text->split(u'\n') : QStringList();
}

QString tagOf(const QString& paragraph) {
    const qsizetype end = paragraph.indexOf(u']');
    return paragraph.startsWith(u'[') && end > 0 ? paragraph.left(end + 1) : QString();
}

// The world's time; sleeps never end by themselves: a push goes when the schedule syncs.
class WorldClock final : public Clock {
public:
    explicit WorldClock(const qint64& ms) : m_ms(ms) {}
    QDateTime now() const override { return kStart.addMSecs(m_ms); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return m_parked.sleep(duration); }

private:
    const qint64& m_ms;
    ManualClock m_parked;
};

struct Link {
    bool online = true;
    bool loseReply = false;
};

// A device's way to the server: each request and reply coded as on the wire, served at once.
class LoopTransport final : public SyncTransport {
public:
    LoopTransport(standin::SyncStore& server, QUuid space, std::shared_ptr<Link> link)
        : m_server(server), m_space(space), m_link(std::move(link)) {}

    QCoro::Task<Result<PullResult, TransportFailure>> pull(QUuid, qint64 since) override {
        auto reply = exchange(since, {});
        if (!reply)
            co_return std::move(reply).error();
        co_return PullResult{reply->changes, reply->nextCursor, false};
    }
    QCoro::Task<Result<PushResult, TransportFailure>> push(QUuid, QList<Change> changes) override {
        auto reply = exchange(0, changes);
        if (!reply)
            co_return std::move(reply).error();
        co_return PushResult{reply->nextCursor, QSet<QUuid>(reply->accepted.begin(), reply->accepted.end())};
    }

private:
    static TransportFailure offline() {
        return TransportFailure(NetworkFailure{QNetworkReply::HostNotFoundError, QStringLiteral("offline")});
    }
    Result<SyncResponse, TransportFailure> exchange(qint64 cursor, const QList<Change>& changes) {
        if (!m_link->online)
            return offline();
        auto encoded = SyncEndpointCoding::encode(::SyncRequest{m_space, cursor, changes});
        if (!encoded)
            return TransportFailure(std::move(encoded).error());
        auto parsed = standin::parseSyncRequest(*encoded);
        if (const auto* error = std::get_if<QString>(&parsed))
            return TransportFailure(NetworkFailure{QNetworkReply::ProtocolFailure, *error});
        const auto reply = m_server.exchange(kOwner, std::get<standin::SyncRequest>(parsed));
        if (!changes.isEmpty() && std::exchange(m_link->loseReply, false))
            return offline();
        auto decoded = SyncEndpointCoding::decodeResponse(
            QJsonDocument(
                QJsonObject{{QStringLiteral("nextCursor"), reply.nextCursor},
                            {QStringLiteral("accepted"), QJsonArray::fromStringList(reply.accepted)},
                            {QStringLiteral("changes"), reply.changes}})
                .toJson(QJsonDocument::Compact));
        if (!decoded)
            return TransportFailure(std::move(decoded).error());
        return std::move(decoded).value();
    }

    standin::SyncStore& m_server;
    QUuid m_space;
    std::shared_ptr<Link> m_link;
};

// A paragraph being typed, a few keys at a time.
struct Typing {
    QString shown; // what the device holds of it now
    QString target;
};

struct Device {
    int index = 0;
    QString file;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::unique_ptr<WorkspaceController> controller;
    std::optional<Typing> typing[2];
    int made = 0;
    bool noticed[2] = {false, false}; // heard that both versions of a stretch were kept
};

struct Version {
    bool replaced = false;
};

class World {
public:
    World(const Schedule& schedule, bool tracing) : m_schedule(schedule), m_tracing(tracing) {
        m_db = std::make_unique<standin::StandinDatabase>(QStringLiteral(":memory:"));
        m_server = std::make_unique<standin::SyncStore>(*m_db, standin::StandinOptions().syncPageChanges);
        m_clock = std::make_shared<WorldClock>(m_ms);
        for (int i = 0; i < schedule.devices; ++i) {
            Device d;
            d.index = i;
            d.made = i == 0 ? 2 : 0; // the first device's first tags are the brief's and the card's
            d.file = m_folder.filePath(QStringLiteral("device%1.json").arg(i));
            m_devices.push_back(std::move(d));
        }
    }
    ~World() {
        for (Device& d : m_devices)
            close(d);
    }

    std::optional<QString> play();
    QStringList trace;

private:
    void note(const QString& line) {
        if (m_tracing)
            trace.append(
                QStringLiteral("+%1.%2s %3").arg(m_ms / 1000).arg(m_ms % 1000, 3, 10, QChar(u'0')).arg(line));
    }
    void open(Device& d) {
        auto transport = std::make_shared<LoopTransport>(*m_server, m_space, d.link);
        d.controller = std::make_unique<WorkspaceController>(m_space, m_space, d.file, transport,
                                                             WorkspaceController::ProvisionSpace{}, m_clock);
        QObject::connect(d.controller.get(), &WorkspaceController::bothVersionsKept,
                         [&d](const WorkspaceObject& o) {
                             d.noticed[o.kind == WorkspaceObjectKind::brief ? 0 : 1] = true;
                         });
        await(d.controller->load());
        await(d.controller->sync());
    }
    void close(Device& d) {
        if (!d.controller)
            return;
        await(d.controller->sync()); // what load() started, if still under way
        auto store = d.controller->store();
        await(store->persist());
        d.controller.reset();
        store.reset();
        // Saves run on the pool: let them land before the files are touched.
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }
    QStringList textOf(Device& d, int object) const {
        if (object == 0)
            return paragraphsOf(d.controller->briefRichText());
        const auto card = d.controller->store()->object(m_card);
        return card ? linesOf(card->text) : QStringList();
    }
    void write(Device& d, int object, const QStringList& before, const QStringList& after) {
        // Every version of a paragraph this device held and no longer holds as it was is replaced.
        for (const QString& p : before)
            if (!after.contains(p))
                m_versions[object][p].replaced = true;
        for (const QString& p : after)
            if (!m_versions[object].contains(p))
                m_versions[object].insert(p, Version{});
        if (object == 0)
            await(d.controller->saveBrief(briefOf(after), briefOf(before)));
        else
            await(d.controller->updateNoteText(m_card, after.join(u'\n'), before.join(u'\n')));
    }
    void act(const Action& action);
    void restart(Device& d, int how);
    std::optional<QString> heal();
    std::optional<QString> check();

    const Schedule& m_schedule;
    bool m_tracing;
    qint64 m_ms = 0;
    // In memory where the system has it: a run saves often, and waiting on the disk buys nothing.
    QTemporaryDir m_folder{QDir(u"/dev/shm"_qs).exists() ? u"/dev/shm/tavrin-textsim-XXXXXX"_qs
                                                         : QDir::tempPath() + u"/tavrin-textsim-XXXXXX"_qs};
    std::unique_ptr<standin::StandinDatabase> m_db;
    std::unique_ptr<standin::SyncStore> m_server;
    std::shared_ptr<WorldClock> m_clock;
    const QUuid m_space = QUuid(0x5157a3c1, 0x1000, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1);
    QUuid m_card;
    std::vector<Device> m_devices;
    QHash<QString, Version> m_versions[2];
    bool m_recordLost = false;
};

std::optional<QString> World::play() {
    // The first device writes the brief and the card; every device then holds them.
    Device& first = m_devices.front();
    open(first);
    const QStringList brief{u"[0.0] Facts of the case"_qs, u"[0.1] Grounds for bail"_qs};
    const QStringList card{u"[0.2] Accused arrested on 3 May"_qs};
    for (const QString& p : brief)
        m_versions[0].insert(p, Version{});
    m_versions[1].insert(card.first(), Version{});
    await(first.controller->saveBrief(briefOf(brief)));
    m_card = await(first.controller->addNote(card.first(), CanvasRect{0, 0, 200, 120})).id;
    await(first.controller->sync());
    for (size_t i = 1; i < m_devices.size(); ++i)
        open(m_devices[i]);
    note(QStringLiteral("every device holds the brief and the card"));

    for (const Action& action : m_schedule.actions)
        act(action);
    if (auto failure = heal())
        return failure;
    return check();
}

void World::act(const Action& action) {
    Device& d = m_devices[size_t(action.device)];
    const int object = action.object;
    const QString where = object == 0 ? QStringLiteral("the brief") : QStringLiteral("the card");
    switch (action.kind) {
    case Action::Kind::Type: {
        m_ms += 250 * (1 + action.a % 6);
        const QStringList before = textOf(d, object);
        std::optional<Typing>& typing = d.typing[object];
        if (typing && !before.contains(typing->shown))
            typing.reset(); // changed or deleted elsewhere: typing goes on in a paragraph of its own
        QStringList after = before;
        if (!typing || typing->shown == typing->target) {
            QString target = QStringLiteral("[%1.%2]").arg(d.index).arg(++d.made);
            for (int w = 0; w < 3 + action.a % 5; ++w)
                target += u' ' + kWords[(action.a * 7 + w * 3 + d.made) % kWords.size()];
            typing = Typing{target.left(tagOf(target).size() + 2), target};
            after.append(typing->shown);
        } else {
            const QString longer = typing->target.left(typing->shown.size() + 3 + action.a % 5);
            after[after.indexOf(typing->shown)] = longer;
            typing->shown = longer;
        }
        note(QStringLiteral("d%1 types into %2: \"%3\"").arg(d.index).arg(where, typing->shown));
        write(d, object, before, after);
        break;
    }
    case Action::Kind::Change: {
        m_ms += 2000;
        QStringList text = textOf(d, object);
        if (text.isEmpty())
            break;
        const QStringList before = text;
        const qsizetype i = action.a % text.size();
        text[i] += QStringLiteral(" (d%1 %2)").arg(d.index).arg(++d.made);
        if (d.typing[object] && d.typing[object]->shown == before[i])
            d.typing[object].reset();
        note(QStringLiteral("d%1 changes in %2 \"%3\"").arg(d.index).arg(where, text[i]));
        write(d, object, before, text);
        break;
    }
    case Action::Kind::Delete: {
        m_ms += 1500;
        QStringList text = textOf(d, object);
        if (text.isEmpty())
            break;
        const QStringList before = text;
        note(QStringLiteral("d%1 deletes from %2 \"%3\"")
                 .arg(d.index)
                 .arg(where, text[action.a % text.size()]));
        text.removeAt(action.a % text.size());
        write(d, object, before, text);
        break;
    }
    case Action::Kind::Rewrite: {
        // Select all, delete, type two paragraphs anew.
        m_ms += 6000;
        const QStringList before = textOf(d, object);
        QStringList text;
        for (int k = 0; k < 2; ++k)
            text.append(QStringLiteral("[%1.%2] rewritten %3")
                            .arg(d.index)
                            .arg(++d.made)
                            .arg(kWords[(action.a + k) % kWords.size()]));
        d.typing[object].reset();
        note(QStringLiteral("d%1 rewrites %2 whole").arg(d.index).arg(where));
        write(d, object, before, text);
        break;
    }
    case Action::Kind::Sync:
        m_ms += 1000 + 500 * (action.a % 4);
        note(QStringLiteral("d%1 syncs%2")
                 .arg(d.index)
                 .arg(d.link->online ? QString() : QStringLiteral(" (offline)")));
        await(d.controller->sync());
        break;
    case Action::Kind::Offline:
        d.link->online = !d.link->online;
        note(QStringLiteral("d%1 goes %2").arg(d.index).arg(d.link->online ? u"online"_qs : u"offline"_qs));
        break;
    case Action::Kind::LoseReply:
        d.link->loseReply = true;
        note(QStringLiteral("d%1's next push will land, its answer lost").arg(d.index));
        break;
    case Action::Kind::Restart:
        restart(d, action.a % 6);
        break;
    }
}

void World::restart(Device& d, int how) {
    static const char* const kHow[] = {"as it was", "deleted",         "cut short",
                                       "garbage",   "one bit flipped", "as an older version left it (none)"};
    close(d);
    // Whichever name the record of versions has beside the snapshot.
    QString side;
    for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files))
        if (name.startsWith(QFileInfo(d.file).fileName() + u'.') &&
            (name.endsWith(u".lineage"_qs) || name.endsWith(u".agreed"_qs)))
            side = m_folder.filePath(name);
    std::mt19937 rng(unsigned(m_schedule.seed * 31 + unsigned(m_ms)));
    QFile file(side);
    if (how > 0 && !side.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        file.close();
        m_recordLost = true;
        if (how == 1 || how == 5 || bytes.isEmpty()) {
            QFile::remove(side);
        } else {
            if (how == 2)
                bytes.truncate(qsizetype(rng() % quint32(bytes.size())));
            else if (how == 3)
                for (char& c : bytes)
                    c = char(rng());
            else
                bytes[qsizetype(rng() % quint32(bytes.size()))] ^= char(1 << (rng() % 8));
            QFile out(side);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(bytes);
        }
    }
    note(
        QStringLiteral("d%1 restarts, its record of versions %2").arg(d.index).arg(QLatin1String(kHow[how])));
    d.typing[0].reset();
    d.typing[1].reset();
    open(d);
}

std::optional<QString> World::heal() {
    for (Device& d : m_devices) {
        d.link->online = true;
        d.link->loseReply = false;
    }
    note(QStringLiteral("the network heals; nobody types"));
    // Two rounds: every device then shows the same text (where a record of versions was lost, two
    // more may be needed: a device that knows nothing keeps both sides and pushes that). A merge a
    // sync writes is pushed a moment later, as every edit is.
    for (int round = 0; round < (m_recordLost ? 4 : 2); ++round)
        for (Device& d : m_devices) {
            m_ms += 1000;
            await(d.controller->sync());
            if (!d.controller->store()->outbox().isEmpty()) {
                m_ms += 1000;
                await(d.controller->sync());
            }
        }
    for (int object = 0; object < 2; ++object) {
        const QStringList first = textOf(m_devices.front(), object);
        for (Device& d : m_devices)
            if (textOf(d, object) != first)
                return QStringList{QStringLiteral("after two rounds of syncs the devices differ in %1:")
                                       .arg(object == 0 ? u"the brief"_qs : u"the card"_qs),
                                   QStringLiteral("  d0: ") + first.join(u" | "_qs),
                                   QStringLiteral("  d%1: ").arg(d.index) + textOf(d, object).join(u" | "_qs)}
                    .join(u'\n');
    }
    // It has settled: two more rounds change nothing on the server.
    for (Device& d : m_devices) {
        m_ms += 1000;
        await(d.controller->sync());
    }
    const qint64 settled = m_server->lastSeq(kOwner, m_space.toString(QUuid::WithoutBraces).toUpper());
    for (Device& d : m_devices) {
        m_ms += 1000;
        await(d.controller->sync());
    }
    const qint64 later = m_server->lastSeq(kOwner, m_space.toString(QUuid::WithoutBraces).toUpper());
    if (later != settled)
        return QStringLiteral("the server's log still grows after everyone stopped: entry %1, then %2")
            .arg(settled)
            .arg(later);
    return std::nullopt;
}

std::optional<QString> World::check() {
    QStringList problems;
    for (int object = 0; object < 2; ++object) {
        const QString name = object == 0 ? QStringLiteral("the brief") : QStringLiteral("the card");
        for (Device& d : m_devices) {
            const QStringList text = textOf(d, object);
            for (auto it = m_versions[object].constBegin(); it != m_versions[object].constEnd(); ++it)
                if (!it->replaced && !text.contains(it.key()))
                    problems.append(
                        QStringLiteral("d%1 lost from %2 \"%3\"").arg(d.index).arg(name, it.key()));
            // A phantom is allowed only where the record of versions was lost: both sides are kept
            // then (a deletion made over what was not known may come back).
            const bool excused = m_recordLost;
            // Both versions of one paragraph kept: every device that holds them has said so.
            QSet<QString> tags;
            bool twoVersions = false;
            for (const QString& p : text) {
                twoVersions = twoVersions || tags.contains(tagOf(p));
                tags.insert(tagOf(p));
            }
            if (twoVersions && !d.noticed[object] && !m_recordLost)
                problems.append(
                    QStringLiteral("d%1 holds two versions of a paragraph of %2 and never said so")
                        .arg(d.index)
                        .arg(name));
            for (const QString& p : text) {
                const auto version = m_versions[object].constFind(p);
                if (version == m_versions[object].constEnd())
                    problems.append(QStringLiteral("d%1 holds in %2 a text nobody typed: \"%3\"")
                                        .arg(d.index)
                                        .arg(name, p));
                else if (version->replaced && !excused)
                    problems.append(QStringLiteral("d%1 holds in %2 a replaced version: \"%3\"")
                                        .arg(d.index)
                                        .arg(name, p));
                else if (text.count(p) > 1 && !excused)
                    problems.append(
                        QStringLiteral("d%1 holds in %2 twice: \"%3\"").arg(d.index).arg(name, p));
            }
        }
        // The server holds what the devices show.
        const auto held = m_server->entity(kOwner, m_space.toString(QUuid::WithoutBraces).toUpper(),
                                           QStringLiteral("object"),
                                           (object == 0 ? m_devices.front().controller->brief()->id : m_card)
                                               .toString(QUuid::WithoutBraces)
                                               .toUpper());
        const QStringList onServer =
            !held ? QStringList()
            : object == 0
                ? paragraphsOf(QByteArray::fromBase64((*held)[u"richText"_qs].toString().toLatin1()))
                : linesOf((*held)[u"text"_qs].toString());
        if (onServer != textOf(m_devices.front(), object))
            problems.append(QStringLiteral("the server's %1 is not what the devices show: %2")
                                .arg(name, onServer.join(u" | "_qs)));
    }
    problems.removeDuplicates();
    if (problems.isEmpty())
        return std::nullopt;
    return problems.join(u'\n');
}

} // namespace

QString Action::describe() const {
    static const char* const kNames[] = {"type", "change",  "delete",     "rewrite",
                                         "sync", "offline", "lose-reply", "restart"};
    return QStringLiteral("%1 d%2 %3 %4")
        .arg(QLatin1String(kNames[int(kind)]))
        .arg(device)
        .arg(object)
        .arg(a);
}

Schedule generate(unsigned long long seed, int maxActions) {
    std::mt19937_64 rng(seed);
    Schedule schedule{.seed = seed, .devices = 2 + int(rng() % 2)};
    const int count = 10 + int(rng() % quint64(maxActions - 9));
    // Two or three devices, each typing in bursts: a device types on for a while before another does.
    int device = 0, object = 0;
    for (int i = 0; i < count; ++i) {
        if (rng() % 4 == 0)
            device = int(rng() % quint64(schedule.devices));
        if (rng() % 6 == 0)
            object = int(rng() % 2);
        const int a = int(rng() % 1000);
        const int roll = int(rng() % 100);
        Action::Kind kind = roll < 45   ? Action::Kind::Type
                            : roll < 53 ? Action::Kind::Change
                            : roll < 56 ? Action::Kind::Delete
                            : roll < 58 ? Action::Kind::Rewrite
                            : roll < 86 ? Action::Kind::Sync
                            : roll < 91 ? Action::Kind::Offline
                            : roll < 95 ? Action::Kind::LoseReply
                                        : Action::Kind::Restart;
        schedule.actions.push_back({kind, device, object, a});
    }
    return schedule;
}

Outcome run(const Schedule& schedule, bool trace) {
    World world(schedule, trace);
    Outcome outcome;
    outcome.failure = world.play();
    outcome.trace = world.trace;
    return outcome;
}

std::optional<QString> checkSeed(unsigned long long seed) {
    Schedule failing = generate(seed);
    if (!run(failing).failure)
        return std::nullopt;
    // Shrink: drop stretches, then single actions, while it still fails (within a budget of runs).
    int runs = 0;
    for (size_t stretch = failing.actions.size() / 2; stretch >= 1 && runs < 200; stretch /= 2) {
        for (size_t at = 0; at + stretch <= failing.actions.size() && runs < 200;) {
            Schedule shorter = failing;
            shorter.actions.erase(shorter.actions.begin() + std::ptrdiff_t(at),
                                  shorter.actions.begin() + std::ptrdiff_t(at + stretch));
            ++runs;
            if (run(shorter).failure)
                failing = std::move(shorter);
            else
                at += stretch;
        }
    }
    const Outcome shown = run(failing, true);
    QStringList out{QStringLiteral("text simulation seed %1 fails: %2")
                        .arg(seed)
                        .arg(shown.failure.value_or(u"(passed when shrunk)"_qs)),
                    QStringLiteral("shrunk schedule (%1 devices, %2 actions):")
                        .arg(failing.devices)
                        .arg(failing.actions.size())};
    for (const QString& line : shown.trace)
        out.append(u"  "_qs + line);
    // The actions themselves, to keep the schedule as a fixed case.
    out.append(u"actions:"_qs);
    for (const Action& action : failing.actions)
        out.append(u"  "_qs + action.describe());
    return out.join(u'\n');
}

} // namespace textsim
