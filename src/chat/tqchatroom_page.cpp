// The chat page: rows of HTML made from the channel's records and appended by script calls, and
// the rows' action links.

#include "chat/tqchatroom.h"

#include "chat/chathtml.h"
#include "chat/chatpage.h"
#include "chat/emotionhelper.h"
#include "chat/tqchatroomform.h"

#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <classroom/channelprotocol.h>
#include <classroom/classroomlog.h>
#include <classroom/popmenu.h>
#include <classroom/sqltreemodel.h>

#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QUrlQuery>
#include <QWebView>

namespace {

const QString TemplatePath = QStringLiteral(":/template/template/chat.html");
const QString LinkBase = QStringLiteral("voren://chat");

const QString SystemRow = QStringLiteral("<li id=sys_st%1 ><div class='chat-tips'>%2</div></li>");
const QString OwnRow = QStringLiteral(
    "<li class='chat-self-item' id=st%1 ><div class='user-face'><a href ='%2'><img src='%3' alt=''></a></div>"
    "<div class='chat-main'><p class='user-name'>%4</p><div class='chat-angle'></div><div class='chat-item-c'>"
    "<p id='%5'>%6</p></div><a href='%7' class='del-icon'></a></div></li>");
const QString OtherRow = QStringLiteral(
    "<li id=st%1 ><div class='user-face'><a href ='%2'><img src='%3' alt=''></a></div><div class='chat-main'>"
    "<p class='user-name'>%4(<a href='%5'><span class='hand'></span></a>)</p><div class='chat-angle'></div>"
    "<div class='chat-item-c'><p id='%6'>%7</p></div><a href='%8' class='del-icon'></a></div></li>");
const QString NameCell = QStringLiteral(
    "<table style='color:#999;font-size:12px;display:inline;'><tbody><tr><td>%1</td><td><img src = '%2' width=%3 "
    "height=15></td></tr></tbody></table>");

QString Avatar(const MessageRecord &message)
{
    return chathtml::Escape(chathtml::AvatarSource(TQGlobalValue::GetImageUrl(), message.thumb));
}

} // namespace

QString TQChatRoom::ShownName(const QString &name)
{
    return chathtml::Escape(channelprotocol::BoundedText(name, ShownNameChars));
}

void TQChatRoom::ClearAll()
{
    // Rows meant for the page that goes, go with it.
    pendingRows.clear();
    pendingTrim = false;
    pageUpdate->stop();
    auto *page = static_cast<ChatPage *>(ui->webView->page());
    QFile file(TemplatePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        page->LoadTemplate(QString::fromUtf8(file.readAll()));
    else
        page->LoadTemplate(QStringLiteral("HTML template load failed !"));
}

// Other calls into the page act on rows already there: the waiting rows go first.
void TQChatRoom::CallPage(const QString &function, const QVariant &argument)
{
    while (!pendingRows.isEmpty() || pendingTrim)
        UpdatePage();
    static_cast<ChatPage *>(ui->webView->page())->Call(function, argument);
}

void TQChatRoom::AddMessage(QVector<MessageRecord> messages)
{
    const int rowsBefore = pendingRows.size();
    messageCount += messages.size();
    for (const MessageRecord &record : qAsConst(messages)) {
        // A time the channel could not read (~0) makes no time row.
        if ((record.type == 1 || record.type == 2) && record.time != ~uint(0) &&
            qint64(record.time) - lastTimeRow > TimeRowGapSeconds) {
            const QString shown = QDateTime::fromSecsSinceEpoch(record.time).toString(QStringLiteral("hh:mm:ss"));
            pendingRows << SystemRow.arg(QString::number(record.st), shown);
            lastTimeRow = qint64(record.time);
            ++messageCount;
            break;
        }
    }
    for (const MessageRecord &record : qAsConst(messages))
        pendingRows << FormateHTML(record).replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    if (pendingRows.size() == rowsBefore)
        return;
    if (messageCount > TrimAbove) {
        messageCount = TrimTo;
        pendingTrim = true;
    }
    // Rows the trim would take off again before the page is painted never go in: a flood costs
    // the page at most what it shows.
    if (pendingTrim && pendingRows.size() > messageCount)
        pendingRows.erase(pendingRows.begin(), pendingRows.end() - messageCount);
    SchedulePageUpdate();
}

void TQChatRoom::SchedulePageUpdate()
{
    if (pageUpdate->isActive())
        return;
    const qint64 gap = qMin<qint64>(PageUpdateGapFactor * lastUpdateMs, MaxPageUpdateGapMs);
    const qint64 since = sinceUpdate.isValid() ? sinceUpdate.elapsed() : gap;
    pageUpdate->start(int(qBound<qint64>(0, gap - since, gap)));
}

// One page update: the trim, then the oldest waiting rows, at most MaxRowsPerUpdate of them (the
// rest follow in later updates). Trimming first keeps the page from laying out rows it is about
// to drop. The rows reach the page's functions as data (ChatPage::Call): the engine keeps nothing
// of a batch once the page has dropped its rows.
void TQChatRoom::UpdatePage()
{
    pageUpdate->stop();
    if (pendingRows.isEmpty() && !pendingTrim)
        return;
    QElapsedTimer took;
    took.start();
    auto *page = static_cast<ChatPage *>(ui->webView->page());
    if (pendingTrim)
        page->Call(QStringLiteral("simplify"), qMax(0, messageCount - pendingRows.size()));
    const int count = qMin(pendingRows.size(), MaxRowsPerUpdate);
    page->Call(QStringLiteral("appendMessages"), pendingRows.mid(0, count).join(QString()));
    pendingRows.erase(pendingRows.begin(), pendingRows.begin() + count);
    pendingTrim = false;
    lastUpdateMs = took.elapsed();
    sinceUpdate.start();
    if (!pendingRows.isEmpty())
        SchedulePageUpdate();
}

QString TQChatRoom::FormateHTML(MessageRecord message)
{
    EmotionHelper *emotions = lesson.emotions;
    switch (message.type) {
    case 0:
        // System lines are made by the client itself, their names already escaped.
        return SystemRow.arg(QString::number(message.st), message.message);
    case 1: {
        // The teacher's texts come back as sent: entity-escaped once already.
        const QString text = emotions->TagsToHtml(chathtml::Escape(chathtml::UnescapeSent(message.message)));
        // One pass over the template: a "%n" inside a name or text is never taken for a placeholder.
        const QString st = QString::number(message.st);
        return OwnRow.arg(st, CreateUrl(QString(), message), Avatar(message), ShownName(message.name), st, text,
                          CreateUrl(QStringLiteral("del"), message));
    }
    case 2: {
        const QString icon = platformIcons.value(message.deviceType);
        const QString name = NameCell.arg(ShownName(message.name), icon, icon.isEmpty() ? QStringLiteral("0") : QStringLiteral("15"));
        const QString text = emotions->TagsToHtml(chathtml::Escape(message.message));
        const QString st = QString::number(message.st);
        return OtherRow.arg(st, CreateUrl(QStringLiteral("menu"), message), Avatar(message), name,
                            CreateUrl(QStringLiteral("zan"), message), st, text, CreateUrl(QStringLiteral("del"), message));
    }
    default:
        return tr("Unknown message type");
    }
}

QString TQChatRoom::CreateUrl(QString cmd, MessageRecord message)
{
    QUrl url(LinkBase);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cmd"), cmd.isNull() ? QString("") : cmd);   // "cmd=" even when empty
    query.addQueryItem(QStringLiteral("id"), QString::number(message.uidToken.Uid()));
    query.addQueryItem(QStringLiteral("token"), QString::number(message.uidToken.Token()));
    query.addQueryItem(QStringLiteral("st"), QString::number(message.st));
    url.setQuery(query);
    return url.toString();
}

QString TQChatRoom::ResolveUrl(QUrl url, MessageRecord &token)
{
    const QUrlQuery query(url);
    token.uidToken.SetUid(query.queryItemValue(QStringLiteral("id")).toInt());
    token.uidToken.SetToken(query.queryItemValue(QStringLiteral("token")).toInt());
    token.st = query.queryItemValue(QStringLiteral("st")).toInt();
    return query.queryItemValue(QStringLiteral("cmd"));
}

namespace {

// Actions are taken only on our own links, from our own page (or a direct call in the client).
bool IsChatAction(const QUrl &url)
{
    return url.scheme() == QLatin1String("voren") && url.host() == QLatin1String("chat");
}

} // namespace

void TQChatRoom::LinkHovered(QString link, QString, QString)
{
    if (sender() && sender() != ui->webView->page())
        return;
    const QUrl url(link);
    if (!IsChatAction(url))
        return;
    MessageRecord record;
    if (ResolveUrl(url, record) != QLatin1String("menu"))
        return;
    const StudentState state = lesson.students->GetStudentState(record.uidToken.Uid(), record.uidToken.Token());
    PopMenuTarget target;
    target.uid = record.uidToken.Uid();
    target.token = record.uidToken.Token();
    target.valid = state.found;
    target.forbidChat = state.forbidChat;
    target.speaking = state.speaking;
    target.answerFlag = 0;
    target.kind = 0;
    studentMenu->clear();
    studentMenu->SetTarget(target);
    if (studentMenu->actions().isEmpty())
        return;   // nobody the menu could act on
    studentMenu->move(QCursor::pos() + QPoint(5, 0));
    studentMenu->show();
}

void TQChatRoom::LinkClicked(QUrl url)
{
    if (sender() && sender() != ui->webView->page())
        return;
    if (!IsChatAction(url)) {
        qCDebug(lcClassroom) << "chat page: link ignored, scheme" << url.scheme();
        return;
    }
    MessageRecord record;
    const QString cmd = ResolveUrl(url, record);
    if (cmd == QLatin1String("del")) {
        lesson.api->WsHideMessage(record.st);
        CallPage(QStringLiteral("hideMessage"), QStringLiteral("st%1").arg(record.st));
    } else if (cmd == QLatin1String("zan")) {
        lesson.students->ThumbUp(record.uidToken.Uid(), true);
    } else if (cmd == QLatin1String("send")) {
        ui->pushButton->click();
    }
}
