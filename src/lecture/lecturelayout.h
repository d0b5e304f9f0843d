#pragma once
// How the lecture window shares its width on a narrow screen: the open side panels give way before
// the mode tabs do, and the head row puts the tabs on a row of their own when one row cannot hold
// them beside the class buttons. Plain arithmetic, in pixels; the window applies the results.

#include <QVector>

struct SidePanelWidth {
    int wanted = 0;   // the panel's own width
    int least = 0;    // below this its content no longer fits
};

// The least width of a panel that wants `wanted` pixels and whose content (title bar, rows with their
// whole texts, buttons) needs `content`: it gives at most half its width, and nothing its content
// needs; never more than it wants.
int SidePanelLeast(int wanted, int content);

// The widths of the open panels when `room` pixels are theirs together: their own widths when
// those fit; else each gives up part of what it has above its least width, all in the same
// proportion, so that the sum is `room`. Never below a panel's least width, so the sum can exceed
// a room smaller than the least widths together.
QVector<int> FitSidePanels(const QVector<SidePanelWidth> &open, int room);

// How many of the open panels close so that the others fit at their least widths in `room`: the
// panels are given in the order they give way (the one opened longest ago first, the one opened
// last at the end), and the first ones close, each then taking `closedWidth`. The last panel never
// closes: the one the teacher opened last stays open even where nothing else fits beside it.
int PanelsToClose(const QVector<SidePanelWidth> &giveWayOrder, int room, int closedWidth);

// The head row's needs: the tab bar with every title whole, and the class controls beside it
// (time, break and start buttons with their spacing).
struct LectureHeadWidths {
    int tabs = 0;
    int controls = 0;
    int spacing = 0;   // between the tabs and the controls in one row

    int oneRow() const { return tabs + spacing + controls; }
    int twoRows() const { return tabs > controls ? tabs : controls; }
    bool needsTwoRows(int width) const { return width < oneRow(); }
};
