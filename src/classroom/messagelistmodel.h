#pragma once
// A flat model meant for chat messages. The roster store keeps none, so it stays empty; it exists
// because the lesson set-up wires it. GUI thread only.

#include "sqlbasemodel.h"

enum MessageItemRole {
    MessageUidRole = 257,
    MessageUidTokenRole = 258,
    MessageTypeRole = 259,
    MessageNameRole = 260,
    MessageThumbRole = 261,
    MessageTextRole = 262,
    MessageForbidChatRole = 263,
    MessageTimeRole = 264,
    MessagePreviousTimeRole = 265,
    MessageStRole = 266,
    MessageTokenRole = 267,
};

class MessageListModel : public SqlBaseModel {
    Q_OBJECT
public:
    explicit MessageListModel(QObject *parent = nullptr, SqlUtil *store = nullptr);

    static MessageListModel *Instance();
    void InitConnections();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void clearAll();

public Q_SLOTS:
    void OnReceiveMsg();

private:
    int m_rows = 0;   // rows announced so far; follows the store's message count
};
