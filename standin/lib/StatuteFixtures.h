#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace standin {

// How a value goes out on the wire, so that clients meet every form the backend sends.
enum class WireForm { Number, Text, Missing };

struct SectionFixture {
    QString sectionNo; // empty: sent as null
    QString heading;   // empty: sent as null
    QString bodyText;
};

// One Act of the stand-in's statute corpus. Invented sample data written for this project: the
// titles name real Acts so that searches look familiar, but every section text is our own short
// paraphrase, not the text of any statute.
struct ActFixture {
    QString actid;
    QString title;
    std::optional<QString> number;
    std::optional<QString> enactmentDate;
    QString actType; // "CENTRAL" or "STATE"
    std::optional<QString> stateName;
    QString shortNames;            // searchable abbreviations ("IPC", "CrPC")
    std::optional<int> majorOrder; // listed among the major central Acts, in this order
    WireForm sectionCountForm = WireForm::Number;
    WireForm hitIdForm = WireForm::Number;
    std::optional<QString> granularity; // "whole-act" for an Act not split into sections
    std::vector<SectionFixture> sections;
};

// The whole sample corpus; the large Acts are generated.
std::vector<ActFixture> statuteFixtures();

// Fixed ids of the fixtures that tests open.
namespace StatuteIds {
inline const QString kPenalCode = QStringLiteral("ipc-1860");
inline const QString kCriminalProcedure = QStringLiteral("crpc-1973");
inline const QString kDowryProhibition = QStringLiteral("dowry-prohibition-1961");
inline const QString kRentControl = QStringLiteral("mh-rent-control-1999");
inline const QString kMunicipalByelaws = QStringLiteral("sample-municipal-byelaws");
inline const QString kRepealing = QStringLiteral("sample-repealing-act");
inline const QString kGazetteOrdinance = QStringLiteral("sample-gazette-ordinance");
// An id made of the characters a path must keep inside its segment.
inline const QString kAwkwardId = QStringLiteral("odd/../id?x=1#frag %");
inline constexpr int kByelawSections = 4200;
inline constexpr int kOrdinanceParagraphs = 4100;
} // namespace StatuteIds

} // namespace standin
