#include "ActsController.h"

#include "account/InputText.h"
#include "common/ServerReach.h"
#include "core/PropertyUpdate.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

QString ActsController::rawValue(Scope scope) {
    switch (scope) {
    case Scope::All:
        return QStringLiteral("All");
    case Scope::Central:
        return QStringLiteral("Central");
    case Scope::State:
        return QStringLiteral("State");
    }
    return {};
}

std::optional<ActsController::Scope> ActsController::scopeFromRawValue(const QString& text) {
    for (Scope scope : allScopes())
        if (rawValue(scope) == text)
            return scope;
    return std::nullopt;
}

QList<ActsController::Scope> ActsController::allScopes() {
    return {Scope::All, Scope::Central, Scope::State};
}

ActsController::ActsController(BackendContext context, QObject* parent)
    : ActsController(ActsClient(std::move(context)), parent) {}

ActsController::ActsController(ActsClient client, QObject* parent)
    : QObject(parent), m_client(std::move(client)) {}

void ActsController::setScope(Scope scope) {
    updateProperty(this, m_scope, scope, &ActsController::scopeChanged);
}

void ActsController::setCurrentSection(std::optional<ActSection> section) {
    updateProperty(this, m_currentSection, std::move(section), &ActsController::currentSectionChanged);
}

void ActsController::setWithinQuery(const QString& text) {
    if (updateProperty(this, m_withinQuery, text, &ActsController::withinQueryChanged))
        refilter();
}

void ActsController::setResults(QList<ActHit> results) {
    updateProperty(this, m_results, std::move(results), &ActsController::resultsChanged);
}

void ActsController::setSearching(bool searching) {
    updateProperty(this, m_searching, searching, &ActsController::searchingChanged);
}

void ActsController::setNote(std::optional<QString> note) {
    updateProperty(this, m_note, std::move(note), &ActsController::noteChanged);
}

void ActsController::setSubmitted(const QString& submitted) {
    updateProperty(this, m_submitted, submitted, &ActsController::submittedChanged);
}

void ActsController::setSelected(std::optional<ActHit> selected) {
    updateProperty(this, m_selected, std::move(selected), &ActsController::selectedChanged);
}

void ActsController::setSections(QList<ActSection> sections, QList<LoweredSection> texts) {
    if (sections == m_sections)
        return;
    m_lowered = std::move(texts);
    m_sections = std::move(sections);
    Q_EMIT sectionsChanged();
    refilter();
}

void ActsController::setDetail(std::optional<ActDetail> detail) {
    updateProperty(this, m_detail, std::move(detail), &ActsController::detailChanged);
}

void ActsController::setLoadingAct(bool loading) {
    updateProperty(this, m_loadingAct, loading, &ActsController::loadingActChanged);
}

void ActsController::setMajorActs(QList<ActRow> rows) {
    updateProperty(this, m_majorActs, std::move(rows), &ActsController::majorActsChanged);
}

void ActsController::setLoadingMajor(bool loading) {
    updateProperty(this, m_loadingMajor, loading, &ActsController::loadingMajorChanged);
}

void ActsController::setActFailure(std::optional<QString> failure) {
    updateProperty(this, m_actFailure, std::move(failure), &ActsController::actFailureChanged);
}

QList<ActsController::LoweredSection> ActsController::lowered(const QList<ActSection>& sections) {
    QList<LoweredSection> texts;
    texts.reserve(sections.size());
    for (const ActSection& section : sections)
        texts.append({section.sectionNo.value_or(QString()).toLower(),
                      section.heading.value_or(QString()).toLower(),
                      section.bodyText.value_or(QString()).toLower()});
    return texts;
}

QList<ActSection> ActsController::filterLowered(const QList<ActSection>& sections,
                                                const QList<LoweredSection>& texts,
                                                const QString& withinQuery) {
    const QString q = withinQuery.trimmed().toLower();
    if (q.isEmpty())
        return sections;
    QList<ActSection> kept;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const LoweredSection& text = texts.at(i);
        if (text.number.startsWith(q) || text.heading.contains(q) || text.body.contains(q))
            kept.append(sections.at(i));
    }
    return kept;
}

QList<ActSection> ActsController::filterSections(const QList<ActSection>& sections,
                                                 const QString& withinQuery) {
    return filterLowered(sections, lowered(sections), withinQuery);
}

void ActsController::refilter() {
    const quint64 generation = ++m_filterGeneration;
    // Every section, or a few hundred to compare: at once. Thousands of long bodies would hold the
    // window for a few frames per keystroke.
    if (m_withinQuery.trimmed().isEmpty() || m_sections.size() < kFilterOnPoolFrom) {
        updateProperty(this, m_filtered, filterLowered(m_sections, m_lowered, m_withinQuery),
                       &ActsController::filteredSectionsChanged);
        return;
    }
    filterOnPool(generation);
}

QCoro::Task<> ActsController::filterOnPool(quint64 generation) {
    QPointer<ActsController> self(this);
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    QFuture<QList<ActSection>> filtering =
        QtConcurrent::run(&ActsController::filterLowered, m_sections, m_lowered, m_withinQuery);
    QList<ActSection> filtered = co_await filtering;
    if (!self || generation != m_filterGeneration)
        co_return;
    updateProperty(this, m_filtered, std::move(filtered), &ActsController::filteredSectionsChanged);
}

std::optional<qsizetype> ActsController::positionOf(const ActSection& section) const {
    const qsizetype exact = m_sections.indexOf(section);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections.at(i).id == section.id)
            return i;
    return std::nullopt;
}

std::optional<ActSection> ActsController::shownSection() const {
    if (!m_currentSection || !positionOf(*m_currentSection))
        return std::nullopt;
    return m_currentSection;
}

bool ActsController::canStep(int by) const {
    if (!m_currentSection || m_sections.isEmpty())
        return false;
    const auto at = positionOf(*m_currentSection);
    if (!at)
        return false;
    const qsizetype next = *at + by;
    return next >= 0 && next < m_sections.size();
}

void ActsController::step(int by) {
    if (!canStep(by))
        return;
    setCurrentSection(m_sections.at(*positionOf(*m_currentSection) + by));
}

void ActsController::closeAct() {
    ++m_actGeneration;
    setSelected(std::nullopt);
    setSections({}, {});
    setDetail(std::nullopt);
    setCurrentSection(std::nullopt);
    setActFailure(std::nullopt);
    setLoadingAct(false);
}

QCoro::Task<> ActsController::search(QString text) {
    const QString trimmed = text.trimmed();
    if (InputText::characterCount(trimmed) < 3) {
        setNote(kTooShort);
        co_return;
    }
    if (m_searching)
        co_return;
    setSearching(true);
    setNote(std::nullopt);
    setSubmitted(trimmed);

    std::optional<QString> actType;
    if (m_scope == Scope::Central)
        actType = QStringLiteral("CENTRAL");
    else if (m_scope == Scope::State)
        actType = QStringLiteral("STATE");
    QPointer<ActsController> self(this);
    auto reply = co_await m_client.search(trimmed, actType);
    if (!self)
        co_return;
    if (!reply) {
        setResults({});
        setNote(ServerReach::isUnreachable(reply.error()) ? ServerReach::message()
                                                          : kSearchFailed + describe(reply.error()));
    } else {
        QList<ActHit> results = reply->results.value_or(QList<ActHit>());
        const bool none = results.isEmpty();
        setResults(std::move(results));
        closeAct();
        if (none)
            setNote(reply->error.value_or(kNoMatch));
    }
    setSearching(false);
}

QCoro::Task<> ActsController::loadMajorActs() {
    if (!m_majorActs.isEmpty() || m_loadingMajor)
        co_return;
    setLoadingMajor(true);
    QPointer<ActsController> self(this);
    auto reply = co_await m_client.majorActs();
    if (!self)
        co_return;
    std::optional<QString> failure;
    if (reply)
        setMajorActs(reply->data.value_or(QList<ActRow>()));
    else
        failure = ServerReach::isUnreachable(reply.error())
                      ? ServerReach::message()
                      : QStringLiteral("Couldn't load the major Acts: ") + describe(reply.error());
    updateProperty(this, m_majorFailure, std::move(failure), &ActsController::majorFailureChanged);
    setLoadingMajor(false);
}

QCoro::Task<> ActsController::open(ActHit hit) {
    const quint64 generation = ++m_actGeneration;
    const QString actid = hit.actid;
    const QString key = normalizedSectionNumber(hit.sectionNo);
    setSelected(std::move(hit));
    setSections({}, {});
    setDetail(std::nullopt);
    // The section of the Act shown before must not stay under the new Act's header.
    setCurrentSection(std::nullopt);
    setActFailure(std::nullopt);
    setLoadingAct(true);

    QPointer<ActsController> self(this);
    auto reply = co_await m_client.act(actid);
    if (!self || generation != m_actGeneration)
        co_return;
    if (!reply) {
        const QString description = describe(reply.error());
        setNote(kOpenFailed + description);
        setActFailure(description);
    } else {
        QList<ActSection> sections = reply->sections.value_or(QList<ActSection>());
        // Lower-cased once per Act, off the GUI thread, so that a keystroke in the filter only
        // compares; thousands of sections would hold the window for a few frames.
        // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
        QFuture<QList<LoweredSection>> lowering = QtConcurrent::run(&ActsController::lowered, sections);
        QList<LoweredSection> texts = co_await lowering;
        if (!self || generation != m_actGeneration)
            co_return;
        setDetail(reply->act);
        std::optional<ActSection> start;
        for (const ActSection& section : sections)
            if (normalizedSectionNumber(section.sectionNo) == key) {
                start = section;
                break;
            }
        if (!start && !sections.isEmpty())
            start = sections.first();
        setSections(std::move(sections), std::move(texts));
        setWithinQuery(QString());
        setCurrentSection(std::move(start));
    }
    setLoadingAct(false);
}

QCoro::Task<> ActsController::openMajor(ActRow row) {
    ActHit hit;
    hit.id = 0;
    hit.actid = row.actid;
    hit.actTitle = row.actTitle;
    hit.actNumber = row.actNumber;
    hit.enactmentDate = row.enactmentDate;
    hit.actType = QStringLiteral("CENTRAL");
    co_await open(std::move(hit));
}

QCoro::Task<std::optional<QString>> ActsController::saveSection(ActSection section, QUuid spaceId) {
    const qint64 sectionId = section.id;
    auto reply = co_await m_client.saveSection(spaceId, sectionId);
    if (!reply) {
        const auto* server = std::get_if<SyncTransportError>(&reply.error());
        if (server && server->kind == SyncTransportError::Kind::Server && server->status == 401)
            co_return kVerifyEmail;
        co_return describe(reply.error());
    }
    if (reply->success == true)
        co_return std::nullopt;
    co_return reply->error.value_or(kSaveFailed);
}
