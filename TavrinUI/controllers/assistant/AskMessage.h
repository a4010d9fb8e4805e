#pragma once

#include <QList>
#include <QString>
#include <QUuid>

// A document an answer cites, with the pages the backend gave (possibly none).
struct AskSource {
    QUuid id; // made when the source arrives; the backend sends none
    QString name;
    QList<int> pages;

    bool operator==(const AskSource&) const = default;
};

// One entry of a project's chat.
struct AskMessage {
    enum class Role { User, Assistant };

    QUuid id;
    Role role = Role::User;
    // The question or action title; for an answer the text streamed so far, or a failure sentence.
    QString text;
    QList<AskSource> sources; // empty for questions

    bool operator==(const AskMessage&) const = default;
};
