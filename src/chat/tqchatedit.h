#pragma once
// An input edit that shows emotion tags as their pictures and asks to send on Return or Enter.
// The chat room uses a plain edit; this one is kept for a form that wants it. GUI thread only.

#include <QTextEdit>

class EmotionHelper;

class TQChatEdit : public QTextEdit {
    Q_OBJECT
public:
    // emotions: the emotion table (not owned) whose pictures it shows.
    explicit TQChatEdit(EmotionHelper *emotions, QWidget *parent = nullptr);

Q_SIGNALS:
    void Send();

public Q_SLOTS:
    void Render();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    EmotionHelper *emotions;
};
