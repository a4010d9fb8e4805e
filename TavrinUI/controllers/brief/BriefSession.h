#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUuid>
#include <memory>
#include <optional>

class WorkspaceController;

// The brief of one project while its panel is shown. The editor is made only once the session has
// loaded (the workspace's snapshot read), so that it never starts empty over a stored brief; every
// save goes to this session's workspace, whichever project is selected by then.
class BriefSession final : public QObject {
    Q_OBJECT

public:
    explicit BriefSession(std::shared_ptr<WorkspaceController> workspace, QObject* parent = nullptr);

    QUuid projectId() const;
    bool isLoaded() const { return m_loaded; }
    // The brief's rich text as it was when the session loaded, or as a sync last replaced it;
    // nothing for a project without one.
    const std::optional<QByteArray>& initialRichText() const { return m_initialRichText; }

    // Reads the workspace (once per store) and then emits loaded(); it does not sync.
    void load();
    // Saves the whole brief. Returns at once; the save finishes also when the session is gone.
    // Saves land in the order they were asked for, so the last text wins; a text the editor has not
    // shown yet (merged in by a sync) is merged with the edit, not replaced.
    void save(QByteArray richText);
    // The editor now holds this text (it was made with it, or showed it after replaced()): the
    // text its next edit is made on.
    void editorShows(const std::optional<QByteArray>& richText);
    // Saves asked for and not yet written: the editor's text is ahead of the workspace's until they
    // are, and the text they end in comes with a replaced() of its own when a sync merged into it.
    bool isSaving() const { return !m_savesUnderWay.isEmpty(); }

Q_SIGNALS:
    void loaded();
    // After loading, the workspace's brief became another text than the editor's (a sync brought
    // a newer one from another device, or merged its paragraphs with the editor's):
    // initialRichText() holds it, for the editor to show.
    void replaced();
    // A sync kept both versions of a paragraph of the brief (typed here and on another computer).
    void bothVersionsKept();

private:
    std::shared_ptr<WorkspaceController> m_workspace;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QByteArray> m_initialRichText;
    // The text the editor holds: the one it was made with, or the last one it saved.
    std::optional<QByteArray> m_editorText;
    // Texts saved and not yet written: the refreshes they cause show them, not another device's.
    QList<QByteArray> m_savesUnderWay;
};
