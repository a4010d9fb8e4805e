#include "ActsScreenState.h"

#include "ActsTexts.h"
#include "account/InputText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {

// Keeps the controller alive until the operation it started has ended.
QCoro::Task<> holding(std::shared_ptr<ActsController> controller, QCoro::Task<> operation) {
    co_await std::move(operation);
    controller.reset();
}

void putOnPasteboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace

ActsScreenState::ActsScreenState(std::shared_ptr<ActsController> controller, ActsScreenOptions options,
                                 QObject* parent)
    : QObject(parent), m_controller(std::move(controller)), m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : Clock::system()), m_showIndex(m_options.showIndex) {}

void ActsScreenState::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
}

bool ActsScreenState::canSearch() const {
    return InputText::characterCount(InputText::trimmedHorizontally(m_query)) > 2;
}

void ActsScreenState::setShowIndex(bool show) {
    if (show == m_showIndex)
        return;
    m_showIndex = show;
    Q_EMIT showIndexChanged();
}

void ActsScreenState::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void ActsScreenState::setCopied(std::optional<QString> text) {
    if (text == m_copied)
        return;
    m_copied = std::move(text);
    const quint64 generation = ++m_toastGeneration;
    Q_EMIT copiedChanged();
    if (m_copied)
        clearToastLater(generation);
}

QCoro::Task<> ActsScreenState::clearToastLater(quint64 generation) {
    QPointer<ActsScreenState> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(std::chrono::seconds(2));
    // A newer text restarted the wait; a screen that went away has nothing to clear.
    if (!self || generation != m_toastGeneration)
        co_return;
    setCopied(std::nullopt);
}

void ActsScreenState::runSearch() {
    holding(m_controller, m_controller->search(m_query));
}

void ActsScreenState::scopeChanged() {
    if (m_controller->submitted().isEmpty())
        return;
    holding(m_controller, m_controller->search(m_query));
}

void ActsScreenState::runSuggestion(const QString& text) {
    setQuery(text);
    holding(m_controller, m_controller->search(text));
}

void ActsScreenState::openHit(const ActHit& hit) {
    holding(m_controller, m_controller->open(hit));
}

void ActsScreenState::openMajor(const ActRow& row) {
    holding(m_controller, m_controller->openMajor(row));
}

void ActsScreenState::loadMajorActs() {
    holding(m_controller, m_controller->loadMajorActs());
}

void ActsScreenState::selectSection(const ActSection& section) {
    m_controller->setCurrentSection(section);
}

void ActsScreenState::clearFilter() {
    m_controller->setWithinQuery(QString());
}

void ActsScreenState::toggleIndex() {
    setShowIndex(!m_showIndex);
}

void ActsScreenState::stepSection(int by) {
    m_controller->step(by);
}

void ActsScreenState::copySectionText() {
    const auto section = m_controller->shownSection();
    const auto& hit = m_controller->selected();
    if (!section || !hit)
        return;
    putOnPasteboard(ActsTexts::sectionCopyText(*section, *hit, m_controller->detail()));
    setCopied(kSectionCopied);
}

void ActsScreenState::copySectionCitation() {
    const auto section = m_controller->shownSection();
    const auto& hit = m_controller->selected();
    if (!section || !hit)
        return;
    putOnPasteboard(ActsTexts::sectionCitation(*section, *hit, m_controller->detail()));
    setCopied(kCitationCopied);
}

void ActsScreenState::copyActCitation() {
    const auto& hit = m_controller->selected();
    if (!hit)
        return;
    // The section being read, not the one the search found: the header stands over the shown text.
    putOnPasteboard(ActsTexts::actCitation(m_controller->shownSection(), *hit, m_controller->detail()));
    setCopied(kCitationCopied);
}

void ActsScreenState::saveToProject() {
    const auto section = m_controller->shownSection();
    if (!section || m_saving)
        return;
    if (!m_options.saveTargetProject) {
        setCopied(kNoProject);
        return;
    }
    setSaving(true);
    const auto& hit = m_controller->selected();
    std::optional<QString> filedTitle;
    if (hit)
        filedTitle = ActsTexts::sectionCitation(*section, *hit, m_controller->detail());
    save(*section, std::move(filedTitle), *m_options.saveTargetProject);
}

QCoro::Task<> ActsScreenState::save(ActSection section, std::optional<QString> filedTitle, QUuid project) {
    QPointer<ActsScreenState> self(this);
    const std::shared_ptr<ActsController> controller = m_controller;
    const std::function<void()> onDidSave = m_options.onDidSave;
    const auto findSaved = m_options.findSaved;
    const auto openSaved = m_options.openSaved;
    // A section the project already holds is opened there rather than filed a second time.
    if (findSaved && filedTitle) {
        const std::optional<QUuid> existing = co_await findSaved(*filedTitle);
        if (existing) {
            if (self) {
                setSaving(false);
                setCopied(kAlreadySaved);
            }
            if (openSaved)
                openSaved(*existing);
            co_return;
        }
    }
    const std::optional<QString> failure = co_await controller->saveSection(std::move(section), project);
    if (self) {
        setSaving(false);
        setCopied(failure ? *failure : kSaved);
    }
    if (!failure && onDidSave)
        onDidSave();
}
