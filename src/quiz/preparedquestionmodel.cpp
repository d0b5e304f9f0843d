/*
 * Serves a fixed list of questions in two ways: by role through data(), with the names from
 * roleNames(), and by plain index through the functions that return JSON or rich text. The list is
 * filled once in the constructor and never changed, so the model emits no change signals and its
 * row numbers stay valid.
 */
#include "preparedquestionmodel.h"

#include "questionhtml.h"
#include "sheetmode.h"

#include <api/tqglobalvalue.h>

#include <QJsonDocument>
#include <QJsonObject>

PreparedQuestionModel::PreparedQuestionModel(SheetMode *manager, QObject *parent) : QAbstractListModel(parent)
{
    // Without a manager the list stays empty and the model has no rows.
    if (manager)
        questions = manager->GetPreparedQuestions();
}

int PreparedQuestionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: an item has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : questions.size();
}

QVariant PreparedQuestionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= questions.size())
        return QVariant();
    const Question &q = questions.at(index.row());
    switch (role) {
    case TitleRole: return q.GetDesc();
    case ImageRole: return q.GetDescImage();
    case CandidatesRole: return q.GetOptions();
    case AnswersRole: return q.GetAnswer();
    case TypeRole: return q.GetType();
    case AssignedRole: return q.IsUsed();
    case IdRole: return q.GetPlanExamId();
    case JsonRole: return q.GetOptionLines();
    default: return QVariant();
    }
}

QHash<int, QByteArray> PreparedQuestionModel::roleNames() const
{
    // Views bind to these names, so renaming one breaks them without a compile error.
    return {{TitleRole, "title"}, {ImageRole, "image"},   {CandidatesRole, "candidates"}, {AnswersRole, "answers"},
            {TypeRole, "type"},   {AssignedRole, "assigned"}, {IdRole, "id"},             {JsonRole, "json"}};
}

bool PreparedQuestionModel::isQuestionEnabled(int index) const
{
    // False only for an existing question that is used; an index outside the list counts as
    // enabled.
    return index < 0 || index >= questions.size() || !questions.at(index).IsUsed();
}

QString PreparedQuestionModel::getQuestionJsonByIndex(int idx) const
{
    // An index outside the list gives an empty string, not an empty JSON object.
    if (idx < 0 || idx >= questions.size())
        return QString();
    const Question &q = questions.at(idx);
    const QJsonObject json{{"title", q.GetDesc()},
                           {"image", q.GetDescImage()},
                           {"candidates", QJsonArray{"ABC", "BCD", "CDA", "DAB"}},
                           {"answers", q.GetAnswer()},
                           {"type", q.GetType()},
                           {"assigned", q.IsUsed()},
                           {"id", q.GetPlanExamId()},
                           {"json", q.GetOptionLines()}};
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

QString PreparedQuestionModel::getQuestionHtmlByIndex(int idx) const
{
    if (idx < 0 || idx >= questions.size())
        return QString();
    const Question &q = questions.at(idx);
    const QString picture = QStringLiteral("%1/%2").arg(TQGlobalValue::GetImageUrl(), q.GetDescImage());
    // The description is plain text and is escaped here. The options come from QuestionOptionsHtml
    // as finished markup with their texts already escaped, so escaping them again would show the
    // tags.
    return q.GetDesc().toHtmlEscaped() + QLatin1String("<br/>") +
           QStringLiteral("<img src='%1'>").arg(picture.toHtmlEscaped()) + QuestionOptionsHtml(q);
}
