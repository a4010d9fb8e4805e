#pragma once

#include "sync/api/CaseCard.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The replies of the four case-law endpoints. Every field is optional; a value of the wrong JSON type
// fails the whole reply (CaseLawDecoding).
struct CaseSearchReply {
    std::optional<bool> success;
    std::optional<QList<CaseCard>> results;
    std::optional<QString> error;

    bool operator==(const CaseSearchReply&) const = default;
};

struct JudgmentReply {
    std::optional<JudgmentDetail> judgment;
    std::optional<QString> error;

    bool operator==(const JudgmentReply&) const = default;
};

struct JudgmentPdfReply {
    std::optional<bool> success;
    std::optional<QString> url; // as sent; whether it may be used is the caller's question
    std::optional<bool> rendered;
    std::optional<QString> error;

    bool operator==(const JudgmentPdfReply&) const = default;
};

struct SaveJudgmentReply {
    std::optional<bool> success;
    std::optional<QString> error;

    bool operator==(const SaveJudgmentReply&) const = default;
};
