#pragma once
// The lesson set-up's entry into the classroom messaging. The lecture window's lesson set-up
// calls PrepareLessonChannel as its first step:
//
//   const LessonChannel channel = PrepareLessonChannel();
//   if (channel.created) {
//       // once per run: the window's own listeners
//       chatRoom->ConnectWebsocketClient(channel.client);
//       connect(channel.client, &TQWebsocketClient::disconnected, this, &TQLectureView::OnWebSktDisconnected);
//       connect(channel.client, &TQWebsocketClient::reConnected, this, &TQLectureView::OnWebSktReConnected);
//   }
//   studentTreeView->SetSourceModel(SqlTreeModel::Instance());
//   channel.client->ReLoad();
//
// GUI thread only.

class TQWebsocketClient;

struct LessonChannel {
    TQWebsocketClient *client = nullptr;   // owned by the client holder
    bool created = false;                  // true on the first lesson of the run
};

// First lesson of the run: creates the channel client from the global values (address, uid,
// token) and the current plan id, puts it into the holder, and hooks the roster store and both
// roster models to it. Later lessons: re-targets the held client (token, uid, plan id). Every
// call refreshes the store's own-session filter from the signed-in user. Opens nothing: the
// caller hooks its listeners and then calls ReLoad.
LessonChannel PrepareLessonChannel();

// The held channel client, or null before the first lesson set-up.
TQWebsocketClient *HeldWebsocketClient();
