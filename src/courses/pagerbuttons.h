#pragma once
// The paging rule of the detail pager and of the course list: five numbered buttons around the
// current page, previous and next buttons, and what is hidden when. The button texts are the
// record of which page each button stands for. GUI thread only.

#include <QPointer>

#include <optional>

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
    // The page number written on the button at a position of the group; none when there is none.
    std::optional<int> PageOfButton(int id) const;
    // One page on or back, within 1 .. total.
    static int NextPage(int current, int total) { return current < total ? current + 1 : current; }
    static int PrevPage(int current) { return current > 1 ? current - 1 : current; }

private:
    QPointer<QAbstractButton> m_pre;
    QPointer<QAbstractButton> m_next;
    QPointer<QButtonGroup> m_pages;
};
