/*
 * Helpers shared by the research tests: a token provider that always yields the same optional
 * token, and a minimal CaseCard for selecting a judgment without searching first.
 */
#pragma once

#include "AsyncTest.h"
#include "core/BackendContext.h"
#include "research/ResearchController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

inline TokenProvider researchToken(std::optional<QString> token) {
    return [token] {
        /* The token is passed in as a parameter, so each task keeps its own copy rather than
           pointing into a lambda that goes away after the call. */
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

inline CaseCard researchCard(const QString& source, qint64 id, const QString& title = {}) {
    CaseCard card;
    card.sourceTable = source;
    card.caseId = id;
    /* An empty title leaves the card's title at its default. */
    if (!title.isEmpty())
        card.title = title;
    return card;
}
