#include "widgets/tqsplitter.h"

#include "widgets/widgetslog.h"

TQSplitter::TQSplitter(QWidget *parent) : QSplitter(parent) {}

void TQSplitter::SetCollapsed(QWidget *pane, bool collapse)
{
    const int index = indexOf(pane);
    // The last pane has no handle after it, and a widget that is no pane has none at all.
    if (index < 0 || index + 1 >= count()) {
        qCWarning(lcWidgets) << "SetCollapsed: no handle follows this widget in the splitter; ignored";
        return;
    }
    moveSplitter(collapse ? 0 : pane->minimumWidth(), index + 1);
}
