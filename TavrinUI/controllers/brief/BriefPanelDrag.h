#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <optional>

class Settings;

// The floating brief panel's stored offset and size ("briefOffsetX", "briefOffsetY", "briefWidth",
// "briefHeight"; defaults 0, 0, 760, 720) and the move and resize drags that change them. During a
// drag only the live value changes; the settings are written once, when the drag ends. A move and a
// resize each have their own live and starting values, empty outside their drag.
class BriefPanelDrag final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kOffsetXKey = "briefOffsetX";
    static constexpr auto kOffsetYKey = "briefOffsetY";
    static constexpr auto kWidthKey = "briefWidth";
    static constexpr auto kHeightKey = "briefHeight";

    explicit BriefPanelDrag(std::shared_ptr<Settings> settings, QObject* parent = nullptr);

    QPointF storedOffset() const { return m_storedOffset; }
    QSizeF storedSize() const { return m_storedSize; }
    // The live offset while a move is under way, else the stored one (not limited).
    QPointF requestedOffset() const { return m_liveOffset.value_or(m_storedOffset); }
    // The live size while a resize is under way, else the stored one.
    QSizeF currentSize() const { return m_liveSize.value_or(m_storedSize); }

    // Translation since the move began; the move starts from the stored offset as stored.
    void moveChanged(QPointF translation);
    void moveEnded();
    // Translation since the resize began; maxWidth and maxHeight as they were when it began.
    void resizeChanged(QPointF translation, qreal maxWidth, qreal maxHeight);
    void resizeEnded();

Q_SIGNALS:
    // The requested offset or the current size changed.
    void changed();

private:
    std::shared_ptr<Settings> m_settings;
    QPointF m_storedOffset;
    QSizeF m_storedSize;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_liveOffset;
    std::optional<QSizeF> m_resizeStart;
    std::optional<QSizeF> m_liveSize;
};
