/*
 * Setting an address stores it and clears the label, so no earlier picture stays.
 */
#include "networklabel.h"

NetworkLabel::NetworkLabel(QWidget *parent) : QLabel(parent) {}

void NetworkLabel::SetUrl(const QUrl &url)
{
    m_url = url;
    clear();
}

void NetworkLabel::OnImageLoaded(const QUrl &) {}

void NetworkLabel::ShowPicture(const QPixmap &picture) { setPixmap(picture); }
