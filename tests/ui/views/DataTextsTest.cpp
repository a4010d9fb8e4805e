/*
 * Checks that text taken from data, such as document names and titles, is shown literally and
 * never read as markup or as a shortcut key. The first tests build real widgets and compare what
 * they show with the source string. The SourceScan fixture walks the source folders under
 * sourceTreeRoot(), finds tooltip calls and new QLabel/QMessageBox objects with regular
 * expressions, and checks that their text is a literal or passes through a plain-text helper. Each
 * scan first asserts that some known files were matched, so a wrong root or an empty scan cannot
 * pass without checking anything.
 */
#include "SourceTree.h"
#include "assistant/AskMessageRow.h"
#include "links/LinkTargetSheet.h"
#include "notes/CapsuleButton.h"
#include "widgets/ElidingLabel.h"
#include "widgets/FlatButton.h"

#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// What a tooltip shows for text: Qt reads it as markup when it looks like markup.
QString shownTip(const QString& tip) {
    // Plain-looking text comes back unchanged; anything else is parsed as HTML and flattened. So
    // an escaped tip returns the original markup, while raw markup would lose its tags.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Read as rich text, this string would lose its tags in shownTip, so equality with it proves it
// was shown as text.
const QString kMarkup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Sharma</b>");

TEST(DataTexts, ButtonTextsFromDataShowAsWrittenAndMakeNoShortcut) {
    // The single "&" is what a Qt button would take as the mark of a shortcut letter.
    const QString name = QStringLiteral("Sharma & Sons deed");

    AskMessage answer;
    answer.role = AskMessage::Role::Assistant;
    answer.text = QStringLiteral("See the deed.");
    answer.sources = {AskSource{QUuid::createUuid(), name, {3}}};
    AskMessageRow row(answer, false, [](const QString&, int) {});
    auto* chip = row.findChild<QToolButton*>(QStringLiteral("sourceChip"));
    ASSERT_TRUE(chip);
    // mnemonic() is empty only when the text holds no unescaped "&x", so the chip must double the
    // ampersand.
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty()) << chip->text().toStdString();
    EXPECT_TRUE(chip->text().contains(QStringLiteral("Sharma && Sons deed"))) << chip->text().toStdString();

    CapsuleButton capsule(name, CapsuleButton::Look{});
    // shownText() must give back the unescaped name, while text() carries no shortcut.
    EXPECT_EQ(capsule.shownText(), name);
    EXPECT_TRUE(QKeySequence::mnemonic(capsule.text()).isEmpty());

    // Our own painted button reads "&" as a Qt button does.
    FlatButton flat(QStringLiteral("Verify && sign in"), FlatButton::Look{});
    FlatButton same(QStringLiteral("Verify & sign in"), FlatButton::Look{});
    EXPECT_TRUE(QKeySequence::mnemonic(flat.text()).isEmpty());
    // "&&" paints one "&", while "& s" is taken as a shortcut mark and paints nothing. So the
    // wider size hint shows that FlatButton handles "&" the way QAbstractButton does.
    EXPECT_GT(flat.sizeHint().width(), same.sizeHint().width()) << "the escaped one shows its \"&\"";
}

TEST(DataTexts, TooltipsOfTitlesShowMarkupAsText) {
    ElidingLabel title(kMarkup, ToneLabel::Tone::Primary);
    EXPECT_EQ(shownTip(title.toolTip()), kMarkup);

    LibraryDocument open, served;
    open.id = QUuid::createUuid();
    open.title = QStringLiteral("Bail order");
    served.id = QUuid::createUuid();
    served.title = kMarkup;
    LinkTargetSheet sheet({open, served}, open.id);
    // The expectation below relies on index 0 reaching the document whose title is markup.
    sheet.chooseOtherDocument(0);
    EXPECT_EQ(shownTip(sheet.title()->toolTip()), kMarkup);

    ElidingLabel plain(QStringLiteral("Bail order"), ToneLabel::Tone::Primary);
    // Text that does not look like markup is used as the tooltip with no conversion.
    EXPECT_EQ(plain.toolTip(), QStringLiteral("Bail order"));
}

// The view code's tooltips, labels and message boxes: every text from data is shown as plain text.
// A tooltip's text is a literal or goes through PlainText::toolTip (or Qt::convertFromPlainText);
// every QLabel and QMessageBox we make states its text format (icons set a pixmap instead); no
// static QMessageBox function, which guesses the format, is used.
class SourceScan : public ::testing::Test {
protected:
    // One regex hit: path relative to the source root, 1-based line, and the raw text inside the
    // call's parentheses.
    struct Call {
        QString file;
        int line;
        QString arguments;
    };

    static QStringList sources() {
        QStringList files;
        for (const QString& folder :
             {QStringLiteral("TavrinUI"), QStringLiteral("Tavrin"), QStringLiteral("platform")}) {
            QDirIterator it(sourceTreeRoot() + QLatin1Char('/') + folder,
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        }
        return files;
    }
    static QString read(const QString& path) {
        QFile file(path);
        // An unreadable file becomes an empty string, so it yields no matches instead of failing
        // the test.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static int lineOf(const QString& text, qsizetype at) {
        return int(text.left(at).count(QLatin1Char('\n'))) + 1;
    }
    // The text between the parenthesis opened just before `open` and its match.
    static QString argumentsFrom(const QString& text, qsizetype open) {
        // Depth starts at 1 because each pattern ends just after its "(". Parentheses inside
        // string literals are ignored, and a backslash skips the next character, so \" does not
        // end the string. Example: after "setToolTip(", the text tr("a)")); yields tr("a)").
        int depth = 1;
        bool inString = false;
        for (qsizetype i = open; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (inString) {
                if (c == QLatin1Char('\\'))
                    ++i;
                else if (c == QLatin1Char('"'))
                    inString = false;
            } else if (c == QLatin1Char('"')) {
                inString = true;
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')') && --depth == 0) {
                return text.mid(open, i - open);
            }
        }
        // With no matching ")" the rest of the file is returned, which then fails literalOnly.
        return text.mid(open);
    }
    static QList<Call> calls(const QRegularExpression& pattern) {
        QList<Call> found;
        for (const QString& path : sources()) {
            const QString text = read(path);
            auto it = pattern.globalMatch(text);
            while (it.hasNext()) {
                const auto match = it.next();
                // Dropping the root and its slash gives paths such as
                // "platform/gui/widgets/ElidingLabel.cpp", the form the asserts compare against.
                found.append({path.mid(sourceTreeRoot().size() + 1), lineOf(text, match.capturedStart()),
                              argumentsFrom(text, match.capturedEnd())});
            }
        }
        return found;
    }
    // Only string literals (a choice between literals included).
    static bool literalOnly(QString arguments) {
        // Removes each wrapped single string literal and every QString().
        static const QRegularExpression literal(
            QStringLiteral(R"((QStringLiteral|QLatin1String|tr)\(\s*"(?:[^"\\]|\\.)*"\s*\)|QString\(\))"));
        arguments.replace(literal, QString());
        // What remains must be empty or a bare condition such as "!flag ? :". So on ? tr("a") :
        // QString() passes, while a variable, a concatenation or a .arg() call fails.
        static const QRegularExpression rest(QStringLiteral(R"(^\s*(!?\w+\s*\?\s*:\s*)?$)"));
        return rest.match(arguments).hasMatch();
    }
    // This is a plain substring test, so the argument passes if the helper call appears anywhere
    // in it.
    static bool plainGuarded(const QString& arguments) {
        // DesktopCommands::toolTip hands its text through PlainText::toolTip.
        return arguments.contains(QLatin1String("PlainText::toolTip(")) ||
               arguments.contains(QLatin1String("DesktopCommands::toolTip(")) ||
               arguments.contains(QLatin1String("convertFromPlainText("));
    }
    static QStringList files(const QList<Call>& found) {
        QStringList names;
        for (const Call& call : found)
            names.append(call.file);
        return names;
    }
};

TEST_F(SourceScan, TooltipsFromDataArePlainText) {
    const QList<Call> found =
        calls(QRegularExpression(QStringLiteral(R"(\b(setToolTip|QToolTip::showText)\()")));
    // The scan sees the calls it is about: a marker's label and a document's title.
    const QStringList seen = files(found);
    // These asserts stop the test from passing when the scan finds nothing, for example under a
    // wrong root.
    ASSERT_TRUE(seen.contains(QStringLiteral("TavrinUI/views/comments/CommentBadgeLayer.cpp")));
    ASSERT_TRUE(seen.contains(QStringLiteral("TavrinUI/views/links/LinkTargetSheet.cpp")));
    ASSERT_TRUE(seen.contains(QStringLiteral("platform/gui/widgets/ElidingLabel.cpp")));
    for (const Call& call : found) {
        // A header hit whose arguments contain a QString& parameter is a declaration, not a call.
        if (call.file.endsWith(QLatin1String(".h")) && call.arguments.contains(QLatin1String("QString&")))
            continue; // a declaration
        EXPECT_TRUE(literalOnly(call.arguments) || plainGuarded(call.arguments))
            << call.file.toStdString() << ":" << call.line << ": " << call.arguments.toStdString();
    }
}

TEST_F(SourceScan, LabelsAndMessageBoxesStateTheirTextFormat) {
    static const QRegularExpression made(
        QStringLiteral(R"(([\w>\-.]+)\s*[=(]\s*new (QLabel|QMessageBox)\()"));
    QStringList seen;
    for (const QString& path : sources()) {
        const QString text = read(path);
        auto it = made.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            // Only the name after the last "->" is kept, so ui->title is checked as title->set…,
            // which also matches within ui->title->set….
            const QString variable = match.captured(1).split(QStringLiteral("->")).last();
            // Up to the next object made into the same variable.
            const qsizetype next =
                text.indexOf(QRegularExpression(QRegularExpression::escape(match.captured(1)) +
                                                QStringLiteral(R"(\s*[=(]\s*new )")),
                             match.capturedEnd());
            // The window runs to the next "new" into the same expression, or to the end of the
            // file. A setTextFormat made on a later object therefore does not count for an earlier
            // one.
            const QString after = text.mid(match.capturedEnd(), next < 0 ? -1 : next - match.capturedEnd());
            const QRegularExpression stated(QRegularExpression::escape(variable) +
                                            QStringLiteral(R"(->set(TextFormat|Pixmap)\()"));
            // setPixmap is accepted in place of setTextFormat for labels that show an icon.
            EXPECT_TRUE(after.contains(stated))
                << path.toStdString() << ":" << lineOf(text, match.capturedStart()) << ": "
                << variable.toStdString();
            seen.append(path.mid(sourceTreeRoot().size() + 1));
        }
    }
    // The scan sees the labels and boxes it is about: a document's title in a box and a failure text.
    ASSERT_TRUE(seen.contains(QStringLiteral("TavrinUI/views/comments/CommentEditor.cpp")));
    // As with tooltips, these known files prove the creation pattern still matches real code.
    ASSERT_TRUE(seen.contains(QStringLiteral("TavrinUI/views/pdf/PDFKitView.cpp")));

    // Every static call of these fails outright, whatever its arguments, since these functions
    // pick the text format themselves.
    const QList<Call> guessing = calls(QRegularExpression(
        QStringLiteral(R"(QMessageBox::(warning|information|critical|question|about)\()")));
    for (const Call& call : guessing)
        ADD_FAILURE() << call.file.toStdString() << ":" << call.line
                      << ": a message box that guesses its format";
}

} // namespace
