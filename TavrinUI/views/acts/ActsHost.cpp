/*
 * Builds what statute mode shows. With a backend context, it shows a search screen over a new
 * controller, and that screen takes focus. Without one, it shows a sign-in notice and a back
 * button, centred between two equal stretches.
 */
#include "ActsHost.h"

#include "ActsSearchView.h"
#include "design/DesignFont.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"

#include <QVBoxLayout>

ActsHost::ActsHost(std::optional<BackendContext> context, ActsScreenOptions options, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (context) {
        m_screen = new ActsSearchView(std::make_shared<ActsController>(*context), std::move(options), this);
        layout->addWidget(m_screen);
        setFocusProxy(m_screen);
        return;
    }
    layout->addStretch(1);
    m_notice = new ContentUnavailableView(QStringLiteral("books.vertical"),
                                          QStringLiteral("Sign in to search Acts"), QString(), this);
    // The Maximum vertical policy keeps the notice at its natural height, so the stretches above
    // and below centre it with the button.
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
    // onDone is moved out of the options into the click handler. It may be empty, so it is tested
    // before each call.
    connect(m_back, &FlatButton::clicked, this, [onDone = std::move(options.onDone)] {
        if (onDone)
            onDone();
    });
}
