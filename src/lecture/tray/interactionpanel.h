#pragma once
// The panel beside the tray mode's tool bar: the student list (tab 0) and the class discussion
// (tab 1), into which the tray mode moves the lecture window's chat room while it is current.
// GUI thread only.

#include <QPointer>
#include <QWidget>

class QTabWidget;
class SqlTreeModel;
class QVBoxLayout;
class StudentInfoList;
class TQChatRoom;

class InteractionPanel : public QWidget {
    Q_OBJECT
public:
    // `students`: the roster tree the student tab lists (not owned; null for none).
    explicit InteractionPanel(SqlTreeModel *students, QWidget *parent = nullptr);

    bool SetCurrentIndex(int index);   // false, and no change, for a tab that does not exist
    int CurrentIndex() const;
    // Shows the widget in the discussion tab; it stays there until someone else takes it.
    void SetChatRoom(QWidget *widget);
    // One of the panel's pop-ups is open (the student menu, the chat room's emotion picker): the
    // panel must not hide under it.
    bool IsBusy() const;

    StudentInfoList *StudentList() const { return studentTreeList; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTabWidget *tabWidget;
    StudentInfoList *studentTreeList;
    QVBoxLayout *chatLayout;
    // The chat room put into the discussion tab: its open emotion picker keeps the panel busy.
    QPointer<TQChatRoom> chatRoom;
};
