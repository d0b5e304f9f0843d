#pragma once
// The student pop-up menu: the teacher's actions on one student (invite to speak or stop, thumb-up,
// roll call, mute or unmute the chat), each sent through the roster tree model for the menu's
// current student. The menu hides itself after an entry and when the pointer leaves it. GUI thread only.

#include <QMenu>

// The student a menu acts on; the row painter and the chat page fill it.
struct PopMenuTarget {
    int uid = -1;
    int token = -1;
    bool valid = false;
    bool forbidChat = false;
    bool speaking = false;
    int answerFlag = 0;   // 1 when the session's roll-call state is non-zero
    int kind = -1;        // 0 for a student

    bool operator==(const PopMenuTarget &other) const
    {
        return uid == other.uid && token == other.token && valid == other.valid && forbidChat == other.forbidChat &&
               speaking == other.speaking && answerFlag == other.answerFlag && kind == other.kind;
    }
    bool operator!=(const PopMenuTarget &other) const { return !(*this == other); }
};

class PopMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopMenu(QWidget *parent = nullptr);

    // Stores the target; an invalid one (or one that is not a student) leaves the menu empty,
    // a valid one rebuilds the entries for its state.
    void SetTarget(const PopMenuTarget &target);
    PopMenuTarget GetTarget() const { return m_target; }

public Q_SLOTS:
    void CheckAttendance();
    void AskToSpeak();
    void StopSpeak();
    void EnableSendMsg();
    void DisableSendMsg();
    void ThumbUp();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Rebuild();

    PopMenuTarget m_target;
};
