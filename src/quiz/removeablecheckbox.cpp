/*
 * Builds a check box of fixed size with a child button that is hidden until SetRemoveable(true)
 * shows it.
 */
#include "removeablecheckbox.h"

#include <QPushButton>

RemoveableCheckBox::RemoveableCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_deleteButton(new QPushButton(this))
{
    setFixedSize(55, 30);
    m_deleteButton->setObjectName(QStringLiteral("pushButton_delete"));
    m_deleteButton->setStyleSheet(QStringLiteral(
        "background-color: transparent; border: none; background-image: "
        "url(:/question-management/tq_lecture/question-management/deleteOption.png); background-repeat: no-repeat;"));
    m_deleteButton->setFixedSize(25, 25);
    // Needs both fixed sizes set above: 55 minus 25 puts the button at x = 30, flush with the
    // right edge.
    m_deleteButton->move(width() - m_deleteButton->width(), 0);
    m_deleteButton->hide();
    // Hidden first, then told: the rules that follow count the box as gone.
    connect(m_deleteButton, &QPushButton::clicked, this, &QWidget::hide);
    // Must stay the second connection, as Qt calls slots in the order they were connected.
    connect(m_deleteButton, &QPushButton::clicked, this, &RemoveableCheckBox::Hided);
}

// Touches the button alone; a box already deleted stays hidden.
void RemoveableCheckBox::SetRemoveable(bool removeable) { m_deleteButton->setVisible(removeable); }
