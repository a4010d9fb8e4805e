#pragma once

#include "brief/BriefEditorView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

namespace brieftest {

// The document's paragraphs with the bold parts in asterisks: "1. *Facts*".
inline QStringList boldMarked(const QTextDocument& document) {
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const bool bold = it.fragment().charFormat().fontWeight() > QFont::Medium;
            text += bold ? QLatin1Char('*') + it.fragment().text() + QLatin1Char('*') : it.fragment().text();
        }
        paragraphs.append(text.replace(QStringLiteral("**"), QString()));
    }
    return paragraphs;
}

inline QStringList boldMarked(const QByteArray& rtf) {
    QTextDocument document;
    BriefEditorView::readRTF(rtf, document);
    return boldMarked(document);
}

// A mouse drag by `delta` screen points from `from` (local to `widget`), in steps, with screen
// positions that do not follow the widget as it moves. `during` runs before the release.
inline void dragBy(QWidget* widget, QPoint from, QPoint delta, const std::function<void()>& during = {},
                   int steps = 4) {
    const QPointF start = widget->mapToGlobal(QPointF(from));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget->mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, start + QPointF(delta) * i / steps, Qt::LeftButton);
    if (during)
        during();
    send(QEvent::MouseButtonRelease, start + QPointF(delta), Qt::NoButton);
}

} // namespace brieftest
