#pragma once

#include "sync/api/ActsClient.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

// The state and requests of the statute screen: a search in a scope, the major central Acts, the
// Act open in the reader with its sections, the section shown and the in-Act filter, stepping
// between sections, and saving a section into a project. Failures of the reads become the one
// status line, note(); a save returns its outcome text. GUI thread only.
//
// The screen holds the controller by shared ownership, and tasks it starts keep it alive until
// they end; after every wait the controller also checks that it still exists. Replies for an Act
// that is no longer the one being opened are dropped.
class ActsController : public QObject {
    Q_OBJECT

public:
    enum class Scope { All, Central, State };
    static QString rawValue(Scope scope); // "All", "Central", "State"
    static std::optional<Scope> scopeFromRawValue(const QString& text);
    static QList<Scope> allScopes();

    explicit ActsController(BackendContext context, QObject* parent = nullptr);
    explicit ActsController(ActsClient client, QObject* parent = nullptr);

    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    const QList<ActHit>& results() const { return m_results; }
    bool searching() const { return m_searching; }
    const std::optional<QString>& note() const { return m_note; }
    const QString& submitted() const { return m_submitted; }
    const std::optional<ActHit>& selected() const { return m_selected; }
    const QList<ActSection>& sections() const { return m_sections; }
    const std::optional<ActDetail>& detail() const { return m_detail; }
    bool loadingAct() const { return m_loadingAct; }
    const std::optional<ActSection>& currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<ActSection> section);
    const QString& withinQuery() const { return m_withinQuery; }
    void setWithinQuery(const QString& text);
    const QList<ActRow>& majorActs() const { return m_majorActs; }
    bool loadingMajor() const { return m_loadingMajor; }
    // Why the major Acts could not be loaded, until a load succeeds (loadMajorActs() tries again).
    const std::optional<QString>& majorFailure() const { return m_majorFailure; }
    // Why the open Act could not be loaded (the error's description); none once one loads.
    const std::optional<QString>& actFailure() const { return m_actFailure; }

    // Every section when the trimmed, lower-cased filter is empty; otherwise, in order, the
    // sections whose number begins with it or whose heading or body holds it. In an Act of
    // kFilterOnPoolFrom sections or more a filter is worked out on the thread pool: the list
    // changes (filteredSectionsChanged) when the newest filter's result comes, and a result of
    // a filter since replaced, or of an Act since closed, is dropped.
    const QList<ActSection>& filteredSections() const { return m_filtered; }
    static constexpr qsizetype kFilterOnPoolFrom = 500;
    static QList<ActSection> filterSections(const QList<ActSection>& sections, const QString& withinQuery);

    // Where section stands in sections(): the first element equal to it, else the first with its
    // id (so that sections sent without ids still step one by one).
    std::optional<qsizetype> positionOf(const ActSection& section) const;
    // The section shown, when it belongs to the open Act.
    std::optional<ActSection> shownSection() const;
    bool canStep(int by) const;
    void step(int by);

    QCoro::Task<> search(QString text);
    QCoro::Task<> loadMajorActs();
    QCoro::Task<> open(ActHit hit);
    QCoro::Task<> openMajor(ActRow row);
    // None when saved; else the text to show.
    QCoro::Task<std::optional<QString>> saveSection(ActSection section, QUuid spaceId);

    static inline const QString kTooShort = QStringLiteral("Type at least three characters.");
    static inline const QString kNoMatch = QStringLiteral("No Acts matched.");
    static inline const QString kSearchFailed = QStringLiteral("Couldn't reach the Acts service. ");
    static inline const QString kOpenFailed = QStringLiteral("Couldn't load that Act. ");
    static inline const QString kVerifyEmail = QStringLiteral("Verify your email to save into a project.");
    static inline const QString kSaveFailed = QStringLiteral("Couldn't save this section.");

Q_SIGNALS:
    void scopeChanged();
    void resultsChanged();
    void searchingChanged();
    void noteChanged();
    void submittedChanged();
    void selectedChanged();
    void sectionsChanged();
    void detailChanged();
    void loadingActChanged();
    void currentSectionChanged();
    void withinQueryChanged();
    void filteredSectionsChanged();
    void majorActsChanged();
    void loadingMajorChanged();
    void majorFailureChanged();
    void actFailureChanged();

private:
    // A section's number, heading and body, lower-cased for the filter.
    struct LoweredSection {
        QString number;
        QString heading;
        QString body;
    };
    static QList<LoweredSection> lowered(const QList<ActSection>& sections);
    void setResults(QList<ActHit> results);
    void setSearching(bool searching);
    void setNote(std::optional<QString> note);
    void setSubmitted(const QString& submitted);
    void setSelected(std::optional<ActHit> selected);
    void setSections(QList<ActSection> sections, QList<LoweredSection> texts);
    void setDetail(std::optional<ActDetail> detail);
    void setLoadingAct(bool loading);
    void setMajorActs(QList<ActRow> rows);
    void setLoadingMajor(bool loading);
    void setActFailure(std::optional<QString> failure);
    static QList<ActSection> filterLowered(const QList<ActSection>& sections,
                                           const QList<LoweredSection>& texts, const QString& withinQuery);
    void refilter();
    QCoro::Task<> filterOnPool(quint64 generation);
    // Closes the open Act; a reply still on its way for it is dropped.
    void closeAct();

    ActsClient m_client;
    Scope m_scope = Scope::Central;
    QList<ActHit> m_results;
    bool m_searching = false;
    std::optional<QString> m_note;
    QString m_submitted;
    std::optional<ActHit> m_selected;
    QList<ActSection> m_sections;
    QList<LoweredSection> m_lowered; // parallel to m_sections
    std::optional<ActDetail> m_detail;
    bool m_loadingAct = false;
    std::optional<ActSection> m_currentSection;
    QString m_withinQuery;
    QList<ActSection> m_filtered;
    QList<ActRow> m_majorActs;
    bool m_loadingMajor = false;
    std::optional<QString> m_majorFailure;
    std::optional<QString> m_actFailure;
    quint64 m_actGeneration = 0;    // counts opens (and closes), so that late replies are recognised
    quint64 m_filterGeneration = 0; // counts filters, so that a late result is recognised
};
