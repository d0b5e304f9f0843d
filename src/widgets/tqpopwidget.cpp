/*
 * Wraps the content in a margin-free layout, which makes the menu its parent, so that
 * WA_DeleteOnClose frees both together.
 */
#include "widgets/tqpopwidget.h"

#include <QVBoxLayout>

TQPopwidget::TQPopwidget(QWidget *content, QWidget *parent) : QMenu(parent)
{
    setFixedSize(content->sizeHint());
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setAttribute(Qt::WA_DeleteOnClose);
}
