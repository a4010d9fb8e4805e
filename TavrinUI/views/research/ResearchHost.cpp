/*
 * Builds the widget for research mode. When both a backend context and a project are given, it
 * creates a controller and a ResearchView that fills the host. Otherwise it shows a centred notice
 * and a back button that calls onDone.
 */
#include "ResearchHost.h"

#include "ResearchPanel.h"
#include "ResearchView.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"

#include <QVBoxLayout>

ResearchHost::ResearchHost(std::optional<BackendContext> context, std::optional<Project> project,
                           std::function<void()> onDone, QWidget* parent, QNetworkAccessManager* network)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both are required. The early return leaves m_notice and m_back null, and focus reaches the
    // screen through the focus proxy.
    if (context && project) {
        auto controller = ResearchController::create(*context, project->id, project->title, network);
        m_screen = new ResearchView(std::move(controller), std::move(onDone), this);
        layout->addWidget(m_screen);
        setFocusProxy(m_screen);
        return;
    }
    layout->addStretch(1);
    m_notice = new ContentUnavailableView(QString(), QString(), QString(), this);
    // A context without a project asks for a project. Without a context, the notice asks the user
    // to sign in, whether or not a project was given.
    showPanel(m_notice,
              context ? QStringLiteral("Select a project first")
                      : QStringLiteral("Sign in to search case law"),
              QStringLiteral("books.vertical"), QString());
    m_notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(m_notice);
    m_back = new FlatButton(
        QStringLiteral("Back to Library"),
        FlatButton::prominent(palette().color(QPalette::Highlight), textStyleFont(TextStyle::Body), 34),
        this);
    m_back->setMinimumWidth(160);
    setFocusProxy(m_back);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // onDone is moved into the lambda, since the screen branch has already returned. It is checked
    // first because calling an empty std::function throws std::bad_function_call.
    connect(m_back, &FlatButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
}

std::shared_ptr<ResearchController> ResearchHost::controller() const {
    return m_screen ? m_screen->controller() : nullptr;
}
