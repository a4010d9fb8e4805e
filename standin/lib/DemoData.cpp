/*
 * Fills a demo account's library with sample legal material. The first case is a bail matter with
 * three PDF case files, one order and a space that points at it. The second is a writ case with
 * one file and no space. Each PDF is built by makePdf from fixed paragraphs in the functions
 * below. Seeding runs only when seedDemoAccount returns a non-empty owner who has no case with the
 * demo CNR yet, so repeated calls add nothing twice. The id returned by each createCase call is
 * the case that the following addCaseFile and addOrder calls attach to.
 */
#include "LibraryStore.h"
#include "PdfMaker.h"
#include "StandinContext.h"
#include "StandinRoutes.h"

namespace standin {

namespace {

// Fixed so that the demo space keeps its id across runs and seeding twice finds it.
const QString kDemoSpaceId = QStringLiteral("5A7D2C41-9B3E-4F6A-8C1D-2E4B6A8C0D13");
// The CNR both marks the seeded bail case and links the demo space to it; seedDemoData looks it up
// to tell whether seeding already happened.
const QString kDemoCnr = QStringLiteral("MHHC010045672024");

// The list holds one "\f" entry between paragraphs 4 and 5, and the file seeded from it is given a
// page count of 2.
QByteArray bailApplication() {
    return makePdf(
        QStringLiteral("IN THE HIGH COURT OF JUDICATURE AT BOMBAY"),
        {QStringLiteral("CRIMINAL APPELLATE JURISDICTION"),
         QStringLiteral("BAIL APPLICATION NO. 4567 OF 2024"),
         QStringLiteral(
             "Rajesh Kumar Sharma, aged 42 years, residing at Andheri (East), Mumbai ... Applicant"),
         QStringLiteral("versus"),
         QStringLiteral(
             "The State of Maharashtra, through the Senior Inspector of Police, MIDC Police Station, "
             "Mumbai ... Respondent"),
         QStringLiteral("APPLICATION FOR REGULAR BAIL"),
         QStringLiteral(
             "1. The Applicant was arrested on 12 January 2024 in connection with C.R. No. 245 of 2024 "
             "registered at MIDC Police Station. The allegations concern a commercial transaction in "
             "which the Applicant is said to have received goods without paying for them."),
         QStringLiteral(
             "2. The investigation is complete and the charge-sheet has been filed on 28 March 2024. "
             "The Applicant is no longer required for the purposes of investigation, and his further "
             "detention would serve no purpose."),
         QStringLiteral(
             "3. The dispute is, at its heart, a civil dispute about the price of goods supplied. The "
             "complainant has himself filed a commercial suit for recovery of the same amount, which is "
             "pending before the City Civil Court."),
         QStringLiteral(
             "4. The Applicant has deep roots in society. He is the sole earning member of his family, "
             "which includes his aged mother and two school-going children. There is no likelihood of "
             "his fleeing from justice."),
         QStringLiteral("\f"),
         QStringLiteral(
             "5. The Applicant has no criminal antecedents. He undertakes to attend the trial on every "
             "date and not to tamper with the evidence or influence any witness."),
         QStringLiteral(
             "6. The co-accused, who is alleged to have played an identical role, has already been "
             "enlarged on bail by the learned Sessions Court by its order dated 15 February 2024. The "
             "Applicant claims parity."),
         QStringLiteral(
             "7. The learned Sessions Judge rejected the Applicant's application without considering "
             "the ground of parity or the civil nature of the dispute."),
         QStringLiteral("PRAYER"),
         QStringLiteral(
             "The Applicant therefore prays that this Hon'ble Court may be pleased to release him on "
             "bail in C.R. No. 245 of 2024 on such terms and conditions as it may deem fit."),
         QStringLiteral("Mumbai, dated this 4th day of April 2024."),
         QStringLiteral("Advocate for the Applicant")});
}

// Like bailApplication, the list holds one "\f" entry, and the seeded file is given 2 pages.
QByteArray firstInformationReport() {
    return makePdf(
        QStringLiteral("FIRST INFORMATION REPORT"),
        {QStringLiteral("District: Mumbai Suburban    Police Station: MIDC    Year: 2024    C.R. No.: 245"),
         QStringLiteral("Date and time of report: 10 January 2024, 18:40"),
         QStringLiteral("Sections: 406 and 420 read with 34 of the Indian Penal Code"),
         QStringLiteral(
             "Information received from: Suresh Mehta, proprietor of Mehta Traders, Andheri (East)"),
         QStringLiteral(
             "Particulars: The informant states that between August and November 2023 he supplied "
             "steel fittings to the accused on credit against assurances of payment within thirty days. "
             "The cheques issued in part payment were returned unpaid."),
         QStringLiteral("\f"),
         QStringLiteral(
             "The informant states that the accused thereafter stopped answering his calls and closed "
             "his office at Marol. The amount outstanding is stated to be Rs. 18,40,000."),
         QStringLiteral("Action taken: The offence is registered and the investigation is entrusted to the "
                        "Sub-Inspector of Police attached to the Economic Offences cell of the station."),
         QStringLiteral("Signature of the officer in charge")});
}

// The list has no "\f" entry, and the seeded file is given a page count of 1.
QByteArray sessionsCourtOrder() {
    return makePdf(
        QStringLiteral("IN THE COURT OF SESSIONS FOR GREATER BOMBAY"),
        {QStringLiteral("Criminal Bail Application No. 812 of 2024"),
         QStringLiteral("Rajesh Kumar Sharma ... Applicant"), QStringLiteral("versus"),
         QStringLiteral("State of Maharashtra ... Respondent"), QStringLiteral("ORDER"),
         QStringLiteral("1. Heard the learned advocate for the Applicant and the learned Additional "
                        "Public Prosecutor for the State."),
         QStringLiteral("2. The material collected during the investigation prima facie shows that "
                        "the Applicant obtained goods on the strength of cheques that were later "
                        "dishonoured. The amount involved is substantial."),
         QStringLiteral("3. In the circumstances, I am not inclined to exercise discretion in favour of "
                        "the Applicant at this stage. The application is rejected."),
         QStringLiteral("Dated: 20 March 2024")});
}

} // namespace

void seedDemoData(StandinContext& context) {
    // An empty owner stops seeding before anything is written.
    const QString owner = seedDemoAccount(context);
    LibraryStore& library = context.library();
    // Finding a case with the demo CNR for this owner is taken to mean the whole set was already
    // seeded, so none of the later items is checked on its own.
    if (owner.isEmpty() || library.findCaseByCnr(owner, kDemoCnr))
        return;

    // The returned id is kept as `bail` and names the case for each file, the order and the space
    // added below.
    const qint64 bail = library.createCase(
        owner, CaseSeed{QStringLiteral("Sharma v. State of Maharashtra"), kDemoCnr,
                        QStringLiteral("BA/4567/2024"), QStringLiteral("Criminal Bail Application"),
                        QStringLiteral("RAJESH KUMAR SHARMA"), QStringLiteral("STATE OF MAHARASHTRA")});
    CaseFileSeed application;
    application.displayName = QStringLiteral("Bail Application");
    application.originalFilename = QStringLiteral("bail-application-4567-2024.pdf");
    application.bytes = bailApplication();
    // The page count is set here by hand; nothing in this function reads it back from the
    // generated PDF.
    application.pageCount = 2;
    library.addCaseFile(owner, bail, application);

    CaseFileSeed fir;
    fir.displayName = QStringLiteral("FIR — C.R. No. 245 of 2024");
    fir.originalFilename = QStringLiteral("fir-245-2024.pdf");
    fir.bytes = firstInformationReport();
    // The FIR is added to the same bail case, after the application, as its second file.
    fir.pageCount = 2;
    library.addCaseFile(owner, bail, fir);

    CaseFileSeed rejection;
    rejection.displayName = QStringLiteral("Sessions Court order rejecting bail");
    rejection.originalFilename = QStringLiteral("sessions-order-812-2024.pdf");
    rejection.bytes = sessionsCourtOrder();
    // The Sessions Court order is the third and last file added to the bail case.
    rejection.pageCount = 1;
    library.addCaseFile(owner, bail, rejection);

    OrderSeed order;
    order.orderNumber = QStringLiteral("1");
    // The order date is plain text in day-month-year form with dashes, not a parsed date.
    order.orderDate = QStringLiteral("18-04-2024");
    order.judge = QStringLiteral("Hon'ble Justice A. R. Deshmukh");
    order.source = QStringLiteral("High Court of Bombay");
    library.addOrder(owner, bail, order);

    SpaceSeed space;
    // The fixed id lets the space be found again when seeding runs twice.
    space.id = kDemoSpaceId;
    space.name = QStringLiteral("Sharma bail matter");
    // The space is tied to the bail case only through the shared CNR and case reference strings;
    // no case id is passed to createSpace.
    space.cnr = kDemoCnr;
    space.caseRef = QStringLiteral("BA/4567/2024");
    library.createSpace(owner, space);

    // A second case, not linked, so that the case picker has a choice.
    const qint64 tenancy = library.createCase(
        owner, CaseSeed{QStringLiteral("Mehta Builders v. Municipal Corporation of Greater Mumbai"),
                        QStringLiteral("MHCC020012342023"), QStringLiteral("WP/1234/2023"),
                        QStringLiteral("Writ Petition"), QStringLiteral("MEHTA BUILDERS PVT. LTD."),
                        QStringLiteral("MUNICIPAL CORPORATION OF GREATER MUMBAI")});
    // The petition gets a name, a file name and a page count, but its bytes are never set, so they
    // keep CaseFileSeed's default.
    CaseFileSeed petition;
    petition.displayName = QStringLiteral("Writ Petition");
    petition.originalFilename = QStringLiteral("writ-petition-1234-2023.pdf");
    petition.pageCount = 3;
    // The file is attached through `tenancy`, the id createCase returned for the second case.
    library.addCaseFile(owner, tenancy, petition);
}

} // namespace standin
