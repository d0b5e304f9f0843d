/*
 * Keeps five page buttons and two arrows in step with the current page. FreshGroupButton runs the
 * whole sequence: show, hide, renumber, set the arrows, then check the button whose text equals
 * the current page. Renumbering must precede checking, because the texts are what is compared.
 * Attach has to come first.
 */
#include "pagerbuttons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalBlocker>

void PagerButtons::Attach(QAbstractButton *pre, QAbstractButton *next, QButtonGroup *pages)
{
    m_pre = pre;
    m_next = next;
    m_pages = pages;
}

void PagerButtons::ShowPageButtons(int mode)
{
    m_pre->show();
    m_next->show();
    if (mode == -1) {
        for (int id = 0; id < 5; ++id)
            if (QAbstractButton *button = m_pages->button(id))
                button->show();
    } else if (mode >= 0 && mode <= 4) {
        for (int id = mode + 1; id < 5; ++id)
            if (QAbstractButton *button = m_pages->button(id))
                button->hide();
    } else if (mode == -2) {
        for (int id = 0; id < 5; ++id)
            if (QAbstractButton *button = m_pages->button(id))
                button->hide();
        m_pre->hide();
        m_next->hide();
    }
}

void PagerButtons::UpdatePreNextButtons(int current, int total)
{
    m_next->show();
    m_pre->show();
    if (current == total)
        m_next->hide();
    if (current == 1)
        m_pre->hide();
}

void PagerButtons::CheckCurrentPageButton(int current)
{
    for (int id = 0; id < 5; ++id) {
        QAbstractButton *button = m_pages->button(id);
        if (button && button->text().toInt() == current)
            button->setChecked(true);
    }
}

std::optional<int> PagerButtons::PageOfButton(int id) const
{
    // This looks up by position in the group, the other functions by button id; both mean the same
    // button only if the buttons were added in id order.
    const QList<QAbstractButton *> buttons = m_pages->buttons();
    if (id < 0 || id >= buttons.size())
        return std::nullopt;
    return buttons.at(id)->text().toInt();
}

void PagerButtons::FreshGroupButton(int current, int total)
{
    // Checking a button makes the group emit its toggled signals; they stay blocked until this
    // function returns.
    const QSignalBlocker block(m_pages.data());
    ShowPageButtons(-1);
    if (total <= 1) {
        ShowPageButtons(-2);
        return;
    }
    if (current <= 0) {
        ShowPageButtons(-2);
    } else {
        auto number = [this](int from, int count = 5) {
            for (int id = 0; id < count; ++id)
                if (QAbstractButton *button = m_pages->button(id))
                    button->setText(QString::number(from + id));
        };
        if (total > 5) {
            // With 9 pages, page 5 shows 3 to 7, page 2 shows 1 to 5, and pages 8 and 9 show 5 to
            // 9.
            if (current >= 3 && total - current >= 2)
                number(current - 2);
            else if (total - current >= 2)
                number(1);
            else
                number(total - 4);
        } else {
            // Three pages give mode 2, which hides ids 3 and 4.
            ShowPageButtons(total - 1);
            number(1, total);
        }
    }
    UpdatePreNextButtons(current, total);
    CheckCurrentPageButton(current);
}
