// The room's announcement: read at lesson set-up, written in the editor, deleted from the bar;
// every successful change goes to the class as signal 1030.

#include "chat/tqchatroom.h"

#include "chat/annoucementeditdialog.h"
#include "chat/annoucementpanel.h"
#include "chat/tqchatroomform.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/classroomlog.h>
#include <widgets/placefollower.h>
#include <widgets/windowplace.h>
#include <widgets/tqmessagebox.h>

#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace {

constexpr int RereadDelayMs = 100;

} // namespace

// The empty text hides the bar at once; the delayed read fills it when the server answers. The
// timer has the room as its context, so it is dropped if the room goes first.
void TQChatRoom::RefreshAnnoucement()
{
    annoucement.clear();
    UpdateAnnoucement();
    QTimer::singleShot(RereadDelayMs, this, &TQChatRoom::GetAnnoucement);
}

void TQChatRoom::ShowRequestError(const QString &pattern, const QString &error)
{
    // The server's text is shown as it stands, never as markup.
    TQMessageBox::critical(this, QString::fromUtf8("错误"), Qt::convertFromPlainText(pattern.arg(error)));
}

void TQChatRoom::GetAnnoucement()
{
    // The reply can arrive after the room is destroyed: the guarded pointer is null by then and
    // the reply is dropped.
    const QPointer<TQChatRoom> self(this);
    lesson.api->GetAnnoucement(GetCurrentPlanId(), [self](const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->ShowRequestError(QString::fromUtf8("公告获取出错：%1"), error);
            return;
        }
        // Missing or non-string content reads as an empty string, which hides the bar.
        self->annoucement = TQHttpFnc::GetResultObject(reply).value(QStringLiteral("content")).toString();
        self->UpdateAnnoucement();
    });
}

void TQChatRoom::UpdateAnnoucement()
{
    AnnoucementPanel *bar = ui->widget_announcement_panel;
    bar->setVisible(!annoucement.isEmpty());
    // Both arguments go in at one pass, so a "%1" typed by the teacher stays as typed. "Quiz"
    // gives "【公告】Quiz"; an empty text gives "【当前无公告】", set while the bar is hidden.
    bar->SetText(QString::fromUtf8("【%1公告】%2").arg(annoucement.isEmpty() ? QString::fromUtf8("当前无") : QString(),
                                                      annoucement));
}

void TQChatRoom::ShowAnnouncementEditor()
{
    // Works only as a slot of a button's signal, since that button becomes the anchor; on a direct
    // call sender() is null and nothing opens.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    auto *editor = new AnnoucementEditDialog(button, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setFixedWidth(width() - 6);
    editor->SetPlainText(annoucement);
    // Under the button, wherever the lecture window takes it while the teacher types.
    auto *follower = new PlaceFollower(button, editor);
    const auto place = [editor, follower] {
        const QWidget *anchor = follower->Anchor();   // the button may go before the editor
        if (!anchor)
            return;
        // The editor's right edge is lined up with the button's, then shifted 32 right and 5 down.
        // With the button's bottom right at (500, 300) and an editor 329 wide, the left edge is
        // 500 - 329 + 1 = 172, so the editor lands at (204, 305).
        QRect geometry = editor->geometry();
        geometry.moveTopRight(anchor->mapToGlobal(anchor->rect().bottomRight()));
        PlaceWindow(editor, QRect(geometry.topLeft() + QPoint(32, 5), editor->size()));
    };
    connect(follower, &PlaceFollower::PlaceChanged, editor, place);
    place();
    editor->show();
    connect(editor, &QDialog::accepted, this, &TQChatRoom::AnnoucementEdited);
}

void TQChatRoom::AnnoucementEdited()
{
    auto *editor = qobject_cast<AnnoucementEditDialog *>(sender());
    if (!editor)
        return;
    // The text is copied now because the editor may be deleted before the reply comes.
    const QString text = editor->ToPlainText();
    const QPointer<TQChatRoom> self(this);
    lesson.api->UpdateAnnoucement(GetCurrentPlanId(), text, [self, text](const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->ShowRequestError(QString::fromUtf8("公告发布出错：%1"), error);
            return;
        }
        // The stored text, the bar and the class change only once the server has accepted the
        // text; after an error all three stay as they were.
        self->annoucement = text;
        self->UpdateAnnoucement();
        self->lesson.api->WsSendAnnoucement(text);
    });
}

void TQChatRoom::DelAnnoucement()
{
    const QPointer<TQChatRoom> self(this);
    lesson.api->DelAnnoucement(GetCurrentPlanId(), [self](const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->ShowRequestError(QString::fromUtf8("公告删除出错：%1"), error);
            return;
        }
        self->annoucement.clear();
        self->UpdateAnnoucement();
        // A deletion reaches the class through the same call as a new text, with an empty string.
        self->lesson.api->WsSendAnnoucement(QString());
    });
}
