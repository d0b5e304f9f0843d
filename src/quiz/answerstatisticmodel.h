#pragma once
// The students of the lesson sorted by their answer to a two-option survey, one row per option
// and a last row "未答", for a view that reads items by role name; with the online and answer
// counts as texts. Holds the manager it was made with through a guarded pointer: without one the
// model stays empty. GUI thread only.

#include "questionrecords.h"

#include <QAbstractListModel>
#include <QMap>
#include <QPointer>
#include <QStringList>

class SheetMode;

class AnswerStatisticModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { OptionRole = 256, CountRole, UsernamesRole, ZanRole };

    // Takes the lecture window's current manager.
    // manager: the lesson's answer-sheet manager, not owned.
    AnswerStatisticModel(SheetMode *manager, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void updateOnlineInfo(QString info);
    void updateStaticsticInfo(QString info);

public Q_SLOTS:
    void RefreshAnswerInfo();

public:
    Q_INVOKABLE void setTypeIndex(int index);
    Q_INVOKABLE void SetCandidates(QStringList candidates);
    Q_INVOKABLE void thumbUp(int index);
    Q_INVOKABLE void bindModel();
    Q_INVOKABLE void setZanButtonVisible(bool visible);

private:
    void store(const QString &option, const QStringList &names);
    void allRowsChanged();

    QPointer<SheetMode> m_manager;
    QMap<QString, QStringList> optionUsers;
    QList<StudentAnswerInfo> answers;
    QStringList candidates;
    bool zanVisible = false;
};
