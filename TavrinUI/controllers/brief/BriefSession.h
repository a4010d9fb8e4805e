#pragma once

#include <QByteArray>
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
    // The brief's rich text as it was when the session loaded; nothing for a project without one.
    const std::optional<QByteArray>& initialRichText() const { return m_initialRichText; }

    // Reads the workspace (once per store) and then emits loaded(); it does not sync.
    void load();
    // Saves the whole brief. Returns at once; the save finishes also when the session is gone.
    // Saves land in the order they were asked for, so the last text wins.
    void save(QByteArray richText);

Q_SIGNALS:
    void loaded();

private:
    std::shared_ptr<WorkspaceController> m_workspace;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QByteArray> m_initialRichText;
};
