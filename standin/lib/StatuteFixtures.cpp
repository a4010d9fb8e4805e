#include "StatuteFixtures.h"

namespace standin {

namespace {

// Each entry in sections lists a section's number, heading and text, in that order; numbers are
// strings so lettered ones such as "304B" and "498A" fit, and a "\n\n" inside the text separates
// paragraphs.
ActFixture penalCode() {
    ActFixture act;
    act.actid = StatuteIds::kPenalCode;
    act.title = QStringLiteral("Indian Penal Code");
    act.number = QStringLiteral("45");
    act.enactmentDate = QStringLiteral("1860-10-06");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("IPC penal code");
    // The majorOrder values 1 to 5 go to five of the central Acts; rentControl, gazetteOrdinance
    // and awkwardId never assign it.
    act.majorOrder = 1;
    act.sections = {
        {QStringLiteral("1"), QStringLiteral("Title and extent of operation of the Code"),
         QStringLiteral("This sample section gives the Code its name and says where it applies.")},
        {QStringLiteral("34"),
         QStringLiteral("Acts done by several persons in furtherance of common intention"),
         QStringLiteral("Sample text: where several persons act together in furtherance of a shared "
                        "intention, each is answerable for the act as if he had done it alone.")},
        {QStringLiteral("302"), QStringLiteral("Punishment for murder"),
         QStringLiteral("Sample text: whoever commits murder is punished with death or imprisonment for "
                        "life, and is also liable to fine.")},
        {QStringLiteral("304B"), QStringLiteral("Dowry death"),
         QStringLiteral("Sample text: a dowry death is the death of a woman within seven years of her "
                        "marriage, in unnatural circumstances, where she was treated with cruelty in "
                        "connection with a demand for dowry.\n\nThe punishment is imprisonment of not "
                        "less than seven years, which may extend to imprisonment for life.")},
        {QStringLiteral("406"), QStringLiteral("Punishment for criminal breach of trust"),
         QStringLiteral("Sample text: criminal breach of trust is punished with imprisonment of up to "
                        "three years, or fine, or both.")},
        {QStringLiteral("420"), QStringLiteral("Cheating and dishonestly inducing delivery of property"),
         QStringLiteral("Sample text: whoever cheats and so dishonestly induces the person deceived to "
                        "deliver property is punished with imprisonment of up to seven years and fine.")},
        {QStringLiteral("498A"),
         QStringLiteral("Husband or relative of husband subjecting a woman to cruelty"),
         QStringLiteral("Sample text: a husband or his relative who subjects a woman to cruelty is punished "
                        "with imprisonment of up to three years and fine.\n\nExplanation. Cruelty here "
                        "includes harassment to meet an unlawful demand for property.")},
    };
    return act;
}

ActFixture criminalProcedure() {
    ActFixture act;
    act.actid = StatuteIds::kCriminalProcedure;
    act.title = QStringLiteral("Code of Criminal Procedure, 1973");
    act.number = QStringLiteral("2");
    act.enactmentDate = QStringLiteral("1974-01-25");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("CrPC Cr.P.C. criminal procedure");
    act.majorOrder = 2;
    // Only this Act and repealing() assign sectionCountForm: Text here, Missing there; every other
    // Act keeps the field's default form.
    act.sectionCountForm = WireForm::Text;
    act.sections = {
        {QStringLiteral("1"), QStringLiteral("Short title, extent and commencement"),
         QStringLiteral("Sample text: this Code may be called the Code of Criminal Procedure.")},
        {QStringLiteral("125"), QStringLiteral("Order for maintenance of wives, children and parents"),
         QStringLiteral("Sample text: a Magistrate may order a person of sufficient means who neglects to "
                        "maintain his wife, child or parent to pay a monthly allowance for their "
                        "maintenance.\n\nThe allowance is payable from the date of the order or of the "
                        "application.")},
        {QStringLiteral("437"), QStringLiteral("When bail may be taken in case of non-bailable offence"),
         QStringLiteral("Sample text: a person accused of a non-bailable offence may be released on bail, "
                        "except where there are reasonable grounds to believe him guilty of a grave "
                        "offence.")},
        {QStringLiteral("438"), QStringLiteral("Direction for grant of bail to person apprehending arrest"),
         QStringLiteral("Sample text: a person who has reason to believe that he may be arrested for a "
                        "non-bailable offence may apply to the High Court or the Court of Session for a "
                        "direction that he be released on bail if arrested. This is anticipatory bail.\n"
                        "The court considers the nature of the accusation, the applicant's antecedents and "
                        "the possibility of his fleeing from justice.")},
        {QStringLiteral("482"), QStringLiteral("Saving of inherent powers of High Court"),
         QStringLiteral("Sample text: nothing in this Code limits the inherent powers of the High Court to "
                        "make orders needed to give effect to an order under the Code, to prevent abuse "
                        "of the process of any court, or otherwise to secure the ends of justice.")},
    };
    return act;
}

ActFixture dowryProhibition() {
    ActFixture act;
    act.actid = StatuteIds::kDowryProhibition;
    act.title = QStringLiteral("Dowry Prohibition Act, 1961");
    act.number = QStringLiteral("28");
    act.enactmentDate = QStringLiteral("1961-05-20");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("DP Act");
    // No section here has a lettered number or a multi-paragraph text, so this Act keeps plain
    // numeric section ids.
    act.majorOrder = 3;
    act.sections = {
        {QStringLiteral("1"), QStringLiteral("Short title, extent and commencement"),
         QStringLiteral("Sample text: this Act may be called the Dowry Prohibition Act.")},
        {QStringLiteral("2"), QStringLiteral("Definition of dowry"),
         QStringLiteral("Sample text: dowry means property or valuable security given or agreed to be given "
                        "in connection with a marriage.")},
        {QStringLiteral("3"), QStringLiteral("Penalty for giving or taking dowry"),
         QStringLiteral("Sample text: whoever gives or takes dowry, or abets its giving or taking, is "
                        "punished with imprisonment and fine.")},
        {QStringLiteral("4"), QStringLiteral("Penalty for demanding dowry"),
         QStringLiteral("Sample text: demanding dowry, directly or indirectly, is punished with "
                        "imprisonment of up to two years and fine.")},
    };
    return act;
}

// A state Act with lettered sections; its search hits carry their ids as text.
ActFixture rentControl() {
    ActFixture act;
    act.actid = StatuteIds::kRentControl;
    act.title = QStringLiteral("Maharashtra Rent Control Act, 1999");
    act.number = QStringLiteral("18");
    act.enactmentDate = QStringLiteral("2000-03-31");
    act.actType = QStringLiteral("STATE");
    act.stateName = QStringLiteral("Maharashtra");
    act.shortNames = QStringLiteral("MRC Act rent control");
    act.hitIdForm = WireForm::Text;
    // Lettered sections sit right after their numeric base ("12", "12A", "13"), so the list order
    // is the order of the Act, not a numeric or string sort.
    act.sections = {
        {QStringLiteral("1"), QStringLiteral("Short title, extent and commencement"),
         QStringLiteral("Sample text: this Act may be called the Maharashtra Rent Control Act.")},
        {QStringLiteral("12"), QStringLiteral("Landlord not to recover possession while tenant pays rent"),
         QStringLiteral("Sample text: a landlord is not entitled to recover possession of premises so long "
                        "as the tenant pays or is ready to pay the standard rent.")},
        {QStringLiteral("12A"), QStringLiteral("Eviction for non-payment of rent"),
         QStringLiteral("Sample text: a tenant who does not pay arrears of rent within ninety days of a "
                        "notice may be evicted.")},
        {QStringLiteral("13"), QStringLiteral("Unlawful charges not to be claimed"),
         QStringLiteral("Sample text: no person may claim a premium or other charge for the grant of a "
                        "tenancy beyond the standard rent.")},
        {QStringLiteral("15B"), QStringLiteral("Recovery of possession for landlord's own use"),
         QStringLiteral("Sample text: a landlord may recover possession where he reasonably and in good "
                        "faith requires the premises for his own occupation.")},
    };
    return act;
}

// More than four thousand sections, to show that a long Act opens without freezing the window.
ActFixture municipalByelaws() {
    ActFixture act;
    act.actid = StatuteIds::kMunicipalByelaws;
    act.title = QStringLiteral("Model Municipal Bye-laws (Sample), 2021");
    act.number = QStringLiteral("7");
    act.enactmentDate = QStringLiteral("2021-08-15");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("bye-laws sample municipal");
    act.majorOrder = 4;
    // Being static, the topic list is built once and reused by every call; eight topics give an
    // eight-section cycle.
    static const QStringList topics = {
        QStringLiteral("street lighting"),  QStringLiteral("drainage"),     QStringLiteral("public markets"),
        QStringLiteral("building permits"), QStringLiteral("water supply"), QStringLiteral("parks"),
        QStringLiteral("hoardings"),        QStringLiteral("road cutting"),
    };
    // Reserving the full count up front avoids repeated reallocation while thousands of sections
    // are appended.
    act.sections.reserve(StatuteIds::kByelawSections);
    for (int i = 1; i <= StatuteIds::kByelawSections; ++i) {
        // Indexing with i % 8 starts the cycle at the second topic: section 1 gets "drainage",
        // section 8 wraps to index 0, "street lighting", and section 9 is "drainage" again.
        const QString topic = topics.at(i % topics.size());
        // For i = 5 the heading is "Rule 5 on parks"; the text fills %1 and %2 with the same
        // number and topic, and its one "\n" splits it into two paragraphs.
        act.sections.push_back(
            {QString::number(i), QStringLiteral("Rule %1 on %2").arg(i).arg(topic),
             QStringLiteral("Sample bye-law %1. The municipal officer in charge of %2 keeps a register of "
                            "the permissions granted under this rule and may inspect the works at any "
                            "reasonable time.\nA person aggrieved may appeal to the commissioner within "
                            "thirty days.")
                 .arg(i)
                 .arg(topic)});
    }
    return act;
}

// An Act listed without any sections; its search hits carry no id at all.
ActFixture repealing() {
    ActFixture act;
    act.actid = StatuteIds::kRepealing;
    act.title = QStringLiteral("Sample Repealing and Amending Act, 2019");
    act.number = QStringLiteral("31");
    act.enactmentDate = QStringLiteral("2019-08-08");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("repealing amending");
    act.majorOrder = 5;
    // No sections are assigned, so the list stays empty; setting both forms to Missing means
    // neither a section count nor a hit id is sent for this Act.
    act.sectionCountForm = WireForm::Missing;
    act.hitIdForm = WireForm::Missing;
    return act;
}

// An Act that is not split into sections: one section holding the whole text, more paragraphs
// than the reader shows.
ActFixture gazetteOrdinance() {
    ActFixture act;
    act.actid = StatuteIds::kGazetteOrdinance;
    act.title = QStringLiteral("Sample Gazette Ordinance, 1950");
    // Unlike the other Acts, this one sets no number.
    act.enactmentDate = QStringLiteral("1950-01-26");
    act.actType = QStringLiteral("CENTRAL");
    act.shortNames = QStringLiteral("gazette ordinance");
    // Only this Act sets granularity, marking its single section as the whole text.
    act.granularity = QStringLiteral("whole-act");
    QStringList paragraphs;
    paragraphs.reserve(StatuteIds::kOrdinanceParagraphs);
    // Paragraphs are numbered from 1 so the last one reads "Paragraph kOrdinanceParagraphs", which
    // makes truncation by the reader easy to see.
    for (int i = 1; i <= StatuteIds::kOrdinanceParagraphs; ++i)
        paragraphs << QStringLiteral("Paragraph %1 of the sample ordinance, printed as one continuous block.")
                          .arg(i);
    // The single section has an empty number and heading; joining with '\n' gives
    // kOrdinanceParagraphs lines in one block of text.
    act.sections = {{QString(), QString(), paragraphs.join(u'\n')}};
    return act;
}

// An Act whose id holds "/", "..", "?", "#", a space and "%": it must be reached as itself.
ActFixture awkwardId() {
    // Only actid, title, type, state and one section are set; number and enactmentDate are left
    // empty.
    ActFixture act;
    act.actid = StatuteIds::kAwkwardId;
    act.title = QStringLiteral("Sample Act with an Awkward Identifier");
    act.actType = QStringLiteral("STATE");
    act.stateName = QStringLiteral("Kerala");
    act.shortNames = QStringLiteral("awkward identifier");
    act.sections = {{QStringLiteral("1"), QStringLiteral("Only section"),
                     QStringLiteral("Sample text reached through an id that holds path characters.")}};
    return act;
}

} // namespace

// Every call rebuilds all eight Acts, including the thousands of generated bye-law sections, and
// returns them by value in this fixed order.
std::vector<ActFixture> statuteFixtures() {
    return {penalCode(),        criminalProcedure(), dowryProhibition(), rentControl(),
            municipalByelaws(), repealing(),         gazetteOrdinance(), awkwardId()};
}

} // namespace standin
