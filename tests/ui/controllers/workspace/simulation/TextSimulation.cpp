#include "TextSimulation.h"

#include "AsyncTest.h"
#include "StandinContext.h"
#include "StandinDatabase.h"
#include "SyncStore.h"
#include "SyncWire.h"
#include "rtf/RtfWriter.h"
#include "sync/api/SyncEndpointCoding.h"
#include "sync/workspace/MergeRecord.h"
#include "text/StableHash.h"
#include "workspace/FreeText.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <coroutine>
#include <deque>
#include <memory>
#include <random>

namespace textsim {

namespace {

using Paragraph = MergeableText::Paragraph;
using Text = QList<Paragraph>;

const QString kOwner = QStringLiteral("simulated-user");
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
const QStringList kWords{u"the"_qs,   u"applicant"_qs, u"undertakes"_qs, u"to"_qs,     u"attend"_qs,
                         u"every"_qs, u"hearing"_qs,   u"and"_qs,        u"not"_qs,    u"tamper"_qs,
                         u"with"_qs,  u"evidence"_qs,  u"bail"_qs,       u"surety"_qs, u"custody"_qs};
const quint32 kLook = RtfWriter::lookOf({.halfPoints = 24});

// A paragraph as an editor holds it: the brief's in the editor's look, a card's line without looks.
void setText(Paragraph& p, const QString& text, int object) {
    p.content = object == 0 ? ParagraphContent{text, {{text.size(), kLook}}} : ParagraphContent::plain(text);
    p.content.normalise();
    if (object == 0 && text.isEmpty())
        p.content.runs = {{0, kLook}};
}

Paragraph made(const ParagraphIdSource& ids, const QString& text, int object) {
    Paragraph p{ids.next(), {}};
    setText(p, text, object);
    return p;
}

QStringList textsOf(const Text& text) {
    QStringList out;
    for (const Paragraph& p : text)
        if (!p.content.text.isEmpty())
            out.append(p.content.text);
    return out;
}

QString tagOf(const QString& paragraph) {
    const qsizetype end = paragraph.indexOf(u']');
    return paragraph.startsWith(u'[') && end > 0 ? paragraph.left(end + 1) : QString();
}

qsizetype indexOf(const Text& text, ParagraphId id) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].id == id)
            return i;
    return -1;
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

// Where a held reply waits until the schedule lets it arrive.
class Gate {
public:
    auto wait() {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    bool isEmpty() const { return m_waiting.empty(); }
    void open() {
        while (!m_waiting.empty()) {
            const auto handle = m_waiting.front();
            m_waiting.pop_front();
            handle.resume();
        }
    }

private:
    std::deque<std::coroutine_handle<>> m_waiting;
};

struct Link {
    bool online = true;
    bool loseReply = false;
    bool holdReply = false; // a push's reply waits at the gate
    bool dropsUnknownMembers = false;
    Gate gate;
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
        if (reply && m_link->holdReply) {
            auto link = m_link;
            co_await link->gate.wait();
        }
        if (!reply)
            co_return std::move(reply).error();
        co_return PushResult{reply->nextCursor, QSet<QUuid>(reply->accepted.begin(), reply->accepted.end())};
    }

private:
    static TransportFailure offline() {
        return TransportFailure(NetworkFailure{QNetworkReply::HostNotFoundError, QStringLiteral("offline")});
    }
    // A server that keeps only the members it knows drops a card's record of facts.
    static QByteArray dropUnknownMembers(const QByteArray& body) {
        QJsonObject request = QJsonDocument::fromJson(body).object();
        QJsonArray changes = request[u"changes"_qs].toArray();
        for (QJsonValueRef change : changes) {
            QJsonObject c = change.toObject();
            QJsonObject object = c[u"object"_qs].toObject();
            object.remove(u"paragraphTable"_qs);
            c[u"object"_qs] = object;
            change = c;
        }
        request[u"changes"_qs] = changes;
        return QJsonDocument(request).toJson(QJsonDocument::Compact);
    }
    Result<SyncResponse, TransportFailure> exchange(qint64 cursor, const QList<Change>& changes) {
        if (!m_link->online)
            return offline();
        auto encoded = SyncEndpointCoding::encode(::SyncRequest{m_space, cursor, changes});
        if (!encoded)
            return TransportFailure(std::move(encoded).error());
        auto parsed =
            standin::parseSyncRequest(m_link->dropsUnknownMembers ? dropUnknownMembers(*encoded) : *encoded);
        if (const auto* error = std::get_if<QString>(&parsed))
            return TransportFailure(NetworkFailure{QNetworkReply::ProtocolFailure, *error});
        const auto reply = m_server.exchange(kOwner, std::get<standin::SyncRequest>(parsed));
        if (!changes.isEmpty() && std::exchange(m_link->loseReply, false))
            return offline();
        return decoded(reply);
    }

public:
    static Result<SyncResponse, TransportFailure> decoded(const standin::SyncStore::Reply& reply) {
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

private:
    standin::SyncStore& m_server;
    QUuid m_space;
    std::shared_ptr<Link> m_link;
};

// A paragraph being typed, a few keys at a time.
struct Typing {
    ParagraphId id;
    QString shown; // what the device holds of it now
    QString target;
};

// One of the device's own edits, for undo and redo: the text before it and after it.
struct Edit {
    Text before;
    Text after;
};

struct Device {
    int index = 0;
    QString file;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::unique_ptr<WorkspaceController> controller;
    std::optional<Typing> typing[2];
    QList<Edit> undo[2];
    QList<Edit> redo[2];
    int made = 0;
    // The identities of the paragraphs its editor and its saves make, and of the objects it makes:
    // sequences the schedule's seed fixes, kept over restarts, so that a schedule runs the same way each
    // time.
    ParagraphIdSource ids;
    ObjectIdSource objectIds;
    bool noticed[2] = {false, false}; // heard that both versions of a stretch were kept
};

// One writing of a text: by whom, whether someone who knew it replaced it, and the server's log
// entry that first held it.
struct Version {
    int writer = 0;
    qint64 landed = -1;
    bool replaced = false;
};

// A paragraph inserted between two others (their tags; empty: none).
struct Placed {
    int object = 0;
    QString tag, before, after;
    // Typed between two versions of one paragraph kept side by side: those stay together, so it goes
    // after both.
    bool betweenVersions = false;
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
            d.ids = ParagraphIdSource::seeded(StableHash().add(schedule.seed).add(quint64(i)).value());
            d.objectIds =
                ObjectIdSource::seeded(StableHash().add(schedule.seed).add(quint64(i)).add(1).value());
            d.file = m_folder.filePath(QStringLiteral("device%1.json").arg(i));
            d.link->dropsUnknownMembers = schedule.dropsUnknownMembers;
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
    QString spaceText() const { return m_space.toString(QUuid::WithoutBraces).toUpper(); }
    void open(Device& d) {
        auto transport = std::make_shared<LoopTransport>(*m_server, m_space, d.link);
        d.controller = std::make_unique<WorkspaceController>(m_space, m_space, d.file, transport,
                                                             WorkspaceController::ProvisionSpace{}, m_clock);
        d.controller->setDevice(quint64(0x5100 + d.index));
        d.controller->setParagraphIds(d.ids);
        d.controller->setObjectIds(d.objectIds);
        QObject::connect(d.controller.get(), &WorkspaceController::bothVersionsKept,
                         [&d](const WorkspaceObject& o) {
                             d.noticed[o.kind == WorkspaceObjectKind::brief ? 0 : 1] = true;
                         });
        await(d.controller->load());
        sync(d);
    }
    void close(Device& d) {
        if (!d.controller)
            return;
        sync(d); // what load() started, if still under way
        auto store = d.controller->store();
        await(store->persist());
        d.controller.reset();
        store.reset();
        // Saves run on the pool: let them land before the files are touched.
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }
    void sync(Device& d) {
        await(d.controller->sync());
        landed(d);
    }
    // The entries the server logged since the last look are the syncing device's: its versions they
    // hold have landed there.
    void landed(const Device& d) {
        for (;;) {
            const auto reply = m_server->exchange(kOwner, standin::SyncRequest{spaceText(), m_scanned, {}});
            const auto changes = LoopTransport::decoded(reply);
            if (!changes || changes->changes.isEmpty())
                return;
            for (const Change& c : changes->changes) {
                if (c.op != ChangeOp::upsert || !c.object || !FreeText::holds(*c.object))
                    continue;
                const int object = c.object->kind == WorkspaceObjectKind::brief ? 0 : 1;
                for (const QString& t : textsOf(FreeText::paragraphs(FreeText::received(*c.object))))
                    for (Version& v : m_versions[object][t])
                        if (v.writer == d.index && v.landed < 0)
                            v.landed = c.seq.value_or(0);
            }
            m_scanned = changes->nextCursor;
        }
    }
    bool knows(const Device& d, const Version& v) const {
        return v.writer == d.index || (v.landed >= 0 && d.controller->store()->cursor() >= v.landed);
    }
    Text textOf(Device& d, int object) const {
        if (object == 0) {
            const auto rtf = d.controller->briefRichText();
            return rtf ? FreeText::paragraphsOf(*rtf) : Text();
        }
        const auto card = d.controller->store()->object(m_card);
        return card ? FreeText::state(*card).paragraphs() : Text();
    }
    enum class History { Keep, Undone, Redone };
    void write(Device& d, int object, const Text& before, const Text& after,
               History history = History::Keep) {
        const QStringList was = textsOf(before), now = textsOf(after);
        // Every version of a paragraph this device showed and no longer shows as it was is replaced.
        for (const QString& p : was)
            if (!now.contains(p))
                for (Version& v : m_versions[object][p])
                    if (knows(d, v))
                        v.replaced = true;
        for (const QString& p : now)
            if (!was.contains(p))
                m_versions[object][p].append(Version{d.index});
        std::optional<MergeableText> state;
        for (const auto& p : after)
            if (tagOf(p.content.text).isEmpty()) {
                if (!state)
                    state = stateOf(d, object);
                const ParagraphId of = state->twinOf(p.id);
                m_untagged[object][p.content.text].insert((of.isNull() ? p.id : of).value);
            }
        if (history == History::Keep) {
            d.undo[object].append({before, after});
            d.redo[object].clear();
        }
        if (object == 0)
            await(d.controller->saveBrief(FreeText::rtfOf(after), FreeText::rtfOf(before)));
        else
            await(d.controller->updateNoteLines(m_card, after, before));
    }
    MergeableText stateOf(Device& d, int object) const {
        const std::optional<WorkspaceObject> held =
            object == 0 ? d.controller->brief() : d.controller->store()->object(m_card);
        return held ? FreeText::state(*held) : MergeableText();
    }
    // `count` paragraphs the device typed or pasted at `at` of `text` (its text with them).
    void place(Device& d, int object, const Text& text, qsizetype at, qsizetype count = 1) {
        bool betweenVersions = false;
        if (at > 0 && at + count < text.size()) {
            const MergeableText state = stateOf(d, object);
            const auto versionOf = [&](ParagraphId id) {
                const ParagraphId of = state.twinOf(id);
                return of.isNull() ? id : of;
            };
            betweenVersions = versionOf(text[at - 1].id) == versionOf(text[at + count].id);
        }
        for (qsizetype i = at; i < at + count; ++i)
            m_placed.append(
                {object, tagOf(text[i].content.text), i > 0 ? tagOf(text[i - 1].content.text) : QString(),
                 i + 1 < text.size() ? tagOf(text[i + 1].content.text) : QString(), betweenVersions});
    }
    void act(const Action& action);
    void type(Device& d, int object, int a, std::optional<qsizetype> at = std::nullopt);
    void undoOrRedo(Device& d, int object, bool undo);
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
    QHash<QString, QList<Version>> m_versions[2];
    QList<Placed> m_placed;
    // Tags a join carried into an empty paragraph before theirs: the tag then marks another paragraph.
    QSet<QString> m_tagsMoved[2];
    // A version joined into another version of its paragraph shown before it (the text before it, and
    // its own): both are one paragraph, so typing at the joined version's end elsewhere lands at the end
    // of the joined text, which then holds both.
    QList<std::pair<QString, QString>> m_versionsJoined[2];
    // A text without a tag (typed into the empty paragraph an emptied text leaves) has no tag to tell
    // which paragraph it is a version of: the paragraphs it was written or shown in (a twin counts as
    // the paragraph it is a twin of). Two such texts are versions of one paragraph when they share one.
    QHash<QString, QSet<quint64>> m_untagged[2];
    qint64 m_scanned = 0;
    bool m_recordLost = false;
};

std::optional<QString> World::play() {
    // The first device writes the brief and the card; every device then holds them.
    Device& first = m_devices.front();
    open(first);
    const Text brief{made(first.ids, u"[0.0] Facts of the case"_qs, 0),
                     made(first.ids, u"[0.1] Grounds for bail"_qs, 0)};
    const QString card = u"[0.2] Accused arrested on 3 May"_qs;
    for (const Paragraph& p : brief)
        m_versions[0][p.content.text].append(Version{0});
    m_versions[1][card].append(Version{0});
    await(first.controller->saveBrief(FreeText::rtfOf(brief)));
    m_card = await(first.controller->addNote(card, CanvasRect{0, 0, 200, 120})).id;
    sync(first);
    for (size_t i = 1; i < m_devices.size(); ++i)
        open(m_devices[i]);
    note(QStringLiteral("every device holds the brief and the card%1")
             .arg(m_schedule.dropsUnknownMembers ? u"; the server drops members it does not know"_qs
                                                 : QString()));

    for (const Action& action : m_schedule.actions)
        act(action);
    if (auto failure = heal())
        return failure;
    return check();
}

void World::type(Device& d, int object, int a, std::optional<qsizetype> at) {
    const QString where = object == 0 ? QStringLiteral("the brief") : QStringLiteral("the card");
    const Text before = textOf(d, object);
    std::optional<Typing>& typing = d.typing[object];
    if (typing) {
        const qsizetype i = indexOf(before, typing->id);
        if (i < 0 || before[i].content.text != typing->shown)
            typing.reset(); // changed or deleted elsewhere: typing goes on in a paragraph of its own
    }
    Text after = before;
    if (!typing || typing->shown == typing->target || at) {
        QString target = QStringLiteral("[%1.%2]").arg(d.index).arg(++d.made);
        for (int w = 0; w < 3 + a % 5; ++w)
            target += u' ' + kWords[(a * 7 + w * 3 + d.made) % kWords.size()];
        const QString start = target.left(tagOf(target).size() + 2);
        if (!at && after.size() == 1 && after.first().content.text.isEmpty()) {
            // Typing into the empty text's one paragraph.
            setText(after.first(), start, object);
            typing = Typing{after.first().id, start, target};
        } else {
            const qsizetype place = at.value_or(after.size());
            after.insert(place, made(d.ids, start, object));
            typing = Typing{after[place].id, start, target};
            if (at)
                this->place(d, object, after, place);
        }
        note(QStringLiteral("d%1 %2 %3: \"%4\"")
                 .arg(d.index)
                 .arg(at ? u"starts a paragraph at %1 in"_qs.arg(*at) : u"types into"_qs, where,
                      typing->shown));
    } else {
        const qsizetype i = indexOf(after, typing->id);
        const QString longer = typing->target.left(typing->shown.size() + 3 + a % 5);
        setText(after[i], longer, object);
        typing->shown = longer;
        note(QStringLiteral("d%1 types into %2: \"%3\"").arg(d.index).arg(where, typing->shown));
    }
    write(d, object, before, after);
}

void World::undoOrRedo(Device& d, int object, bool undo) {
    QList<Edit>& from = undo ? d.undo[object] : d.redo[object];
    if (from.isEmpty())
        return;
    const Edit edit = from.takeLast();
    // Undo takes `after` back to `before`; redo gives `after` again: only where the text still holds
    // what the edit left (or, for a paragraph it removed, lacks it).
    const Text& was = undo ? edit.after : edit.before;
    const Text& to = undo ? edit.before : edit.after;
    const Text before = textOf(d, object);
    Text after = before;
    for (const Paragraph& p : was) {
        const qsizetype now = indexOf(after, p.id);
        const qsizetype target = indexOf(to, p.id);
        if (now < 0 || after[now].content != p.content)
            continue;
        if (target < 0)
            after.removeAt(now);
        else
            after[now].content = to[target].content;
    }
    for (qsizetype i = 0; i < to.size(); ++i) {
        if (indexOf(was, to[i].id) >= 0 || indexOf(after, to[i].id) >= 0)
            continue;
        // As the editor's undo puts it back: after the paragraph it followed, where that one still
        // stands; else before the one that followed it; else at the end.
        qsizetype place = -1;
        for (qsizetype k = i - 1; k >= 0 && place < 0; --k)
            if (const qsizetype at = indexOf(after, to[k].id); at >= 0)
                place = at + 1;
        for (qsizetype k = i + 1; k < to.size() && place < 0; ++k)
            place = indexOf(after, to[k].id);
        after.insert(place < 0 ? after.size() : place, to[i]);
    }
    d.typing[object].reset();
    note(QStringLiteral("d%1 %2 its last edit of %3: %4")
             .arg(d.index)
             .arg(undo ? u"undoes"_qs : u"redoes"_qs, object == 0 ? u"the brief"_qs : u"the card"_qs,
                  textsOf(after).join(u" | "_qs)));
    (undo ? d.redo[object] : d.undo[object]).append(edit);
    write(d, object, before, after, undo ? History::Undone : History::Redone);
}

void World::act(const Action& action) {
    Device& d = m_devices[size_t(action.device)];
    const int object = action.object;
    const QString where = object == 0 ? QStringLiteral("the brief") : QStringLiteral("the card");
    const int a = action.a;
    switch (action.kind) {
    case Action::Kind::Type:
        m_ms += 250 * (1 + a % 6);
        type(d, object, a);
        break;
    case Action::Kind::Return: {
        m_ms += 500;
        const Text text = textOf(d, object);
        if (text.isEmpty())
            break;
        // At the end of a paragraph: the new one after it; at the start: the new one before it.
        const qsizetype i = a % text.size();
        type(d, object, a, (a / 7) % 2 ? i : i + 1);
        break;
    }
    case Action::Kind::Backspace: {
        m_ms += 500;
        const Text before = textOf(d, object);
        if (before.size() < 2)
            break;
        Text after = before;
        const qsizetype i = 1 + a % (after.size() - 1);
        if (tagOf(after[i - 1].content.text).isEmpty() && !tagOf(after[i].content.text).isEmpty())
            m_tagsMoved[object].insert(tagOf(after[i].content.text));
        // Joined into an empty paragraph, the text is that paragraph's now: a version this device
        // wrote, whatever became of the same text where it was.
        const bool intoEmpty = after[i - 1].content.text.isEmpty();
        if (const MergeableText state = stateOf(d, object);
            state.twinOf(after[i].id) == after[i - 1].id || state.twinOf(after[i - 1].id) == after[i].id ||
            (!state.twinOf(after[i].id).isNull() &&
             state.twinOf(after[i].id) == state.twinOf(after[i - 1].id)))
            m_versionsJoined[object].append({after[i - 1].content.text, after[i].content.text});
        setText(after[i - 1], after[i - 1].content.text + after[i].content.text, object);
        note(QStringLiteral("d%1 joins in %2 \"%3\" to the paragraph before")
                 .arg(d.index)
                 .arg(where, after[i].content.text));
        after.removeAt(i);
        d.typing[object].reset();
        write(d, object, before, after);
        if (intoEmpty)
            m_versions[object][after[i - 1].content.text].append(Version{d.index});
        break;
    }
    case Action::Kind::Paste: {
        m_ms += 1000;
        const Text before = textOf(d, object);
        Text after = before;
        const qsizetype at = a % (after.size() + 1);
        const int count = 2 + a % 2;
        for (int k = 0; k < count; ++k)
            after.insert(at + k, made(d.ids,
                                      QStringLiteral("[%1.%2] pasted %3")
                                          .arg(d.index)
                                          .arg(++d.made)
                                          .arg(kWords[(a + k) % kWords.size()]),
                                      object));
        place(d, object, after, at, count);
        note(QStringLiteral("d%1 pastes %2 paragraphs at %3 in %4")
                 .arg(d.index)
                 .arg(count)
                 .arg(at)
                 .arg(where));
        write(d, object, before, after);
        break;
    }
    case Action::Kind::Change: {
        m_ms += 2000;
        const Text before = textOf(d, object);
        if (before.isEmpty())
            break;
        Text after = before;
        const qsizetype i = a % after.size();
        setText(after[i], after[i].content.text + QStringLiteral(" (d%1 %2)").arg(d.index).arg(++d.made),
                object);
        if (d.typing[object] && d.typing[object]->id == after[i].id)
            d.typing[object].reset();
        note(QStringLiteral("d%1 changes in %2 \"%3\"").arg(d.index).arg(where, after[i].content.text));
        write(d, object, before, after);
        break;
    }
    case Action::Kind::Delete:
    case Action::Kind::DeleteTyped: {
        m_ms += 1500;
        const Text before = textOf(d, object);
        if (before.isEmpty())
            break;
        qsizetype i = a % before.size();
        if (action.kind == Action::Kind::DeleteTyped)
            for (const Device& other : m_devices)
                if (other.index != d.index && other.typing[object])
                    if (const qsizetype typed = indexOf(before, other.typing[object]->id); typed >= 0)
                        i = typed;
        Text after = before;
        note(QStringLiteral("d%1 deletes from %2 \"%3\"").arg(d.index).arg(where, after[i].content.text));
        if (d.typing[object] && d.typing[object]->id == after[i].id)
            d.typing[object].reset();
        after.removeAt(i);
        write(d, object, before, after);
        break;
    }
    case Action::Kind::Rewrite: {
        // Select all, delete, type two paragraphs anew: the first paragraph keeps its identity.
        m_ms += 6000;
        const Text before = textOf(d, object);
        Text after;
        for (int k = 0; k < 2; ++k) {
            QString words = u"rewritten "_qs + kWords[(a + k) % kWords.size()];
            // Retyped with the very words it had, the first would differ only in its tag: an edit of the
            // tag alone, which typing at its end elsewhere rightly joins.
            if (k == 0 && !before.isEmpty() && before.first().content.text.endsWith(u"] "_qs + words))
                words = u"rewritten "_qs + kWords[(a + 2) % kWords.size()];
            after.append(
                made(d.ids, QStringLiteral("[%1.%2] %3").arg(d.index).arg(++d.made).arg(words), object));
        }
        if (!before.isEmpty())
            after.first().id = before.first().id;
        d.typing[object].reset();
        note(QStringLiteral("d%1 rewrites %2 whole").arg(d.index).arg(where));
        write(d, object, before, after);
        break;
    }
    case Action::Kind::TypeDuringPush: {
        // What was typed goes out; its reply is slow, and typing goes on meanwhile.
        m_ms += 500;
        type(d, object, a);
        d.link->holdReply = true;
        QCoro::Task<> syncing = d.controller->sync();
        const bool held =
            waitUntil([&] { return !d.link->gate.isEmpty() || !d.controller->isSyncRunning(); });
        note(QStringLiteral("d%1 pushes%2")
                 .arg(d.index)
                 .arg(held && !d.link->gate.isEmpty() ? u"; the reply is slow"_qs : u" (nothing goes)"_qs));
        m_ms += 750;
        type(d, object, a + 1);
        d.link->holdReply = false;
        d.link->gate.open();
        await(std::move(syncing));
        landed(d);
        note(QStringLiteral("d%1's push comes back").arg(d.index));
        break;
    }
    case Action::Kind::Undo:
    case Action::Kind::Redo:
        m_ms += 500;
        undoOrRedo(d, object, action.kind == Action::Kind::Undo);
        break;
    case Action::Kind::Sync:
        m_ms += 1000 + 500 * (a % 4);
        note(QStringLiteral("d%1 syncs%2")
                 .arg(d.index)
                 .arg(d.link->online ? QString() : QStringLiteral(" (offline)")));
        sync(d);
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
        restart(d, a % 6);
        break;
    }
}

void World::restart(Device& d, int how) {
    static const char* const kHow[] = {"as it was", "deleted",         "cut short",
                                       "garbage",   "one bit flipped", "as an older version left it (none)"};
    close(d);
    const QString side = MergeRecord::pathFor(d.file);
    std::mt19937 rng(unsigned(m_schedule.seed * 31 + unsigned(m_ms)));
    QFile file(side);
    if (how > 0 && file.open(QIODevice::ReadOnly)) {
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
    note(QStringLiteral("d%1 restarts, its record %2").arg(d.index).arg(QLatin1String(kHow[how])));
    for (int object = 0; object < 2; ++object) {
        d.typing[object].reset();
        d.undo[object].clear();
        d.redo[object].clear();
    }
    open(d);
}

std::optional<QString> World::heal() {
    for (Device& d : m_devices) {
        d.link->online = true;
        d.link->loseReply = false;
    }
    note(QStringLiteral("the network heals; nobody types"));
    // Two rounds: every device then shows the same text (where facts may be missing, two more may be
    // needed). A merge a sync writes is pushed a moment later, as every edit is.
    const bool factsMissing = m_schedule.dropsUnknownMembers;
    for (int round = 0; round < (factsMissing ? 4 : 2); ++round)
        for (Device& d : m_devices) {
            m_ms += 1000;
            sync(d);
            if (!d.controller->store()->outbox().isEmpty()) {
                m_ms += 1000;
                sync(d);
            }
        }
    for (int object = 0; object < 2; ++object) {
        const QStringList first = textsOf(textOf(m_devices.front(), object));
        for (Device& d : m_devices)
            if (textsOf(textOf(d, object)) != first)
                return QStringList{QStringLiteral("after the rounds of syncs the devices differ in %1:")
                                       .arg(object == 0 ? u"the brief"_qs : u"the card"_qs),
                                   QStringLiteral("  d0: ") + first.join(u" | "_qs),
                                   QStringLiteral("  d%1: ").arg(d.index) +
                                       textsOf(textOf(d, object)).join(u" | "_qs)}
                    .join(u'\n');
    }
    // It has settled: two more rounds change nothing on the server.
    for (Device& d : m_devices) {
        m_ms += 1000;
        sync(d);
    }
    const qint64 settled = m_server->lastSeq(kOwner, spaceText());
    for (Device& d : m_devices) {
        m_ms += 1000;
        sync(d);
    }
    const qint64 later = m_server->lastSeq(kOwner, spaceText());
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
        // Only where a card's facts were dropped and a device lost what it knew of the server's text
        // may a replaced version stand again, or twice.
        const bool excused = object == 1 && m_schedule.dropsUnknownMembers && m_recordLost;
        // The versions a paragraph holds: itself, or a joined version and what the version joined
        // became meanwhile where it was written (typed on at its end, cut back by an undo of the join
        // that made it): one paragraph, changed apart, so one text made of both.
        // A paragraph that is itself a version still standing is that version, though it starts like a
        // later join made over a changed copy of the paragraph joined.
        const auto versionsIn = [&](const QString& p) {
            const QList<Version> own = m_versions[object].value(p);
            if (std::any_of(own.begin(), own.end(), [](const Version& v) { return !v.replaced; }))
                return QStringList{p};
            for (const auto& [before, joined] : std::as_const(m_versionsJoined[object])) {
                const QString later = p.mid(before.size());
                if (p.startsWith(before) && later != joined && tagOf(later) == tagOf(joined) &&
                    !m_versions[object].value(later).isEmpty())
                    return QStringList{before + joined, later};
            }
            return QStringList{p};
        };
        for (Device& d : m_devices) {
            const QStringList text = textsOf(textOf(d, object));
            QStringList held;
            for (const QString& p : text)
                held += versionsIn(p);
            for (auto it = m_versions[object].constBegin(); it != m_versions[object].constEnd(); ++it)
                if (std::any_of(it->begin(), it->end(), [](const Version& v) { return !v.replaced; }) &&
                    !held.contains(it.key()))
                    problems.append(
                        QStringLiteral("d%1 lost from %2 \"%3\"").arg(d.index).arg(name, it.key()));
            // Both versions of one paragraph kept: every device that holds them has said so.
            QSet<QString> tags;
            QSet<quint64> untagged;
            bool twoVersions = false;
            for (const QString& p : text) {
                if (const QString tag = tagOf(p); !tag.isEmpty()) {
                    twoVersions = twoVersions || tags.contains(tag);
                    tags.insert(tag);
                } else {
                    const QSet<quint64> in = m_untagged[object].value(p);
                    twoVersions = twoVersions || untagged.intersects(in);
                    untagged.unite(in);
                }
            }
            if (twoVersions && !d.noticed[object])
                problems.append(
                    QStringLiteral("d%1 holds two versions of a paragraph of %2 and never said so")
                        .arg(d.index)
                        .arg(name));
            for (const QString& p : text) {
                const auto versions = m_versions[object].constFind(versionsIn(p).last());
                if (versions == m_versions[object].constEnd() || versions->isEmpty())
                    problems.append(QStringLiteral("d%1 holds in %2 a text nobody typed: \"%3\"")
                                        .arg(d.index)
                                        .arg(name, p));
                else if (std::all_of(versions->begin(), versions->end(),
                                     [](const Version& v) { return v.replaced; }) &&
                         !excused)
                    problems.append(QStringLiteral("d%1 holds in %2 a replaced version: \"%3\"")
                                        .arg(d.index)
                                        .arg(name, p));
                else if (text.count(p) > 1 && !excused)
                    problems.append(
                        QStringLiteral("d%1 holds in %2 twice: \"%3\"").arg(d.index).arg(name, p));
            }
            // What was inserted between two paragraphs stays between them.
            QStringList order;
            for (const QString& p : text)
                order.append(tagOf(p));
            for (const Placed& placed : std::as_const(m_placed)) {
                // One typed between two versions of a paragraph: a version shows right after the
                // other, so it goes after both.
                // One next to a paragraph whose tag a join carried into the empty paragraph before it:
                // that tag now marks the paragraph before.
                if (placed.object != object || placed.betweenVersions ||
                    (!placed.before.isEmpty() && placed.before == placed.after) ||
                    m_tagsMoved[object].contains(placed.tag) || m_tagsMoved[object].contains(placed.before) ||
                    m_tagsMoved[object].contains(placed.after))
                    continue;
                const qsizetype at = order.indexOf(placed.tag);
                const qsizetype before = placed.before.isEmpty() ? -1 : order.indexOf(placed.before);
                // One typed right before a paragraph with two versions shown: those stay together, so it
                // goes before or after both.
                const qsizetype after = placed.after.isEmpty() || order.count(placed.after) > 1
                                            ? -1
                                            : order.indexOf(placed.after);
                if (at >= 0 && ((before >= 0 && before > at) || (after >= 0 && after < at)))
                    problems.append(QStringLiteral("d%1 moved %2 out from between %3 and %4 in %5")
                                        .arg(d.index)
                                        .arg(placed.tag, placed.before, placed.after, name));
            }
        }
        // The server holds what the devices show.
        const auto held = m_server->entity(kOwner, spaceText(), QStringLiteral("object"),
                                           (object == 0 ? m_devices.front().controller->brief()->id : m_card)
                                               .toString(QUuid::WithoutBraces)
                                               .toUpper());
        QStringList onServer;
        if (held) {
            WorkspaceObject o{.kind =
                                  object == 0 ? WorkspaceObjectKind::brief : WorkspaceObjectKind::comment};
            if (object == 0)
                o.richText = QByteArray::fromBase64((*held)[u"richText"_qs].toString().toLatin1());
            else
                o.text = (*held)[u"text"_qs].toString();
            onServer = textsOf(FreeText::paragraphs(FreeText::received(o)));
        }
        if (onServer != textsOf(textOf(m_devices.front(), object)))
            problems.append(QStringLiteral("the server's %1 is not what the devices show: %2")
                                .arg(name, onServer.join(u" | "_qs)));
    }
    problems.removeDuplicates();
    if (problems.isEmpty())
        return std::nullopt;
    for (int object = 0; object < 2; ++object)
        problems.append(QStringLiteral("%1 in the end: %2")
                            .arg(object == 0 ? u"the brief"_qs : u"the card"_qs,
                                 textsOf(textOf(m_devices.front(), object)).join(u" | "_qs)));
    return problems.join(u'\n');
}

} // namespace

QString Action::describe() const {
    static const char* const kNames[] = {"type",         "change",    "delete",     "rewrite",
                                         "sync",         "offline",   "lose-reply", "restart",
                                         "return",       "backspace", "paste",      "type-during-push",
                                         "delete-typed", "undo",      "redo"};
    return QStringLiteral("%1 d%2 %3 %4")
        .arg(QLatin1String(kNames[int(kind)]))
        .arg(device)
        .arg(object)
        .arg(a);
}

Schedule generate(unsigned long long seed, Dropping dropping, int maxActions) {
    std::mt19937_64 rng(seed);
    Schedule schedule{.seed = seed, .devices = 2 + int(rng() % 2)};
    const bool oneInFive = rng() % 5 == 0;
    schedule.dropsUnknownMembers =
        dropping == Dropping::Always || (oneInFive && dropping == Dropping::OneInFive);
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
        using Kind = Action::Kind;
        Kind kind = roll < 30   ? Kind::Type
                    : roll < 36 ? Kind::Return
                    : roll < 39 ? Kind::Backspace
                    : roll < 42 ? Kind::Paste
                    : roll < 50 ? Kind::Change
                    : roll < 53 ? Kind::Delete
                    : roll < 55 ? Kind::DeleteTyped
                    : roll < 56 ? Kind::Rewrite
                    : roll < 60 ? Kind::TypeDuringPush
                    : roll < 63 ? Kind::Undo
                    : roll < 64 ? Kind::Redo
                    : roll < 88 ? Kind::Sync
                    : roll < 93 ? Kind::Offline
                    : roll < 97 ? Kind::LoseReply
                                : Kind::Restart;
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

std::optional<QString> checkSeed(unsigned long long seed, Dropping dropping, int shrinkRuns) {
    Schedule failing = generate(seed, dropping);
    if (!run(failing).failure)
        return std::nullopt;
    // Shrink: drop stretches, then single actions, while it still fails (within a budget of runs).
    // TAVRIN_TEXTSIM_SHRINK_KEEP (words of a failure, "lost from") keeps only a failure that says
    // them, so that a shrunk schedule shows the fault the seed showed, not another on the way.
    const QString keep = qEnvironmentVariable("TAVRIN_TEXTSIM_SHRINK_KEEP");
    const auto stillFails = [&](const Schedule& schedule) {
        const std::optional<QString> failure = run(schedule).failure;
        return failure && failure->contains(keep);
    };
    int runs = 0;
    for (size_t stretch = failing.actions.size() / 2; stretch >= 1 && runs < shrinkRuns; stretch /= 2) {
        for (size_t at = 0; at + stretch <= failing.actions.size() && runs < shrinkRuns;) {
            Schedule shorter = failing;
            shorter.actions.erase(shorter.actions.begin() + std::ptrdiff_t(at),
                                  shorter.actions.begin() + std::ptrdiff_t(at + stretch));
            ++runs;
            if (stillFails(shorter))
                failing = std::move(shorter);
            else
                at += stretch;
        }
    }
    const Outcome shown = run(failing, true);
    QStringList out{
        QStringLiteral("text simulation seed %1 fails: %2")
            .arg(seed)
            .arg(shown.failure.value_or(u"(passed when shrunk)"_qs)),
        QStringLiteral("shrunk schedule (%1 devices, %2 actions%3):")
            .arg(failing.devices)
            .arg(failing.actions.size())
            .arg(failing.dropsUnknownMembers ? u", the server drops unknown members"_qs : QString())};
    for (const QString& line : shown.trace)
        out.append(u"  "_qs + line);
    // The actions themselves, to keep the schedule as a fixed case.
    out.append(u"actions:"_qs);
    for (const Action& action : failing.actions)
        out.append(u"  "_qs + action.describe());
    return out.join(u'\n');
}

} // namespace textsim
