#include "studentfiltermodel.h"

#include "sqltreemodel.h"

#include <QRegularExpression>
#include <QStringList>

StudentFilterModel::StudentFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setFilterRole(FilterKeyRole);
    setFilterKeyColumn(0);
    setDynamicSortFilter(true);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

QString StudentFilterModel::KeywordPattern(const QString &keyword)
{
    // Each word is escaped: a "(" or "." typed by the teacher is a character to find, not syntax
    // that could empty the list or match by accident.
    QStringList alternatives{GroupFilterKey};
    const QString simplified = keyword.simplified();
    const QStringList words = simplified.split(QLatin1Char(' '));
    for (const QString &word : words)
        alternatives << QRegularExpression::escape(word);
    return alternatives.join(QLatin1Char('|'));
}

void StudentFilterModel::SetKeyword(QString keyword)
{
    setFilterRegularExpression(QRegularExpression(KeywordPattern(keyword), QRegularExpression::CaseInsensitiveOption));
}

bool StudentFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Group rows have no key.
    const QVariant leftKey = left.data(SortKeyRole), rightKey = right.data(SortKeyRole);
    if (!leftKey.isValid() || !rightKey.isValid())
        return QSortFilterProxyModel::lessThan(left, right);

    const StudentSortKey a = leftKey.value<StudentSortKey>(), b = rightKey.value<StudentSortKey>();
    if (a.handsUp != b.handsUp)
        return b.handsUp;
    if (a.speaking != b.speaking)
        return b.speaking;
    if (a.goodNum != b.goodNum)
        return a.goodNum < b.goodNum;
    if (a.uid == b.uid)
        return a.token > b.token;
    return a.uid > b.uid;
}
