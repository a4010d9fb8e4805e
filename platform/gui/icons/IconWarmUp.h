#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The first screen that shows a set of icons would otherwise read and decode their SVG files, and load
// Qt's image-format plugins, on the GUI thread while the user waits for it. IconWarmUp does that work
// ahead: the plugins load on a pool thread, and each icon shape is decoded into Qt's icon cache in a turn
// of its own of the event loop (one small SVG a turn, so no turn holds the window).
class IconWarmUp : public QObject {
    Q_OBJECT
public:
    struct Shape {
        QString systemName;
        int size = 0; // device-independent pixels, as asked of SystemIcons::tinted
    };

    IconWarmUp(QList<Shape> shapes, qreal devicePixelRatio, QObject* parent = nullptr);

    // Starts the plugin load and the chain of turns; a second call does nothing.
    void start();
    bool isFinished() const { return m_next >= m_shapes.size() && m_started; }

    // Loads Qt's image-format plugins on a pool thread (QImageReader is reentrant).
    static void loadImageFormatsInBackground();

Q_SIGNALS:
    void finished();

private:
    void prepareNext();

    QList<Shape> m_shapes;
    qreal m_ratio;
    qsizetype m_next = 0;
    bool m_started = false;
};
