#pragma once
// The lesson's prepared questions for a view that reads items by role name, each also as JSON or
// as rich text. A copy of the manager's list taken at construction. GUI thread only.

#include "questionrecords.h"

#include <QAbstractListModel>

class SheetMode;

class PreparedQuestionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TitleRole = 256, ImageRole, CandidatesRole, AnswersRole, TypeRole, AssignedRole, IdRole, JsonRole };

    // Takes the lecture window's current manager.
    // manager: the lesson's answer-sheet manager (may be null), not owned.
    PreparedQuestionModel(SheetMode *manager, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QString getQuestionJsonByIndex(int idx) const;
    Q_INVOKABLE QString getQuestionHtmlByIndex(int idx) const;
    Q_INVOKABLE int getQuestionCount() const { return questions.size(); }
    Q_INVOKABLE bool isQuestionEnabled(int index) const;

private:
    QList<Question> questions;
};
