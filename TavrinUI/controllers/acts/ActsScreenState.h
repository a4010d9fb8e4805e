#pragma once

#include "ActsController.h"
#include "core/Clock.h"

#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// What the statute screen's host hands it when it builds the screen.
struct ActsScreenOptions {
    bool showIndex = true;
    // The project that "Save to project" saves into; none when no project is selected.
    std::optional<QUuid> saveTargetProject;
    // Called after a successful save (the host refreshes the project's documents).
    std::function<void()> onDidSave;
    // The document of the save target that already holds the section filed under a title (the
    // section's citation, as the backend titles a saved section), as the backend lists the project's
    // documents now; none when there is none or it cannot tell. None given: every save files a copy.
    std::function<QCoro::Task<std::optional<QUuid>>(QString title)> findSaved;
    // Opens a document of the save target (the one findSaved found).
    std::function<void(QUuid document)> openSaved;
    // Whether the section toolbar has "Save to project".
    bool showSaveAction = false;
    // Leaves statute mode.
    std::function<void()> onDone;
    // The clock of the toast's 2 s; the system clock when none.
    std::shared_ptr<Clock> clock;
};

// The statute screen's own state beside its controller (the search field's text, the index
// column's flag, the save in flight, the toast) and the actions of its buttons. No widgets: the
// screen shows this state and calls these actions. GUI thread only.
//
// Operations on the controller run to their end even when the screen goes away: each holds the
// controller, and a save still calls onDidSave on success.
class ActsScreenState : public QObject {
    Q_OBJECT

public:
    ActsScreenState(std::shared_ptr<ActsController> controller, ActsScreenOptions options,
                    QObject* parent = nullptr);

    ActsController& controller() const { return *m_controller; }
    const std::shared_ptr<ActsController>& sharedController() const { return m_controller; }
    const ActsScreenOptions& options() const { return m_options; }

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    // The trimmed query has more than two characters.
    bool canSearch() const;
    bool showIndex() const { return m_showIndex; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& copied() const { return m_copied; }
    bool hasSaveAction() const { return m_options.showSaveAction; }

    void runSearch();
    // A change of the controller's scope searches again when a search was submitted.
    void scopeChanged();
    void runSuggestion(const QString& text);
    void openHit(const ActHit& hit);
    void openMajor(const ActRow& row);
    void loadMajorActs();
    void selectSection(const ActSection& section);
    void clearFilter();
    void toggleIndex();
    void stepSection(int by);
    // The copies and the save act on the section shown under the open Act's header, and on
    // nothing when there is none.
    void copySectionText();
    void copySectionCitation();
    void copyActCitation();
    void saveToProject();

    static inline const QString kSectionCopied = QStringLiteral("Section copied");
    static inline const QString kCitationCopied = QStringLiteral("Citation copied");
    static inline const QString kNoProject = QStringLiteral("Open a project first");
    static inline const QString kSaved = QStringLiteral("Saved to project");
    static inline const QString kAlreadySaved = QStringLiteral("Already saved in this project");

Q_SIGNALS:
    void queryChanged();
    void showIndexChanged();
    void savingChanged();
    void copiedChanged();

private:
    void setShowIndex(bool show);
    void setSaving(bool saving);
    // Shows text as the toast, which goes 2 s after its last change.
    void setCopied(std::optional<QString> text);
    QCoro::Task<> clearToastLater(quint64 generation);
    QCoro::Task<> save(ActSection section, std::optional<QString> filedTitle, QUuid project);

    std::shared_ptr<ActsController> m_controller;
    ActsScreenOptions m_options;
    std::shared_ptr<Clock> m_clock;
    QString m_query;
    bool m_showIndex = true;
    bool m_saving = false;
    std::optional<QString> m_copied;
    quint64 m_toastGeneration = 0;
};
