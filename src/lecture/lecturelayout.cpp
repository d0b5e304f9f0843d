/*
 * Works out in whole pixels how open side panels shrink or close to fit a given room. Each
 * function caps a panel's least width at its wanted width, so slack is never negative.
 */
#include "lecture/lecturelayout.h"

#include <QtGlobal>

int SidePanelLeast(int wanted, int content)
{
    // Wanted 300 gives 200 for content 200, 150 for content 90, and 300 for content 400.
    return qMin(wanted, qMax(wanted / 2, content));
}

QVector<int> FitSidePanels(const QVector<SidePanelWidth> &open, int room)
{
    QVector<int> widths;
    int wanted = 0;
    int slack = 0;
    for (const SidePanelWidth &panel : open) {
        const int least = qMin(panel.least, panel.wanted);
        widths << panel.wanted;
        wanted += panel.wanted;
        slack += panel.wanted - least;
    }
    const int deficit = wanted - room;
    if (deficit <= 0 || slack <= 0)
        return widths;
    const int given = qMin(deficit, slack);
    // Each panel gives its share rounded down; what rounding left goes from the first panels that
    // still have some to give, so the sum is exact.
    int left = given;
    for (int i = 0; i < open.size(); ++i) {
        const int own = open[i].wanted - qMin(open[i].least, open[i].wanted);
        // Multiplies in 64 bits to avoid overflow. Panels 300 and 200 with leasts 200 and 150 in
        // room 400 give 66 and 33; the pixel left comes from the first, making 233 and 167.
        const int share = int(qint64(given) * own / slack);
        widths[i] -= share;
        left -= share;
    }
    for (int i = 0; i < open.size() && left > 0; ++i) {
        const int least = qMin(open[i].least, open[i].wanted);
        const int more = qMin(left, widths[i] - least);
        widths[i] -= more;
        left -= more;
    }
    return widths;
}

int PanelsToClose(const QVector<SidePanelWidth> &giveWayOrder, int room, int closedWidth)
{
    int needed = 0;
    for (const SidePanelWidth &panel : giveWayOrder)
        needed += qMin(panel.least, panel.wanted);
    int closed = 0;
    // The bound spares the last panel and also ends the loop for an empty list.
    while (needed > room && closed + 1 < giveWayOrder.size()) {
        const SidePanelWidth &panel = giveWayOrder[closed++];
        needed += closedWidth - qMin(panel.least, panel.wanted);
    }
    return closed;
}
