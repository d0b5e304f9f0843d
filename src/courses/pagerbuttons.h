#pragma once
// The paging rule of the detail pager and of the course list: five numbered buttons around the
// current page, previous and next buttons, and what is hidden when. The button texts are the
// record of which page each button stands for. GUI thread only.

#include <QPointer>

class QAbstractButton;
class QButtonGroup;

class PagerButtons {
public:
    // The owner's controls, once its form is built; nothing before.
    void Attach(QAbstractButton *pre, QAbstractButton *next, QButtonGroup *pages);

    // -1 all page buttons shown; 0..4 the buttons after that id hidden; -2 everything hidden.
    void ShowPageButtons(int mode);
    void UpdatePreNextButtons(int current, int total);
    void CheckCurrentPageButton(int current);
    // Renumbers and shows or hides the controls; emits no buttonClicked of the group.
    void FreshGroupButton(int current, int total);
    // The page number written on the button of an id; 0 when there is no such button.
    int PageOfButton(int id) const;

private:
    QPointer<QAbstractButton> m_pre;
    QPointer<QAbstractButton> m_next;
    QPointer<QButtonGroup> m_pages;
};
