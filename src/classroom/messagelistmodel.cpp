/*
 * Mirrors the store's message count as a flat, one-column list model whose cells hold no data. The
 * shared instance is made on first use, and InitConnections must run before the count follows the
 * store's signals.
 */
#include "messagelistmodel.h"

#include "sqlutil.h"

#include <QCoreApplication>

#include <memory>

namespace {

std::unique_ptr<MessageListModel> g_messages;

void releaseMessages() { g_messages.reset(); }

} // namespace

MessageListModel::MessageListModel(QObject *parent, SqlUtil *store) : SqlBaseModel(parent, store) {}

MessageListModel *MessageListModel::Instance()
{
    if (!g_messages) {
        g_messages = std::make_unique<MessageListModel>();
        // Runs as the application object is destroyed, so the model is deleted then and not later,
        // during static destruction.
        qAddPostRoutine(&releaseMessages);
    }
    return g_messages.get();
}

void MessageListModel::InitConnections()
{
    connect(store, &SqlUtil::receiveMsg, this, &MessageListModel::OnReceiveMsg);
    // Connected ahead of the forwarded signal, so listeners to this model's clearAll already find
    // the row count updated. Calling this method twice would double both connections.
    connect(store, &SqlUtil::clearAll, this, &MessageListModel::OnReceiveMsg);
    connect(store, &SqlUtil::clearAll, this, &MessageListModel::clearAll);
}

QModelIndex MessageListModel::index(int row, int column, const QModelIndex &parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex MessageListModel::parent(const QModelIndex &) const { return QModelIndex(); }
int MessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int MessageListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }
QVariant MessageListModel::data(const QModelIndex &, int) const { return QVariant(); }

void MessageListModel::OnReceiveMsg()
{
    const int count = store->GetMessageCount();
    // An unchanged count causes no reset, so views keep their selection and scroll position.
    if (count == m_rows)
        return;
    beginResetModel();
    m_rows = count;
    endResetModel();
}
