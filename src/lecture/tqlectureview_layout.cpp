// The lecture window on a narrow screen (a laptop's 1280 or 1366 pixels with every side panel
// open): every mode tab keeps its whole title and the mode's tool row its least width. The open
// side panels give way first, down to what their contents need; the head row then puts the tabs
// on a row of their own above the class buttons when one row cannot hold both.

#include "lecture/tqlectureview.h"

#include "lecture/lecturelayout.h"
#include "lecture/tqlectureviewform.h"

#include <widgets/collpasedstackwidget.h>
#include <widgets/tqsplitter.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int OneRowHeadHeight = 50;

// The panels' own widths, as the form and the panel set-up give them.
struct PanelWidth {
    CollpasedStackWidget *Ui_TQLectureView::*panel;
    int wanted;
};
constexpr PanelWidth PanelWidths[] = {
    {&Ui_TQLectureView::student_stack, 250},
    {&Ui_TQLectureView::document_stack, 220},
    {&Ui_TQLectureView::camera_list_stack, 200},
    {&Ui_TQLectureView::widget_chat_room_stack, 325},
};

// The order panels open at the same time (the window's first layout) give way in: the documents
// list first, the chat, where the students speak, last.
constexpr CollpasedStackWidget *Ui_TQLectureView::*FirstToGiveWay[] = {
    &Ui_TQLectureView::document_stack,
    &Ui_TQLectureView::student_stack,
    &Ui_TQLectureView::camera_list_stack,
    &Ui_TQLectureView::widget_chat_room_stack,
};

bool IsOpen(const CollpasedStackWidget *panel) { return panel->minimumWidth() > CollpasedStackWidget::CollapsedWidth; }

// The shown side panels as they stand: the open ones with their widths, and what the closed ones and
// the splitter's handles (one beside each shown panel) take.
struct ShownPanels {
    QVector<CollpasedStackWidget *> open;
    QVector<SidePanelWidth> widths;   // of the open ones, in the same order
    int fixed = 0;
};

ShownPanels PanelsNow(const Ui_TQLectureView *ui)
{
    ShownPanels shown;
    for (const PanelWidth &place : PanelWidths) {
        CollpasedStackWidget *panel = ui->*place.panel;
        if (panel->isHidden())
            continue;
        shown.fixed += ui->splitter->handleWidth();
        if (!IsOpen(panel)) {
            shown.fixed += panel->minimumWidth();
            continue;
        }
        shown.open << panel;
        shown.widths << SidePanelWidth{place.wanted, SidePanelLeast(place.wanted, panel->minimumSizeHint().width())};
    }
    return shown;
}

// The least width of a row of the shown items, each asked itself: the row's own cached sum may
// still count a mode's tools that have just left it.
int LeastWidthOfRow(const QBoxLayout *row)
{
    int width = 0;
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        if (item->isEmpty())
            continue;   // hidden, or a spacer
        width += item->minimumSize().width();
        ++shown;
    }
    const QMargins margins = row->contentsMargins();
    return width + qMax(0, shown - 1) * qMax(0, row->spacing()) + margins.left() + margins.right();
}

} // namespace

void TQLectureView::WatchLectureArea()
{
    ui->splitter->installEventFilter(this);
    ui->widget_lecture_head->installEventFilter(this);
    ui->widget_video_contrl->installEventFilter(this);   // a mode's tools come and go there
}

bool TQLectureView::eventFilter(QObject *watched, QEvent *event)
{
    // A panel that opens, a window that narrows, a button that changes its text: each first asks
    // its parent for a new layout, which is where the widths are shared out again, before the
    // splitter lays the panels out (and before a sum too wide reaches the main frame).
    if (ui && (watched == ui->splitter || watched == ui->widget_lecture_head || watched == ui->widget_video_contrl)) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
            FitLectureArea();
            break;
        default:
            break;
        }
    }
    return LecturePage::eventFilter(watched, event);
}

LectureHeadWidths TQLectureView::HeadWidths() const
{
    LectureHeadWidths head;
    head.tabs = ui->mode_tabbar->sizeHint().width();
    head.spacing = ui->horizontalLayout_12->spacing();
    // The row's items but the tabs, summed as the row lays them out: spacing between the shown
    // widgets only (the spacer counts its own width). Each item is asked itself, since the row's
    // own cached sum may predate a change this fit is answering.
    int shown = 0;
    for (int i = 0; i < ui->horizontalLayout_12->count(); ++i) {
        QLayoutItem *item = ui->horizontalLayout_12->itemAt(i);
        if (item->widget() == ui->widget_2)
            continue;
        if (item->widget() && item->isEmpty())
            continue;   // hidden
        head.controls += item->sizeHint().width();
        shown += item->widget() ? 1 : 0;
    }
    head.controls += qMax(0, shown - 1) * head.spacing;
    const QMargins margins = ui->verticalLayout_head->contentsMargins();
    head.tabs += margins.left() + margins.right();
    head.controls += margins.left() + margins.right();
    return head;
}

void TQLectureView::FitLectureArea()
{
    if (fittingLectureArea || !ui->splitter->isVisible())
        return;
    const QScopedValueRollback<bool> guard(fittingLectureArea, true);

    const LectureHeadWidths head = HeadWidths();
    const int total = ui->splitter->width();
    // The preview's column keeps the head on two rows at most and the mode's tool row whole (the
    // document mode's page buttons and pens): squeezed below its least width, the row's buttons lay
    // over each other. The panels narrow for the row but close for the head alone: the document
    // mode is current for a moment while the window builds its modes.
    const int column = qMax(head.twoRows(), LeastWidthOfRow(ui->horizontalLayout_8));
    ShownPanels shown = PanelsNow(ui);
    if (CloseWhatCannotFit(shown.open, shown.widths, total - shown.fixed - head.twoRows()))
        shown = PanelsNow(ui);
    const QVector<int> widths = FitSidePanels(shown.widths, total - shown.fixed - column);
    int area = total - shown.fixed;
    for (int i = 0; i < shown.open.size(); ++i) {
        CollpasedStackWidget *panel = shown.open[i];
        if (panel->minimumWidth() != widths[i] || panel->maximumWidth() != widths[i])
            panel->setFixedWidth(widths[i]);
        area -= widths[i];
    }
    PlaceModeTabs(head.needsTwoRows(area));
}

// Where the open panels at their least leave the mode tabs less than their own row, the panels
// opened longest ago close until the rest fit: a panel just opened stays open. Whether any closed.
bool TQLectureView::CloseWhatCannotFit(const QVector<CollpasedStackWidget *> &open,
                                       const QVector<SidePanelWidth> &widths, int room)
{
    panelOpenOrder.erase(std::remove_if(panelOpenOrder.begin(), panelOpenOrder.end(),
                                        [&open](CollpasedStackWidget *panel) { return !open.contains(panel); }),
                         panelOpenOrder.end());
    for (CollpasedStackWidget *Ui_TQLectureView::*member : FirstToGiveWay) {
        CollpasedStackWidget *panel = ui->*member;
        if (open.contains(panel) && !panelOpenOrder.contains(panel))
            panelOpenOrder << panel;
    }
    QVector<SidePanelWidth> order;
    for (CollpasedStackWidget *panel : qAsConst(panelOpenOrder))
        order << widths[open.indexOf(panel)];
    const int closing = PanelsToClose(order, room, CollpasedStackWidget::CollapsedWidth);
    for (int i = 0; i < closing; ++i)
        panelOpenOrder.takeFirst()->SetCollapsed(true);
    return closing > 0;
}

void TQLectureView::PlaceModeTabs(bool ownRow)
{
    QWidget *tabs = ui->widget_2;
    const bool inRow = ui->horizontalLayout_12->indexOf(tabs) >= 0;
    if (inRow != ownRow)
        return;
    if (ownRow) {
        ui->horizontalLayout_12->removeWidget(tabs);
        ui->verticalLayout_head->insertWidget(0, tabs);
        const QMargins margins = ui->verticalLayout_head->contentsMargins();
        ui->widget_lecture_head->setMaximumHeight(margins.top() + margins.bottom() +
                                                  ui->mode_tabbar->sizeHint().height() +
                                                  ui->horizontalLayout_12->sizeHint().height());
    } else {
        ui->verticalLayout_head->removeWidget(tabs);
        ui->horizontalLayout_12->insertWidget(0, tabs);
        ui->widget_lecture_head->setMaximumHeight(OneRowHeadHeight);
    }
    // The head's controls stand in their new places at once, not after the next pass of the
    // event loop: whoever asks for a button's place right after gets the one it is drawn at.
    ui->verticalLayout_head->activate();
}
