#pragma once
// Posting with an overall deadline. A transfer time-out restarts with every byte, so a server that
// trickles its reply would hold a request (and its busy name) forever; the deadline counts from the
// post and aborts the reply, so its error path runs. GUI thread only.

#include <QtGlobal>

class BoundedNetworkAccess;
class QByteArray;
class QNetworkReply;
class QNetworkRequest;

// Posts the body and arms the deadline; the reply is held to maxReplyBytes by the size of its body
// as read (the manager ends it past that, with the error of an aborted reply). The reply carries
// the body ("PostParams") and both limits so that RepostWithDeadline can post it again unchanged.
// The manager owns the reply.
QNetworkReply *PostWithDeadline(BoundedNetworkAccess *manager, const QNetworkRequest &request, const QByteArray &body,
                                int deadlineMs, qint64 maxReplyBytes);
// Posts a reply's request again with the body and limits of its first post, through the same
// manager.
QNetworkReply *RepostWithDeadline(QNetworkReply *reply);
