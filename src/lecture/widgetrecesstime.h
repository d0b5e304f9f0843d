#pragma once
// The class-break countdown beside the recess button: mm:ss counting down once a tick; on the
// tick after 00:00 it reports the break finished (the session tells the class it is "over") and
// closes. A top-level window owned by
// the lecture window; it deletes itself when closed. GUI thread only.

#include <QWidget>

class QTimer;

class WidgetRecessTime : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultTickMs = 1000;
    // Tests shorten the tick of countdowns made afterwards.
    static void SetTickIntervalForTesting(int ms);

    WidgetRecessTime(int seconds, QWidget *parent = nullptr);
    ~WidgetRecessTime() override;

    int Seconds() const { return seconds; }
    QString Shown() const;   // "mm:ss"

Q_SIGNALS:
    void finished();

public Q_SLOTS:
    void changeTime();
    void changeLocation(QPoint point);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int seconds;
    QTimer *timer;
};
