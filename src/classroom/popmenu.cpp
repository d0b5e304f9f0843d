#include "popmenu.h"

#include "sqltreemodel.h"

#include <frame/tqbasicframe.h>
#include <widgets/tqmessagebox.h>

#include <QMouseEvent>
#include <QPointer>

namespace {

// "Speak" asks the lecture window held by the main frame; without a frame no class is on.
bool lectureWindowInClass()
{
    TQBasicFrame *frame = TQBasicFrame::Instance();
    LecturePage *lecture = frame ? frame->GetLecturePage() : nullptr;
    return lecture && lecture->IsInClass();
}

} // namespace

PopMenu::PopMenu(QWidget *parent) : QMenu(parent)
{
    setStyleSheet(QStringLiteral("QMenu{border:1px solid #aaaaaa;font-size:14px;color:#666666;background-color:#f5f5f5;}"
                                 "QMenu::item{padding:2px 25px 2px 20px;border:1px solid transparent;}"
                                 "QMenu::item:selected{color:#ffa81d;}"
                                 "QMenu::separator{height:1px;background:#cccccc;margin-left:15px;margin-right:12px;}"));
}

void PopMenu::SetTarget(const PopMenuTarget &target)
{
    m_target = target;
    // Token 0 ("00000") is a real session: every valid student target gets its own entries, so
    // the menu never shows or acts on the state of the student before.
    if (target.kind != 0 || !target.valid || target.token < 0) {
        clear();
        return;
    }
    Rebuild();
}

void PopMenu::Rebuild()
{
    clear();
    if (m_target.speaking)
        addAction(tr("Stop"), this, &PopMenu::StopSpeak);
    else
        addAction(tr("Speak"), this, &PopMenu::AskToSpeak);
    addSeparator();
    addAction(tr("Like"), this, &PopMenu::ThumbUp);
    addSeparator();
    addAction(tr("call the roll"), this, &PopMenu::CheckAttendance);
    addSeparator();
    if (m_target.forbidChat)
        addAction(tr("Stop", "allow chatting"), this, &PopMenu::EnableSendMsg);
    else
        addAction(tr("Mute"), this, &PopMenu::DisableSendMsg);
}

void PopMenu::CheckAttendance()
{
    SqlTreeModel::Instance()->CheckAttendance(m_target.uid, m_target.token, true);
    hide();
}

void PopMenu::AskToSpeak()
{
    const PopMenuTarget target = m_target;
    hide();
    if (lectureWindowInClass()) {
        SqlTreeModel::Instance()->InviteToSpeak(target.uid, target.token);
        return;
    }
    // Modal: the menu and its owner may be gone when the box returns.
    QPointer<PopMenu> self(this);
    TQMessageBox::critical(nullptr, tr("Error"), tr("Please start class before this operation !"), TQMessageBox::Ok,
                           TQMessageBox::TQStandarBtn(0));
    if (self)
        hide();
}

void PopMenu::StopSpeak()
{
    SqlTreeModel::Instance()->StopSpeaking(m_target.uid, m_target.token);
    hide();
}

void PopMenu::EnableSendMsg()
{
    SqlTreeModel::Instance()->FreeChat(m_target.uid, m_target.token);
    hide();
}

void PopMenu::DisableSendMsg()
{
    SqlTreeModel::Instance()->ForbidChat(m_target.uid, m_target.token);
    hide();
}

void PopMenu::ThumbUp()
{
    SqlTreeModel::Instance()->ThumbUp(m_target.uid, true);
    hide();
}

void PopMenu::mouseMoveEvent(QMouseEvent *event)
{
    // Replaces the menu's own move handling: a hover menu follows the pointer, not a grab.
    if (!geometry().adjusted(-10, -10, 10, 10).contains(event->globalPos()))
        hide();
}

void PopMenu::leaveEvent(QEvent *event)
{
    QMenu::leaveEvent(event);
    hide();
}
