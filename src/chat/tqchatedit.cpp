/*
 * Supplies the document with emotion pictures after each text change or emotion update, and turns
 * Return and Enter into Send.
 */
#include "chat/tqchatedit.h"

#include "chat/emotionhelper.h"

#include <QKeyEvent>

TQChatEdit::TQChatEdit(EmotionHelper *emotions, QWidget *parent) : QTextEdit(parent), emotions(emotions)
{
    connect(this, &QTextEdit::textChanged, this, &TQChatEdit::Render);
    connect(emotions, &EmotionHelper::UpdateEmotion, this, &TQChatEdit::Render);
}

void TQChatEdit::Render()
{
    // Pictures become tags first, because TagsIn looks for tags, not markup.
    const QString tagged = emotions->HtmlToTags(toHtml());
    emotions->AddResources(document(), emotions->TagsIn(tagged));
    viewport()->update();
}

void TQChatEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Send();
        // Ignored, the key goes on to the parent widget; returning keeps the line break out of the
        // text.
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
