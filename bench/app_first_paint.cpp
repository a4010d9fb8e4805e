// One whole process for the cold-start figure: starts the program as tavrin's main does, with no one
// signed in, and exits once the sign-in screen has painted (its first paint), or with --complete once it
// has painted complete (the sample illustration's cards, drawn on a pool thread, included). Run by
// start_bench, which times it from start to exit against bare_window (an empty Qt window's start,
// first paint and exit).

#include "FontConfigPreload.h"
#include "RootView.h"
#include "SignInBrandColumn.h"
#include "SignInView.h"
#include "TavrinApp.h"
#include "pdfengine/PdfEngineThreads.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// Quits once a paint reaches the sign-in screen or a widget inside it (with `complete`, once everything
// it shows is ready to paint). The rest of that paint runs before the queued quit, so the whole screen
// has been drawn.
class SignInPainted : public QObject {
public:
    SignInPainted(const TavrinApp& tavrin, bool complete) : m_tavrin(tavrin), m_complete(complete) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_quitting) {
            SignInView* signIn = m_tavrin.rootView().signInView();
            auto* widget = qobject_cast<QWidget*>(watched);
            if (signIn && widget && (widget == signIn || signIn->isAncestorOf(widget)) && ready(*signIn)) {
                m_quitting = true;
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool ready(const SignInView& signIn) const {
        if (!m_complete)
            return true;
        const QList<SignInBrandColumn*> columns = signIn.findChildren<SignInBrandColumn*>();
        return std::all_of(columns.begin(), columns.end(), [](const SignInBrandColumn* column) {
            return !column->isVisible() || column->isComplete();
        });
    }

    const TavrinApp& m_tavrin;
    const bool m_complete;
    bool m_quitting = false;
};

} // namespace

int main(int argc, char* argv[]) {
    int code = 0;
    {
        const FontConfigPreload fonts;
        QApplication app(argc, argv);
        const bool complete = app.arguments().contains(QStringLiteral("--complete"));
        QLoggingCategory::setFilterRules(QStringLiteral("qt.pdf.search.warning=false"));
        QApplication::setOrganizationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
        PdfEngineThreads::leaveRunningWorkAtExit();
        TavrinApp tavrin;
        SignInPainted painted(tavrin, complete);
        app.installEventFilter(&painted);
        // A saved sign-in would open the library instead; the figure is for the first screen of a new
        // user.
        QTimer::singleShot(30000, &app, [] {
            std::fprintf(stderr, "the sign-in screen did not paint within 30 s\n");
            QCoreApplication::exit(1);
        });
        tavrin.show();
        code = app.exec();
    }
    return PdfEngineThreads::exitProcess(code);
}
