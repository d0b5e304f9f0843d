/*
 * Turns a question's options into a run of small HTML tables by filling one template per option,
 * with no state kept between calls.
 */
#include "questionhtml.h"

namespace {

// The concatenation of three literals with a double quote before and after the middle one.
const QString OptionTemplate = QStringLiteral(
    "<table border=0><tr><td><img src='qrc:/lecture/tq_lecture/class/answer_%1.png' width=24 height=24></td>"
    "<td valign='middle'><span style = ") + QLatin1Char('"') +
    QString::fromUtf8("font-size:14px;color:#666666;font-family:'微软雅黑'") + QLatin1Char('"') +
    QStringLiteral(" > &nbsp;%2</span></td></tr></table>");

} // namespace

QString QuestionOptionsHtml(const Question &question)
{
    const QString answer = question.GetAnswer();
    const QStringList options = question.GetOptions();
    QString html;
    for (int p = 0; p < options.size() && p < 5; ++p) {
        const QChar letter(QLatin1Char(char('a' + p)));
        QString key(letter);
        // The answer "AC" gives the picture keys "a_selected", "b" and "c_selected"; case does not
        // matter.
        if (answer.contains(letter, Qt::CaseInsensitive))
            key += QLatin1String("_selected");
        // Both markers are filled in one pass, so "%1" inside an option text stays as it is.
        html += OptionTemplate.arg(key, options.at(p).toHtmlEscaped());
    }
    return html;
}
