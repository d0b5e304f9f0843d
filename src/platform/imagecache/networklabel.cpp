/*
 * Keeps the unscaled picture and derives the shown pixmap from it after each load or resize, so
 * repeated resizing loses no quality. SetUrl asks the cache at once and, on a null answer, listens
 * until FinishLoad sees its own URL.
 */
#include "networklabel.h"

#include "tqimagehelper.h"

NetworkLabel::NetworkLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void NetworkLabel::SetUrl(const QUrl &url)
{
    disconnect(m_waiting);
    m_url = url;
    m_picture = TQImageHelper::GetCatchLogoByUrl(url, true);
    if (m_picture.isNull())
        m_waiting = connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, &NetworkLabel::FinishLoad);
    showPicture();
}

void NetworkLabel::FinishLoad(QUrl &url)
{
    // The cache's signal is shared, so loads of other URLs arrive here too.
    if (url != m_url)
        return;
    disconnect(m_waiting);
    m_picture = TQImageHelper::GetCatchLogoByUrl(url, true);
    showPicture();
}

void NetworkLabel::showPicture()
{
    if (m_picture.isNull()) {
        clear();
        return;
    }
    // With no room yet the picture goes in unscaled; resizeEvent scales it later.
    const QSize room = contentsRect().size();
    setPixmap(room.isEmpty() ? m_picture : m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void NetworkLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_picture.isNull())
        showPicture();
}
