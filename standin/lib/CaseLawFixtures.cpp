#include "CaseLawFixtures.h"

namespace standin {

namespace {

// Source-table name for Supreme Court fixtures, used both as each sc() fixture's source and as the
// first entry of caseLawSources(). It contains only lowercase letters and an underscore, which the
// PDF download route's path pattern [a-z_]+ requires, so any new name must keep to that alphabet.
const QString kSc = QStringLiteral("sc_judgments");
// Source-table name for High Court fixtures, the second entry of caseLawSources(). Like kSc it
// must keep to lowercase letters and underscores so that a PDF link built from it matches the
// download route's pattern.
const QString kHc = QStringLiteral("hc_judgments");
// Court name shared by every sc() fixture. High Court fixtures take their court name from each
// hc() call instead, because they come from several courts.
const QString kSupremeCourt = QStringLiteral("Supreme Court of India");

// Builds a Supreme Court fixture. The source is always kSc, the badge always "SC", idAsText always
// false so the search reply sends the id as a JSON number, and the PDF counts as official unless
// the last argument says otherwise. The narrow strings are decoded as UTF-8, which keeps the em
// dashes in the headnotes intact.
JudgmentFixture sc(qint64 id, const char* citation, const char* title, const char* date, const char* bench,
                   const char* headnote, const char* summary, const char* text, bool officialPdf = true) {
    // The braces fill JudgmentFixture positionally in the struct's declared order: source, id,
    // idAsText, citation, title, court, courtBadge, judgmentDate, bench, headnote, summary, text,
    // officialPdf. Most of these are QStrings, so reordering the struct's fields would still
    // compile but would silently put values into the wrong fields.
    return JudgmentFixture{kSc,
                           id,
                           false,
                           QString::fromUtf8(citation),
                           QString::fromUtf8(title),
                           kSupremeCourt,
                           QStringLiteral("SC"),
                           QString::fromUtf8(date),
                           QString::fromUtf8(bench),
                           QString::fromUtf8(headnote),
                           QString::fromUtf8(summary),
                           QString::fromUtf8(text),
                           officialPdf};
}

// Builds a High Court fixture. Unlike sc(), the court name is the second argument, idAsText is
// always true, and the PDF counts as rendered from the text unless officialPdf is passed as true.
// For example, hc(2001, ...) goes out in a search result as case_id "2001", and its PDF reply
// reports rendered: true.
JudgmentFixture hc(qint64 id, const char* court, const char* citation, const char* title, const char* date,
                   const char* bench, const char* headnote, const char* summary, const char* text,
                   bool officialPdf = false) {
    // Same positional order as in sc(), so any change to JudgmentFixture's field order must be
    // made in both helpers.
    return JudgmentFixture{kHc,
                           id,
                           true,
                           QString::fromUtf8(citation),
                           QString::fromUtf8(title),
                           QString::fromUtf8(court),
                           QStringLiteral("HC"),
                           QString::fromUtf8(date),
                           QString::fromUtf8(bench),
                           QString::fromUtf8(headnote),
                           QString::fromUtf8(summary),
                           QString::fromUtf8(text),
                           officialPdf};
}

// Produces the corpus by value; its only caller stores the result in a function-local static, so
// the list is built once per process on first use.
std::vector<JudgmentFixture> build() {
    // Holds sixteen Supreme Court fixtures with ids 101 to 116 and seventeen High Court fixtures
    // with ids 2001 to 2017, so a source and id pair picks at most one entry. Every date is ISO
    // 8601 at UTC midnight. Several entries cover edge cases on purpose: 110 and 2014 have an
    // empty summary, and 112 has an empty summary and an empty text and no official PDF, so its
    // rendered PDF comes from nothing. Entry 113 uses CRLF line breaks, 115 lacks an official PDF,
    // and 2007 overrides hc()'s default to claim one.
    std::vector<JudgmentFixture> all{
        sc(101, "(2021) 3 TSR 214", "Ravindra Kelkar v. State of Maharashtra", "2021-03-18T00:00:00Z",
           "A. N. Varma, J.; S. K. Bhaduri, J.",
           "Bail — parity — where the co-accused with an identical role has been enlarged on bail, the "
           "court must record reasons for refusing parity.",
           "Summary:\n## Facts\n- The appellant was arrested in a commercial dispute over unpaid goods.\n"
           "- **Held:** Appeal allowed; bail granted on parity with the co-accused.\n"
           "Ratio: parity is a weighty consideration, not an absolute rule.",
           "The appellant challenges the refusal of regular bail by the High Court.\n\nThe co-accused, "
           "attributed the very same role, was enlarged on bail by the Sessions Court. The High Court did "
           "not advert to the ground of parity.\n\nParity is not a rule of law, but a court that declines it "
           "must say why the cases differ. The appeal is allowed and the appellant is released on bail."),
        sc(102, "(2019) 6 TSR 77", "Meenakshi Iyer v. Union of Bharatvarsh", "2019-03-14T00:00:00Z",
           "P. R. Menon, CJI; D. S. Rathore, J.; L. Fernandes, J.",
           "Proportionality — a restriction on a fundamental right must be suitable, necessary and "
           "balanced against its effect on the right.",
           "Summary:\n## Issue\n- Whether a blanket ban on street vending in heritage zones is valid.\n"
           "- **Held:** The ban fails the test of proportionality.\n"
           "Ratio: the test of proportionality governs restrictions on the freedom of trade.",
           "The petitioners are licensed street vendors displaced by a blanket notification.\n\nA measure "
           "that restricts a fundamental right must pursue a legitimate aim, be suitable, be the least "
           "restrictive of the effective options and be balanced.\n\nThe notification fails the necessity "
           "stage. It is set aside."),
        sc(103, "(2020) 2 TSR 305", "Kaveri Infra Projects Ltd. v. Deccan Power Board",
           "2020-01-22T00:00:00Z", "R. Chandrachur, J.; M. Qureshi, J.",
           "Arbitration — setting aside — patent illegality does not permit the court to re-appreciate "
           "evidence.",
           "## Arbitration\n- **Held:** The High Court erred in reweighing the evidence.\n"
           "Ratio: an award is not set aside for an error of fact that a reasonable tribunal could make.",
           "The award in favour of the contractor was set aside by the High Court.\n\nThe court under "
           "section 34 does not sit in appeal. Patent illegality must appear on the face of the award.\n\n"
           "The appeal is allowed and the award restored."),
        sc(104, "(2018) 9 TSR 12", "Harbans Lal Chaddha v. Ludhiana Cooperative Bank", "2018-11-05T00:00:00Z",
           "K. J. Sethi, J.; A. Balasubramanian, J.",
           "Cheque dishonour — section 138 — the presumption of a legally enforceable debt is rebuttable "
           "on a preponderance of probabilities.",
           "Summary:\n- **Held:** The accused rebutted the presumption.\n"
           "Standard of proof: preponderance of probabilities, not proof beyond reasonable doubt.",
           "The accused was convicted for the dishonour of a cheque issued as security.\n\nThe presumption "
           "under section 139 may be rebutted by probable defence evidence. The accused discharged that "
           "burden.\n\nThe conviction is set aside."),
        sc(105, "(2022) 1 TSR 440", "Sunanda Ghosh v. Anirban Ghosh", "2022-02-09T00:00:00Z",
           "N. Padmanabhan, J.; H. Gill, J.",
           "Maintenance — a wife who earns a modest income is not disentitled to maintenance that keeps "
           "her in the standard of the matrimonial home.",
           "Summary:\n## Facts\n- The wife earned a part-time salary as a tutor.\n"
           "- **Held:** Maintenance enhanced.\nPrinciple: the standard of living of the matrimonial home "
           "guides the amount.",
           "The husband contends that the wife is self-sufficient.\n\nA modest income does not bar "
           "maintenance; the object is to prevent destitution and preserve the standard she enjoyed.\n\n"
           "The award is enhanced."),
        sc(106, "(2017) 4 TSR 198", "Gram Panchayat Sonegaon v. Vidarbha Minerals Ltd.",
           "2017-07-27T00:00:00Z", "S. Mukherjee, J.; V. Kamath, J.",
           "Environmental clearance — public hearing — a clearance granted without a genuine public hearing "
           "is vitiated.",
           "Summary:\n- **Held:** The clearance is quashed.\n"
           "Ratio: a public hearing is not an empty formality; objections must be considered.",
           "The villagers objected to an open-cast mine. The record shows the hearing was held at a place "
           "the villagers could not reach.\n\nThe clearance is quashed with liberty to hold a fresh "
           "hearing."),
        sc(107, "(2023) 2 TSR 51", "Farida Begum v. State of Uttar Kosala", "2023-04-11T00:00:00Z",
           "A. N. Varma, J.; R. Chandrachur, J.",
           "Anticipatory bail — no fixed time limit — protection may last till the end of the trial.",
           "Summary:\n## Held\n- Anticipatory bail need not be limited in time.\n"
           "Conditions: the court may impose conditions suited to the case.",
           "The question referred is whether anticipatory bail must be limited to a fixed period.\n\nThe "
           "protection may continue till the end of the trial unless the court, for reasons, limits it."),
        sc(108, "(2016) 8 TSR 333", "Lakshmi Narayan Trust v. Commissioner of Endowments",
           "2016-09-19T00:00:00Z", "D. S. Rathore, J.; P. K. Sinha, J.",
           "Natural justice — an order affecting civil rights passed without notice is void.",
           "- **Held:** The order of supersession is set aside.\nRatio: audi alteram partem applies to "
           "administrative orders with civil consequences.",
           "The trust's board was superseded without a hearing. An order with civil consequences must "
           "follow notice and hearing.\n\nThe order is set aside."),
        sc(109, "(2020) 7 TSR 88", "Union of Bharatvarsh v. Col. Rajbir Singh (Retd.)",
           "2020-10-02T00:00:00Z", "L. Fernandes, J.; M. Qureshi, J.",
           "Service law — disability pension — a disability not noted at entry is presumed attributable "
           "to service.",
           "Summary:\n- **Held:** Disability pension payable.\nPresumption: arises in favour of the member.",
           "The respondent was invalided out with a disability not noted at his entry into service.\n\nThe "
           "presumption of attribution was not rebutted. The appeal is dismissed."),
        sc(110, "(2015) 5 TSR 260", "Rukmini Devi v. Shankar Lal", "2015-05-08T00:00:00Z",
           "K. J. Sethi, J.; S. Mukherjee, J.",
           "Specific performance — readiness and willingness must be proved throughout, not only on the "
           "date of the suit.",
           "",
           "The purchaser sued for specific performance of an agreement to sell.\n\nReadiness and "
           "willingness is a continuing requirement. The purchaser failed to prove funds. The decree is "
           "reversed."),
        sc(111, "(2021) 9 TSR 17", "Arjun Malhotra v. State (NCT of Indraprastha)", "2021-12-01T00:00:00Z",
           "N. Padmanabhan, J.; A. Balasubramanian, J.",
           "Evidence — electronic records — a certificate under section 65B is a condition of admissibility "
           "of secondary electronic evidence.",
           "Summary:\n## Evidence\n- **Held:** Call records without a certificate are inadmissible.\n"
           "Exception: the original device itself may be produced.",
           "The prosecution relied on printouts of call records.\n\nWithout the certificate the printouts "
           "are inadmissible. The conviction cannot rest on them."),
        sc(112, "(2019) 2 TSR 402", "Saraswati Educational Society v. State of Karnavati",
           "2019-02-26T00:00:00Z", "P. R. Menon, CJI; V. Kamath, J.",
           "Writ jurisdiction — a private unaided school performing a public duty is amenable to writ "
           "jurisdiction for that duty.",
           "", "", false),
        sc(113, "(2022) 6 TSR 199", "Deepa Raghavan v. Raghavan Krishnan", "2022-08-16T00:00:00Z",
           "H. Gill, J.; S. K. Bhaduri, J.",
           "Custody of child — welfare of the child is the paramount consideration, above the rights of "
           "either parent.",
           "Summary:\r\n## Facts\r\n- The child had lived with the mother for six years.\r\n"
           "- **Held:** Custody remains with the mother; visitation to the father.\r\n"
           "Welfare: the paramount consideration.",
           "The father sought custody on his return from abroad.\n\nThe welfare of the child is paramount. "
           "Uprooting her would not serve it. The father shall have visitation."),
        sc(114, "(2018) 3 TSR 141", "Konkan Shipping Agencies v. Collector of Customs",
           "2018-03-07T00:00:00Z", "R. Chandrachur, J.; P. K. Sinha, J.",
           "Limitation — condonation of delay — sufficient cause is construed liberally when no negligence "
           "or mala fides is shown.",
           "Summary:\n- **Held:** Delay of 94 days condoned.\nRule: a justice-oriented approach to delay.",
           "The department filed its appeal late owing to a transfer of the file.\n\nThe cause shown is "
           "sufficient. The delay is condoned on costs."),
        sc(115, "(2023) 5 TSR 9", "People's Forum for Privacy v. Union of Bharatvarsh",
           "2023-09-28T00:00:00Z", "P. R. Menon, CJI; L. Fernandes, J.; D. S. Rathore, J.",
           "Right to privacy — data retention — a retention rule without a time limit fails the test of "
           "proportionality.",
           "Summary:\n## Issue\n- Indefinite retention of biometric data.\n- **Held:** The rule is read down "
           "to "
           "a retention period of two years.\nRatio: privacy restrictions need necessity and safeguards.",
           "The petitioners challenge a rule permitting indefinite retention.\n\nThe rule is read down.",
           false),
        sc(116, "(2017) 1 TSR 56", "Bhuvaneshwari Sugar Mills v. Commissioner of Commercial Taxes",
           "2017-01-12T00:00:00Z", "V. Kamath, J.; K. J. Sethi, J.",
           "Taxation — refund — unjust enrichment bars a refund where the tax burden was passed on.",
           "- **Held:** Refund refused.\nBurden: on the assessee to show the tax was not passed on.",
           "The mill claims a refund of tax paid under a mistake of law.\n\nThe burden was passed on to "
           "buyers. The refund is refused."),
        hc(2001, "High Court of Bombay", "2022 TSR (Bom) 1187", "Pallavi Deshpande v. State of Maharashtra",
           "2022-06-30T00:00:00Z", "S. V. Gokhale, J.",
           "Bail — economic offence — where the charge-sheet is filed and the dispute is civil in nature, "
           "further detention is punitive.",
           "Summary:\n## Facts\n- Cheques issued for goods supplied were dishonoured.\n"
           "- **Held:** Bail granted.\nRatio: pre-trial detention is not punishment.",
           "The applicant has been in custody for five months. The investigation is complete.\n\nThe "
           "dispute is essentially about payment for goods. Bail is granted."),
        hc(2002, "High Court of Delhi", "2021 TSR (Del) 640",
           "Zoravar Apparels v. Northwind Retail Pvt. Ltd.", "2021-08-19T00:00:00Z", "M. Arora, J.",
           "Trade mark — passing off — deceptive similarity is judged from the view of an average consumer "
           "with imperfect recollection.",
           "Summary:\n- **Held:** Interim injunction granted.\nTest: imperfect recollection of the average "
           "consumer.",
           "The plaintiff's mark ZORAVAR is imitated by ZORAWAR.\n\nThe marks are deceptively similar. The "
           "defendant is restrained."),
        hc(2003, "High Court of Madras", "2020 TSR (Mad) 233", "K. Selvaraj v. Tamil Transport Corporation",
           "2020-12-14T00:00:00Z", "R. Subramaniam, J.",
           "Motor accident — compensation — future prospects are added for a self-employed victim.",
           "Summary:\n- **Held:** Compensation enhanced.\nMultiplier: chosen by the age of the deceased.",
           "The claimants are the widow and children of a tailor killed in a bus accident.\n\nFuture "
           "prospects at 40 per cent are added. The award is enhanced."),
        hc(2004, "High Court of Karnataka", "2019 TSR (Kar) 98",
           "Nagaraj Hegde v. Bengaluru Development Authority", "2019-07-03T00:00:00Z", "A. S. Patil, J.",
           "Land acquisition — compensation — sale deeds of comparable lands nearby are the best evidence "
           "of market value.",
           "Summary:\n## Valuation\n- **Held:** Market value redetermined.\nEvidence: comparable sales, "
           "adjusted for size and location.",
           "The reference court ignored the sale deeds produced by the claimants.\n\nComparable sales are "
           "the best evidence. Market value is redetermined."),
        hc(2005, "High Court of Calcutta", "2023 TSR (Cal) 311", "Ananya Basu v. Sovan Basu",
           "2023-02-20T00:00:00Z", "T. Chatterjee, J.",
           "Domestic violence — residence order — the shared household includes a house owned by the "
           "husband's parents.",
           "Summary:\n- **Held:** Residence order upheld.\nShared household: defined by where the parties "
           "lived.",
           "The in-laws claim the house is theirs alone.\n\nThe wife lived there as part of the family. The "
           "residence order stands."),
        hc(2006, "High Court of Bombay", "2018 TSR (Bom) 902", "Mistry Estates v. Dinshaw Kapadia",
           "2018-10-10T00:00:00Z", "F. D. Irani, J.",
           "Tenancy — eviction for bona fide need — the landlord is the best judge of his need.",
           "Summary:\n- **Held:** Eviction decree confirmed.\nNeed: bona fide, genuine and not a pretext.",
           "The landlord needs the premises for his son's clinic.\n\nThe need is genuine. The decree is "
           "confirmed; the tenant is given six months to vacate."),
        hc(2007, "High Court of Delhi", "2022 TSR (Del) 1450", "Rohan Khurana v. Saanvi Media Ltd.",
           "2022-11-25T00:00:00Z", "N. Bhalla, J.",
           "Defamation — interim injunction — a pre-publication injunction is granted only where the "
           "statement is plainly false and malicious.",
           "- **Held:** Injunction refused.\nFree speech: the bar for prior restraint is high.",
           "The plaintiff seeks to stop the broadcast of a documentary.\n\nThe material is not shown to be "
           "plainly false. The injunction is refused.",
           true),
        hc(2008, "High Court of Madras", "2017 TSR (Mad) 415",
           "Meenambal Textiles v. Assistant Commissioner (GST)", "2017-12-06T00:00:00Z",
           "R. Subramaniam, J.; V. Pillai, J.",
           "GST — refund of unutilised credit — the department cannot deny refund on a ground not raised "
           "in the show cause notice.",
           "Summary:\n- **Held:** Refund order quashed and remanded.\nNotice: the order must keep within the "
           "show cause notice.",
           "The refund was rejected on a ground first raised in the order.\n\nThat denied the petitioner a "
           "hearing. The matter is remanded."),
        hc(2009, "High Court of Karnataka", "2021 TSR (Kar) 377", "Priyanka Rao v. Sunshine Builders",
           "2021-04-15T00:00:00Z", "A. S. Patil, J.",
           "Consumer — deficiency in service — delay in handing over a flat entitles the buyer to "
           "interest on the amounts paid.",
           "Summary:\n## Facts\n- Possession was delayed by four years.\n- **Held:** Interest at 9 per cent "
           "awarded.\nRatio: the buyer cannot be made to wait indefinitely.",
           "The builder delayed possession without cause.\n\nInterest at 9 per cent is awarded from the "
           "promised date."),
        hc(2010, "High Court of Calcutta", "2016 TSR (Cal) 55",
           "Hooghly Jute Workers Union v. Eastern Jute Mills", "2016-06-22T00:00:00Z",
           "T. Chatterjee, J.; S. Banerji, J.",
           "Labour — closure — a closure without the permission of the government is illegal and the "
           "workers are entitled to wages.",
           "- **Held:** Closure illegal; wages payable.\nPermission: prior permission is mandatory.",
           "The mill closed without applying for permission.\n\nThe closure is illegal. The workers are "
           "entitled to full wages for the period."),
        hc(2011, "High Court of Bombay", "2023 TSR (Bom) 77",
           "Shailesh Patankar v. Municipal Corporation of Pune", "2023-01-31T00:00:00Z",
           "S. V. Gokhale, J.; F. D. Irani, J.",
           "Writ — demolition — a structure may not be demolished without a speaking order after "
           "hearing the occupant.",
           "Summary:\n- **Held:** Demolition notice quashed.\nDue process: a speaking order is required.",
           "The corporation issued a notice giving 24 hours.\n\nNo hearing was given. The notice is "
           "quashed."),
        hc(2012, "High Court of Delhi", "2020 TSR (Del) 822",
           "Insolvency Resolution Professional of Aravalli Steel v. "
           "Prakash Bank",
           "2020-09-09T00:00:00Z", "M. Arora, J.",
           "Insolvency — moratorium — the moratorium bars the encashment of a bank guarantee given by the "
           "corporate debtor.",
           "Summary:\n- **Held:** Encashment restrained.\nScope: the moratorium covers the debtor's assets.",
           "The bank sought to encash a guarantee furnished by the corporate debtor during the "
           "moratorium.\n\nThat is barred. The bank is restrained."),
        hc(2013, "High Court of Madras", "2022 TSR (Mad) 640",
           "S. Kathiresan v. Inspector of Police, Madurai", "2022-05-12T00:00:00Z", "V. Pillai, J.",
           "Criminal procedure — default bail — the right accrues when the charge-sheet is not filed in "
           "time, and is not defeated by a later filing.",
           "Summary:\n## Default bail\n- **Held:** Default bail granted.\nIndefeasible: once the applicant "
           "applies in time.",
           "The applicant applied for default bail on the ninety-first day.\n\nThe right had accrued. Bail "
           "is granted."),
        hc(2014, "High Court of Karnataka", "2018 TSR (Kar) 640",
           "Mysuru Silk Weavers Society v. Registrar of "
           "Cooperative Societies",
           "2018-08-28T00:00:00Z", "A. S. Patil, J.",
           "Cooperative societies — elections — the registrar cannot postpone an election without a "
           "recorded emergency.",
           "", "The registrar postponed the election without reasons.\n\nThe order is quashed."),
        hc(2015, "High Court of Calcutta", "2021 TSR (Cal) 190",
           "Debashree Sen v. West Bengal Public Service Commission", "2021-03-03T00:00:00Z", "S. Banerji, J.",
           "Service law — recruitment — a candidate cannot be rejected for a qualification that the "
           "advertisement did not require.",
           "Summary:\n- **Held:** The candidate is to be appointed.\nAdvertisement: its terms bind the "
           "recruiting body.",
           "The petitioner was rejected for want of a diploma that the advertisement did not mention.\n\n"
           "The rejection is quashed."),
        hc(2016, "High Court of Bombay", "2019 TSR (Bom) 1300",
           "Alibag Fishermen's Cooperative v. State of Maharashtra", "2019-12-17T00:00:00Z",
           "F. D. Irani, J.; S. V. Gokhale, J.",
           "Environment — coastal regulation — a project in a no-development zone cannot be regularised "
           "after construction.",
           "Summary:\n- **Held:** The regularisation order is quashed.\nPrecaution: the precautionary "
           "principle applies.",
           "The resort was built in the no-development zone and later regularised.\n\nRegularisation "
           "after the fact defeats the regulation. The order is quashed."),
        hc(2017, "High Court of Delhi", "2023 TSR (Del) 505",
           "Vivaan Kapoor v. Registrar, Delhi University of Letters", "2023-07-07T00:00:00Z", "N. Bhalla, J.",
           "Education — examination — re-evaluation cannot be denied where the answer book shows an "
           "obvious totalling error.",
           "Summary:\nTotalling error: corrected by the court.\n- **Held:** Marks revised.",
           "The student's answer book shows marks left out of the total.\n\nThe error is obvious. The "
           "marks are revised."),
    };
    // Some summaries here start with "Summary:", others start straight with a heading or a Held
    // line, and some omit the "##" heading entirely. Code that reads summaries must accept all of
    // these shapes rather than rely on a fixed prefix.
    return all;
}

} // namespace

// Lists the source tables the routes accept, Supreme Court first. It is built on the first call
// and stays alive until exit, so callers may hold the reference.
const std::vector<QString>& caseLawSources() {
    // Built from the same constants the fixtures use as their source, so a name accepted by
    // knownSource always matches at least one fixture's source field.
    static const std::vector<QString> sources{kSc, kHc};
    return sources;
}

// Returns the whole corpus. It is immutable and initialised once; C++ guarantees the static is set
// up only once even under concurrent first calls from server threads.
const std::vector<JudgmentFixture>& caseLawFixtures() {
    // build() runs here on the first call only. Every later call returns the same vector, so edits
    // to the list take effect only after a restart.
    static const std::vector<JudgmentFixture> fixtures = build();
    return fixtures;
}

} // namespace standin
