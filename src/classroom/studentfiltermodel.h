#pragma once
// The student list's proxy over the roster tree: a keyword filter on the students' names (group
// rows always pass) and the order of the students within a group. GUI thread only.

#include <QSortFilterProxyModel>

class StudentFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StudentFilterModel(QObject *parent = nullptr);

    // The pattern SetKeyword makes of a keyword: the group key, then each word as a literal
    // alternative ("  ann   bo " gives "<key>|ann|bo").
    static QString KeywordPattern(const QString &keyword);

public Q_SLOTS:
    void SetKeyword(QString keyword);

protected:
    // Meant for a descending view: raised hands, then speakers, then more thumbs-up, then the
    // lower uid, and for two sessions of one uid the lower token, come first.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
