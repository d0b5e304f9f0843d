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
    if (left.data(IsGroupRole).toBool())
        return QSortFilterProxyModel::lessThan(left, right);

    const bool leftHand = left.data(HandsUpRole).toBool(), rightHand = right.data(HandsUpRole).toBool();
    if (leftHand != rightHand)
        return rightHand;
    const bool leftSpeaking = left.data(SpeakingRole).toBool(), rightSpeaking = right.data(SpeakingRole).toBool();
    if (leftSpeaking != rightSpeaking)
        return rightSpeaking;
    const int leftGoods = left.data(GoodNumRole).toInt(), rightGoods = right.data(GoodNumRole).toInt();
    if (leftGoods != rightGoods)
        return leftGoods < rightGoods;
    const int leftUid = left.data(UidRole).toInt(), rightUid = right.data(UidRole).toInt();
    if (leftUid == rightUid)
        return left.data(TokenRole).toInt() > right.data(TokenRole).toInt();
    return leftUid > rightUid;
}
