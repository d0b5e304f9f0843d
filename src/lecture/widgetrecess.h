#pragma once
// The class-break minutes box under the recess button: a value of 1 to 30 minutes starts the
// session's break (the minutes go to the class as typed) and opens the countdown, whose end ends
// the break; Cancel closes the box.
// A top-level window owned by the lecture window; it deletes itself when closed. GUI thread only.

#include <QString>
#include <QWidget>

class ClassSession;
class LineEditRecess;
class QLabel;
class QPushButton;
class QTimer;

// Leading blanks (space, tab, CR, LF), then one or more decimal digits up to the end.
bool isNumberString(const QString &text);
// A minutes text the box takes: isNumberString and a value of 1 to 30.
bool IsValidRecessMinutes(const QString &text);

class WidgetRecess : public QWidget {
    Q_OBJECT
public:
    // session: the class's (not owned), whose break the box starts.
    WidgetRecess(ClassSession *session, QWidget *parent);

    LineEditRecess *LineEdit() const { return lineEditTime; }

Q_SIGNALS:
    void deleteWindow();
    void recessButtonName(QString str);

public Q_SLOTS:
    void clickOK();
    void clickCancel();
    void checkMouseLocation();
    void checkLineEditText(QString text);
    void changeLocation(QPoint point);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ClassSession *session;
    QLabel *labelRecess;
    LineEditRecess *lineEditTime;
    QLabel *labelMinute;
    QPushButton *pushButtonOK;
    QPushButton *pushButtonCancle;
    QTimer *timer;   // kept as the box always had one; never started
};
