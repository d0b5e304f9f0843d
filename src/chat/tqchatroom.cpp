#include "chat/tqchatroom.h"

#include "chat/annoucementpanel.h"
#include "chat/chathtml.h"
#include "chat/chatpage.h"
#include "chat/emotionhelper.h"
#include "chat/tqchatroomform.h"
#include "chat/tqemotiontable.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/classroomlog.h>
#include <classroom/lessonchannel.h>
#include <classroom/popmenu.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <widgets/stylesheet.h>
#include <widgets/tqbubbletip.h>
#include <widgets/tqlogopushbutton.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>

namespace {

const QString Enabled = QStringLiteral("enabled");
const QString Disabled = QStringLiteral("disabled");
constexpr int NotSentTipMs = 4000;

} // namespace

TQChatRoom::TQChatRoom(const LessonContext &lesson, QWidget *parent)
    : QWidget(parent), lesson(lesson), ui(new Ui_TQChatRoom)
{
    ui->setupUi(this);
    platformIcons = {{0, QString()},
                     {10, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/pc.png")},
                     {20, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/h5.png")},
                     {30, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/pad.png")},
                     {41, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/android.png")},
                     {42, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/ios.png")},
                     {43, QStringLiteral("qrc:/student-tree-view/tq_lecture/student-tree-view/weixin.png")}};
    studentMenu = new PopMenu(this);

    // The view runs only our page: no windows, no reach from local content to remote addresses,
    // every link handed to the room.
    auto *page = new ChatPage(ui->webView);
    ui->webView->setPage(page);
    ui->webView->setContextMenuPolicy(Qt::NoContextMenu);
    ui->textEdit->installEventFilter(this);
    ui->textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, &QWebPage::linkHovered, this, &TQChatRoom::LinkHovered);
    connect(page, &QWebPage::linkClicked, this, &TQChatRoom::LinkClicked);

    ConnectWebsocketClient();
    LoadStyleSheet(this);
    SqlUtil *store = lesson.roster;
    connect(store, &SqlUtil::signalNotalk, this, &TQChatRoom::OnIntoNotalkMode);
    connect(store, &SqlUtil::signalreply, this, &TQChatRoom::OnIntoReplyMode);
    connect(store, &SqlUtil::signalIntoNormal, this, &TQChatRoom::OnIntoNormalMode);
    connect(ui->widget_announcement_panel, &AnnoucementPanel::deleteRequest, this, &TQChatRoom::DelAnnoucement);
    UpdateAnnoucement();   // none is known before the lesson's is read: no bar, nothing to delete
    pageUpdate = new QTimer(this);
    pageUpdate->setSingleShot(true);
    connect(pageUpdate, &QTimer::timeout, this, &TQChatRoom::UpdatePage);
    ClearAll();
}

TQChatRoom::~TQChatRoom()
{
    // The page goes with the view, after this room's part of the object: nothing it reports on
    // the way may reach the room.
    ui->webView->page()->disconnect(this);
    delete ui;
    ui = nullptr;
}

QWebPage *TQChatRoom::Page() const { return ui->webView->page(); }

void TQChatRoom::ConnectWebsocketClient()
{
    TQWebsocketClient *client = HeldWebsocketClient();
    if (!client)
        return;
    connect(client, &TQWebsocketClient::reLoad, this, &TQChatRoom::ClearAll, Qt::UniqueConnection);
    connect(client, &TQWebsocketClient::rcvTextMsg, this, &TQChatRoom::AddMessage, Qt::UniqueConnection);
    connect(client, &TQWebsocketClient::receiveFlower, this, &TQChatRoom::receivedFlower, Qt::UniqueConnection);
    connect(client, &TQWebsocketClient::sendFailed, this, &TQChatRoom::OnSendFailed, Qt::UniqueConnection);
}

// ---- sending -----------------------------------------------------------------------------------

bool TQChatRoom::InputWithinLimit() const
{
    return chathtml::Local8BitByteCount(ui->textEdit->toPlainText()) <= InputByteLimit;
}

void TQChatRoom::on_pushButton_clicked()
{
    // The keyboard reaches here too; the server's limit holds for it as for the button.
    if (!InputWithinLimit())
        return;
    const QString tagged = lesson.emotions->HtmlToTags(ui->textEdit->toHtml());
    QTextDocument scratch;
    scratch.setHtml(tagged);
    const QString text = scratch.toPlainText().toHtmlEscaped();
    if (text.isEmpty())
        return;
    // A text the channel cannot take stays in the input, and the teacher is told.
    TQWebsocketClient *client = HeldWebsocketClient();
    if (!client || GetCurrentPlanId() <= 0 || !client->IsOpen()) {
        NotifyNotSent();
        return;
    }
    ui->textEdit->clear();
    lesson.api->WsSendText(text);
}

void TQChatRoom::NotifyNotSent()
{
    auto *tip = new TQBubbleTip(tr("Not sent: the chat link is down. Please try again."), NotSentTipMs, ui->pushButton,
                                Qt::AlignBottom);
    tip->setObjectName(QStringLiteral("notSentTip"));
    tip->show();
}

// A chat text the worker could not send after all: the teacher hears of it and, when the input
// is still empty, gets the text back to send again.
void TQChatRoom::OnSendFailed(const QByteArray &frame)
{
    const QJsonObject message = QJsonDocument::fromJson(frame).object();
    if (message.value(QStringLiteral("message_type")).toString() != QLatin1String("text") ||
        message.value(QStringLiteral("type")).toInt() != 1)
        return;
    NotifyNotSent();
    if (!ui->textEdit->toPlainText().isEmpty())
        return;
    QString html = lesson.emotions->TagsToHtml(message.value(QStringLiteral("content")).toString());
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    ui->textEdit->setHtml(html);
}

bool TQChatRoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->textEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_pushButton_clicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQChatRoom::on_textEdit_textChanged()
{
    const bool within = InputWithinLimit();
    ui->textEdit->setStyleSheet(within ? QStringLiteral("QTextEdit{border: 0px solid #666666;}")
                                       : QStringLiteral("QTextEdit{border: 1px solid #b30000;}"));
    ui->pushButton->setEnabled(within);
}

// ---- emotions ----------------------------------------------------------------------------------

void TQChatRoom::on_pushButton_Emotion_clicked()
{
    const QPoint corner = ui->pushButton_Emotion->mapToGlobal(QPoint(0, 0));
    QMenu menu;
    menu.setObjectName(QStringLiteral("emotionMenu"));
    auto *layout = new QVBoxLayout(&menu);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new TQEmotionTable(&menu);
    table->setWindowFlags(Qt::Widget);   // inside the menu, not a tool-tip window of its own
    layout->addWidget(table);
    connect(table, &TQEmotionTable::InsertEmoiton, this, &TQChatRoom::InsertEmotion);
    // A pick ends the picker, every time: while the menu is open it holds the keyboard, so the
    // text typed after the picture has to find the input free.
    connect(table, &TQEmotionTable::InsertEmoiton, &menu, &QMenu::close);
    // The picker opens right above the button, left edges aligned; the menu is sized to the table,
    // which fills it (a menu sizes itself by its actions, and it has none).
    QRect geometry(QPoint(0, 0), table->size());
    geometry.moveBottomLeft(corner);
    menu.setFixedSize(geometry.size());
    emotionMenuShown = true;
    menu.exec(geometry.topLeft());
    emotionMenuShown = false;
    // The keys go on into the input, not to the button that opened the picker.
    ui->textEdit->setFocus(Qt::OtherFocusReason);
}

void TQChatRoom::InsertEmotion(QString html)
{
    // The input box's document does not open "qrc:" addresses itself: each picture goes in as a
    // resource of the document under the address the markup names (the sent text keeps it).
    QTextDocument *document = ui->textEdit->document();
    static const QRegularExpression source(QStringLiteral("<img[^>]*src\\s*=\\s*[\"']([^\"']+)[\"']"),
                                           QRegularExpression::CaseInsensitiveOption);
    auto it = source.globalMatch(html);
    while (it.hasNext()) {
        const QUrl address(it.next().captured(1));
        if (address.scheme() != QLatin1String("qrc")
            || document->resource(QTextDocument::ImageResource, address).isValid())
            continue;
        const QImage picture(QLatin1Char(':') + address.path());
        if (!picture.isNull())
            document->addResource(QTextDocument::ImageResource, address, picture);
    }
    ui->textEdit->textCursor().insertHtml(html);
}

// ---- chat mode ---------------------------------------------------------------------------------

void TQChatRoom::on_pushButton_group_talk_clicked()
{
    if (ui->pushButton_group_talk->property("status").toString() == Disabled)
        lesson.students->IntoNormalMode();
    else
        lesson.students->IntoNotalkMode();
}

void TQChatRoom::on_pushButton_teacher_only_clicked()
{
    if (ui->pushButton_teacher_only->property("status").toString() == Disabled)
        lesson.students->IntoNormalMode();
    else
        lesson.students->IntoReplyMode();
}

void TQChatRoom::OnIntoNotalkMode() { SetModeStatus(Disabled, Enabled); }
void TQChatRoom::OnIntoReplyMode() { SetModeStatus(Enabled, Disabled); }
void TQChatRoom::OnIntoNormalMode() { SetModeStatus(Enabled, Enabled); }

void TQChatRoom::SetModeStatus(const QString &groupTalk, const QString &teacherOnly)
{
    const QList<QPair<QPushButton *, QString>> states{{ui->pushButton_group_talk, groupTalk},
                                                      {ui->pushButton_teacher_only, teacherOnly}};
    for (const auto &state : states) {
        state.first->setProperty("status", state.second);
        // The room's rules select on the property, which is read only when a widget is polished.
        state.first->setStyleSheet(qApp->styleSheet());
        state.first->style()->unpolish(state.first);
        state.first->style()->polish(state.first);
        state.first->update();
    }
}

// ---- flowers -----------------------------------------------------------------------------------

void TQChatRoom::receivedFlower(QList<QPair<QString, int> > flowers)
{
    static const QString notice = QString::fromUtf8(
        "<table style='color:#999;font-size:12px'><tbody><tr><td>&quot;%1&quot;送老师鲜花&nbsp;</td>"
        "<td><img src = 'qrc:/lecture/tq_lecture/class/flower.png'></td>"
        "<td><font color='#ff6705'>×&nbsp%2</font></td></tr></tbody></table>");
    QVector<MessageRecord> records;
    for (const auto &flower : flowers) {
        MessageRecord record;
        record.type = 0;
        record.st = 0;
        record.message = notice.arg(ShownName(flower.first), QString::number(flower.second));
        records.append(record);
    }
    AddMessage(records);
}

void TQChatRoom::ModelDataChanged() {}
