/*
 * Prints the arrays a channel client delivers into a text view. CreateWsTextBrowser connects four
 * of the client's signals to four slots, which all end in Append. The constructor registers the
 * window in g_open and the destructor takes it out again.
 */
#include "wstextbrowser.h"

#include "lessonchannel.h"
#include "tqwebsocketclient.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

WsTextBrowser *g_open = nullptr;

} // namespace

WsTextBrowser::WsTextBrowser(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), browser(new QTextBrowser(this)), clearButton(new QPushButton(QStringLiteral("clear"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(browser);
    layout->addWidget(clearButton);
    connect(clearButton, &QPushButton::clicked, this, &WsTextBrowser::OnClear);
    // Closing the window deletes it, so a pointer a caller has kept dangles from then on, while
    // OnlyOne gives null.
    setAttribute(Qt::WA_DeleteOnClose);
    g_open = this;
}

WsTextBrowser::~WsTextBrowser()
{
    // A window constructed later may have taken the place; an older one going away must leave it
    // registered.
    if (g_open == this)
        g_open = nullptr;
}

WsTextBrowser *WsTextBrowser::OnlyOne() { return g_open; }

QString WsTextBrowser::Text() const { return browser->toPlainText(); }

void WsTextBrowser::Append(const QJsonArray &jsonArray)
{
    // Inserted as plain text: the entries carry students' texts, which must not become markup.
    QTextCursor cursor(browser->document());
    cursor.movePosition(QTextCursor::End);
    if (!browser->document()->isEmpty())
        cursor.insertBlock();
    // toJson ends an indented document with a newline; without trimmed() an empty line would
    // follow each entry.
    cursor.insertText(QString::fromUtf8(QJsonDocument(jsonArray).toJson(QJsonDocument::Indented)).trimmed());
}

void WsTextBrowser::OnReceiveTextMsg(QJsonArray jsonArray) { Append(jsonArray); }
void WsTextBrowser::OnReceiveSignalMsg(QJsonArray jsonArray) { Append(jsonArray); }
void WsTextBrowser::OnReceiveGoodMsg(QJsonArray jsonArray) { Append(jsonArray); }
void WsTextBrowser::OnReceiveQuestionMsg(QJsonArray jsonArray) { Append(jsonArray); }
void WsTextBrowser::OnClear() { browser->clear(); }

WsTextBrowser *CreateWsTextBrowser()
{
    TQWebsocketClient *client = HeldWebsocketClient();
    if (!client)
        return nullptr;
    auto *view = new WsTextBrowser;
    // Qt drops these connections when either end is destroyed, so closing the window needs no
    // disconnect.
    QObject::connect(client, &TQWebsocketClient::receiveTextMsg, view, &WsTextBrowser::OnReceiveTextMsg);
    QObject::connect(client, &TQWebsocketClient::receiveSignalMsg, view, &WsTextBrowser::OnReceiveSignalMsg);
    QObject::connect(client, &TQWebsocketClient::receiveGoodMsg, view, &WsTextBrowser::OnReceiveGoodMsg);
    QObject::connect(client, &TQWebsocketClient::receiveQuestionMsg, view, &WsTextBrowser::OnReceiveQuestionMsg);
    return view;
}
