#pragma once

#include <QString>
#include <optional>

// One judgment of a case-law search reply.
struct CaseCard {
    qint64 caseId = 0;                  // its number within its source table
    std::optional<QString> sourceTable; // sent back as "source"
    std::optional<QString> citation;
    std::optional<QString> title;
    std::optional<QString> court;
    std::optional<QString> courtBadge; // "SC" marks the Supreme Court
    std::optional<QString> judgmentDate;
    std::optional<QString> bench;
    std::optional<QString> summary;
    std::optional<QString> headnote;
    std::optional<double> similarity;

    // "<source table or ?>-<case id>": the identity results are listed and compared by.
    QString id() const { return sourceTable.value_or(QStringLiteral("?")) + u'-' + QString::number(caseId); }
    // The "source" a request about this judgment sends: the source table, or empty text.
    QString source() const { return sourceTable.value_or(QString()); }

    bool operator==(const CaseCard&) const = default;
};

// The full record of one judgment.
struct JudgmentDetail {
    std::optional<QString> citation;
    std::optional<QString> title;
    std::optional<QString> court;
    std::optional<QString> judgmentDate;
    std::optional<QString> bench;
    std::optional<QString> summary;
    std::optional<QString> headnote;
    std::optional<QString> judgmentText;

    bool operator==(const JudgmentDetail&) const = default;
};
