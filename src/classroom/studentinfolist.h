#pragma once
// The roster column of the lecture window: a filter field, the student tree and three class-wide
// buttons (microphone test, roll call, thumb-up for everybody). Its owner gives the tree the
// roster model (GetTreeView()->SetSourceModel). GUI thread only.

#include <QWidget>

class QPushButton;
class SearchLineEdit;
class StudentTreeView;

class StudentInfoList : public QWidget {
    Q_OBJECT
public:
    explicit StudentInfoList(QWidget *parent = nullptr);

    StudentTreeView *GetTreeView() const { return treeView; }
    // Whether the tree's student menu is open (a sliding panel stays while it is).
    bool IsPopMenuVisible() const;

    // How long the thumb-up button rests after a click.
    static constexpr int ThumbUpRestMs = 10;

public Q_SLOTS:
    void AdjustSearchButtonIcon();
    void on_checkAttendence_clicked();
    void on_testMic_clicked();
    void on_thumbUp_clicked();
    void enableThumbupBtn();

private:
    SearchLineEdit *lineEdit_filter_student;
    StudentTreeView *treeView;
    QPushButton *testMic;
    QPushButton *checkAttendence;
    QPushButton *thumbUp;
};
