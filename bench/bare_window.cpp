// The anchor of the cold-start figure: what any Qt Widgets program costs to start, show an empty window
// and exit. It links Qt Widgets only (none of the program's own libraries, nor the Qt modules they
// use), shows an empty window of the given size (default 1200x800, the program's first window size),
// and exits normally after its first paint. Run by start_bench: ./bare_window [WIDTHxHEIGHT]

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// Quits at the first paint of the object it watches.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QSize size(1200, 800);
    if (app.arguments().size() > 1) {
        const QStringList parts = app.arguments().at(1).split(QLatin1Char('x'));
        if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0) {
            std::fprintf(stderr, "usage: bare_window [WIDTHxHEIGHT]\n");
            return 2;
        }
        size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    FirstPaint firstPaint;
    QWidget window;
    window.resize(size);
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
