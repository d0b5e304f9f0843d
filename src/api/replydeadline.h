#pragma once
// Posting with an overall deadline. A transfer time-out restarts with every byte, so a server that
// trickles its reply would hold a request (and its busy name) forever; the deadline counts from the
// post and aborts the reply, so its error path runs. GUI thread only.

#include <QtGlobal>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Posts the body and arms the deadline and the size limit. The reply carries the body
// ("PostParams") and both limits so that RepostWithDeadline can post it again unchanged. The
// manager owns the reply.
QNetworkReply *PostWithDeadline(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &body,
                                int deadlineMs, qint64 maxReplyBytes);
// Posts a reply's request again with the body and limits of its first post.
QNetworkReply *RepostWithDeadline(QNetworkReply *reply);
