#pragma once
// A half-transparent grey cover with a loading animation in its middle, laid over its parent
// while the parent waits for data; it keeps the user's clicks from the parent. It follows the
// parent's size and is deleted with it. GUI thread only.

#include <QLabel>

class QMovie;

class TQWaitingMask : public QLabel {
    Q_OBJECT
public:
    explicit TQWaitingMask(QWidget *parent);

public Q_SLOTS:
    void Hide();
    void Show();
    void Refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QMovie *m_movie;
};
