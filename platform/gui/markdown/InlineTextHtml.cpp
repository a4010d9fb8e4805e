#include "InlineTextHtml.h"

#include <QDesktopServices>

namespace InlineTextHtml {

namespace {

QString escaped(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QString styled(const InlineRun& run, const QString& text, int weight) {
    QString html = escaped(text);
    QStringList styles;
    if (weight > 0)
        styles << QStringLiteral("font-weight:%1").arg(weight);
    if (run.emphasis)
        styles << QStringLiteral("font-style:italic");
    if (run.strikethrough)
        styles << QStringLiteral("text-decoration:line-through");
    if (run.code)
        html = QStringLiteral("<code>") + html + QStringLiteral("</code>");
    if (!styles.isEmpty())
        html = QStringLiteral("<span style=\"%1\">%2</span>").arg(styles.join(u';'), html);
    if (run.link) {
        const QUrl url(*run.link, QUrl::TolerantMode);
        if (isOpenable(url))
            html = QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), html);
    }
    return html;
}

} // namespace

QString toHtml(const InlineText& text, Weights weights) {
    QString html;
    qsizetype position = 0;
    for (const InlineRun& run : text.runs) {
        const int base = weights.wholeBold ? 700 : run.strong ? 700 : 0;
        // A run that straddles the end of the lead is split there.
        const qsizetype inLead = std::clamp(weights.semiboldLead - position, qsizetype(0), run.text.size());
        if (inLead > 0)
            html += styled(run, run.text.left(inLead), std::max(base, 600));
        if (inLead < run.text.size())
            html += styled(run, run.text.mid(inLead), base);
        position += run.text.size();
    }
    return html;
}

bool isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

bool open(const QUrl& url) {
    return isOpenable(url) && QDesktopServices::openUrl(url);
}

} // namespace InlineTextHtml
