// One whole process for the cold-start figure: starts the program as tavrin's main does, with no one
// signed in, and exits once the sign-in screen has painted. Run by start_bench, which times it from
// start to exit against pdf_first_page --bare (an empty Qt window's start, first paint and exit).

#include "RootView.h"
#include "SignInView.h"
#include "TavrinApp.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>

namespace {

// Quits once a paint reaches the sign-in screen or a widget inside it. The rest of that paint runs
// before the queued quit, so the whole screen has been drawn.
class SignInPainted : public QObject {
public:
    explicit SignInPainted(const TavrinApp& tavrin) : m_tavrin(tavrin) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_quitting) {
            SignInView* signIn = m_tavrin.rootView().signInView();
            auto* widget = qobject_cast<QWidget*>(watched);
            if (signIn && widget && (widget == signIn || signIn->isAncestorOf(widget))) {
                m_quitting = true;
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const TavrinApp& m_tavrin;
    bool m_quitting = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    TavrinApp tavrin;
    SignInPainted painted(tavrin);
    app.installEventFilter(&painted);
    // A saved sign-in would open the library instead; the figure is for the first screen of a new user.
    QTimer::singleShot(30000, &app, [] {
        std::fprintf(stderr, "the sign-in screen did not paint within 30 s\n");
        QCoreApplication::exit(1);
    });
    tavrin.show();
    return app.exec();
}
