/*
 * Readies the one channel client for a lesson, creating and wiring it when the holder has none and
 * re-targeting it otherwise. The store's own session is set first on both paths, so it is in place
 * before the client is touched.
 */
#include "lessonchannel.h"

#include "messagelistmodel.h"
#include "sqltreemodel.h"
#include "sqlutil.h"
#include "tqwebsocketclient.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>

TQWebsocketClient *HeldWebsocketClient() { return dynamic_cast<TQWebsocketClient *>(GetWebsocketClient()); }

LessonChannel PrepareLessonChannel()
{
    const QString token = TQGlobalValue::GetToken();
    const int uid = TQGlobalValue::GetUid().toInt();
    const int planId = GetCurrentPlanId();

    // A re-login may have changed the user or the token since the last lesson.
    bool ok = false;
    // The first five characters of the token are the session in hexadecimal: "0001f" gives 31, and
    // unreadable text falls back to 0.
    const int session = token.left(5).toInt(&ok, 16);
    SqlUtil::Instance()->SetOwnSession(UidToken(uid, ok ? session : 0));

    LessonChannel channel;
    channel.client = HeldWebsocketClient();
    if (!channel.client) {
        channel.client = new TQWebsocketClient(TQGlobalValue::GetWebSocketUrl(), uid, token, planId);
        SetWebsocketClient(channel.client);
        // Connected only on creation: the client is reused, so connecting again each lesson would
        // deliver every signal more than once.
        SqlUtil::Instance()->ConnectWebsocketClient(channel.client);
        SqlTreeModel::Instance()->InitConnections();
        MessageListModel::Instance()->InitConnections();
        channel.created = true;
        return channel;
    }
    channel.client->SetUserFlag(token);
    channel.client->SetUserId(uid);
    channel.client->SetPlanId(planId);
    return channel;
}
