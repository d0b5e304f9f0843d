/*
 * Draws the answer tree and turns a press into either a toggled row or a thumb-up. Data roles link
 * the two classes: the tree writes kind, title, count and text into its items, and the delegate
 * reads them back to paint and size the rows. The thumb-up icon is no widget, so its hit test sits
 * in paint: a press raises m_pressed and repaints at once, and the delegate emits ZanButtonClicked
 * if the pointer is over an icon. The tree's own slot then marks the click that follows, so that
 * it does not toggle the row as well.
 */
#include "answerstatistics.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {
const char *const TreeStyle = "QTreeView {show-decoration-selected: 0;font: 12px;color:#888888;}"
                              "QTreeView::branch {background: palette(base);}";
// An item with no KindRole also reads as 0 through toInt, hence as an option row, so names rows
// must set their kind.
constexpr int OptionKind = 0;
constexpr int NamesKind = 1;

QFont WithPixelSize(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return font;
}
// A font set in points reports a pixel size of -1; QFontInfo then gives the resolved size, which
// can be added to.
int PixelSizeOf(const QFont &font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }
} // namespace

AnswerItemDelegate::AnswerItemDelegate(QObject *parent) : QItemDelegate(parent) {}

void AnswerItemDelegate::SetPraisedOptions(const QStringList &titles)
{
    m_noThumbUp = titles;
    if (m_view)
        m_view->viewport()->update();
}

// Titles up to 5 characters share the offset 80, which lines their counts up; each further
// character adds 7, so 8 characters give 101.
int AnswerItemDelegate::CountOffset(const QString &title)
{
    return title.size() > 5 ? 80 + 7 * (title.size() - 5) : 80;
}

// Estimates the wrapped lines from the width of the text on one line. With a viewport of 350 the
// room is 300, so text 700 wide needs 3 lines, and a standard height of 20 gives 70. A viewport of
// 50 or less, or a text width of 0, counts as one line.
int AnswerItemDelegate::NamesRowHeight(int standardHeight, int textWidth, int viewportWidth)
{
    const double room = viewportWidth - 50;
    int lines = room > 0 ? int(std::ceil(textWidth / room)) : 1;
    lines = qMax(lines, 1);
    return standardHeight * lines + 10;
}

void AnswerItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect cell = option.rect;
    // Read once before any setFont, because the later sizes are steps from this base and not from
    // the font set last.
    const int base = PixelSizeOf(painter->font());
    if (index.data(AnswerStatistics::KindRole).toInt() == OptionKind) {
        const QString title = index.data(AnswerStatistics::TitleRole).toString();
        const int count = index.data(AnswerStatistics::CountRole).toInt();

        const QFont titleFont = WithPixelSize(painter->font(), base + 3);
        painter->setFont(titleFont);
        painter->setPen(QColor(index.row() == 0 && m_highlightMode == 1 ? "#1257b6" : "#6fb833"));
        QRect titleRect = cell;
        titleRect.setWidth(QFontMetrics(titleFont).horizontalAdvance(title));
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

        const QFont countFont = WithPixelSize(painter->font(), base + 1);
        painter->setFont(countFont);
        painter->setPen(QColor("#888888"));
        const QString countText = QString::fromUtf8("(%1人)").arg(count);
        QRect countRect = cell.adjusted(CountOffset(title), 0, 0, 0);
        countRect.setWidth(QFontMetrics(countFont).horizontalAdvance(countText));
        painter->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter, countText);

        if (m_thumbUpVisible && !m_noThumbUp.contains(title)) {
            QPixmap zan(":/lecture/tq_lecture/class/zan.png");
            const QRect iconRect(cell.topLeft() + QPoint(countRect.right(), (cell.height() - zan.height()) / 2),
                                 zan.size());
            // Without a view there is no pointer test, so the icon keeps its plain look and cannot
            // be pressed.
            if (m_view && iconRect.contains(m_view->viewport()->mapFromGlobal(QCursor::pos()))) {
                zan = QPixmap(":/lecture/tq_lecture/class/zan_hover.png");
                // True only during the repaint made by mousePressEvent, so ordinary repaints under
                // a resting pointer emit nothing. The cast is needed because paint is const and
                // the signal is not.
                if (m_view->IsPressed())
                    emit const_cast<AnswerItemDelegate *>(this)->ZanButtonClicked(index.row(), title);
            }
            painter->drawPixmap(iconRect.topLeft(), zan);
        }

        if (count > 0) {
            const QPixmap arrow(index.data(AnswerStatistics::ExpandedRole).toBool()
                                    ? ":/lecture/tq_lecture/class/answersheet_expand.png"
                                    : ":/lecture/tq_lecture/class/answersheet_collapse.png");
            painter->drawPixmap(cell.width() - arrow.width(), cell.top() + (cell.height() - arrow.height()) / 2, arrow);
        }

        QPen dotted(QColor("#dbdbdb"));
        dotted.setWidth(1);
        dotted.setStyle(Qt::DotLine);
        painter->setPen(dotted);
        painter->drawLine(cell.left() + 1, cell.bottom() - 1, cell.right() - 1, cell.bottom() - 1);
    } else {
        painter->setFont(WithPixelSize(painter->font(), base + 2));
        painter->drawText(cell.adjusted(0, 5, 0, 0), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

QSize AnswerItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    if (index.data(AnswerStatistics::KindRole).toInt() == OptionKind)
        return size + QSize(0, 20);
    const QString text = index.data(Qt::DisplayRole).toString();
    // An option without names keeps its child row, but at height 0.
    if (text.isEmpty())
        return QSize(size.width(), 0);
    auto *tree = qobject_cast<QTreeWidget *>(parent());
    if (!tree)
        return size;
    // The same step of 2 above the base as in paint; if the two differ, the measured width no
    // longer fits the drawn text.
    const QFont font = WithPixelSize(tree->font(), PixelSizeOf(tree->font()) + 2);
    qDebug() << "names row font pixel size" << font.pixelSize();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    return QSize(size.width(), NamesRowHeight(size.height(), textWidth, tree->viewport()->width()));
}

AnswerStatistics::AnswerStatistics(QWidget *parent) : QTreeWidget(parent)
{
    // The tree has to be the delegate's parent, since sizeHint casts parent() to reach the
    // viewport width.
    auto *delegate = new AnswerItemDelegate(this);
    setItemDelegate(delegate);
    delegate->SetView(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHeaderHidden(true);
    setMouseTracking(true);
    setStyleSheet(TreeStyle);
    connect(this, &QTreeWidget::itemClicked, this, &AnswerStatistics::ItemClicked);
    connect(delegate, &AnswerItemDelegate::ZanButtonClicked, this, &AnswerStatistics::ItemButtonClicked);
}

AnswerStatistics::AnswerStatistics(const QStringList &options, QWidget *parent) : QTreeWidget(parent)
{
    setItemDelegate(new AnswerItemDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setHeaderHidden(true);
    AppendOptionRows(options);
    setStyleSheet(TreeStyle);
    connect(this, &QTreeWidget::itemClicked, this, &AnswerStatistics::ItemClicked);
}

void AnswerStatistics::AppendOptionRows(const QStringList &options)
{
    for (const QString &title : options) {
        auto *item = new QTreeWidgetItem(this);
        item->setData(0, KindRole, OptionKind);
        item->setData(0, TitleRole, title);
        item->setData(0, CountRole, 0);
    }
}

void AnswerStatistics::SetOptions(const QStringList &options)
{
    m_options = options;
    clear();
    AppendOptionRows(options);
}

// Fills every row whose title matches, ignoring case; an unknown option changes nothing. An
// existing names row is reused, so repeated calls replace the names and do not add children.
void AnswerStatistics::SetAnswerDetail(const QString &option, const QStringList &names)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        if (row->data(0, TitleRole).toString().compare(option, Qt::CaseInsensitive) != 0)
            continue;
        row->setData(0, CountRole, names.size());
        QTreeWidgetItem *namesRow = row->childCount() > 0 ? row->child(0) : nullptr;
        if (!namesRow) {
            namesRow = new QTreeWidgetItem(row);
            namesRow->setData(0, KindRole, NamesKind);
        }
        namesRow->setData(0, NamesRole, names);
        namesRow->setData(0, Qt::DisplayRole, names.join(QString::fromUtf8("、")));
    }
}

AnswerItemDelegate *AnswerStatistics::GetItemDelegate() const
{
    return qobject_cast<AnswerItemDelegate *>(itemDelegate());
}

void AnswerStatistics::ItemClicked(QTreeWidgetItem *item, int)
{
    // The press already counted as a thumb-up; the flag is used up here, so the next click toggles
    // again.
    if (m_ignoreNextClick) {
        m_ignoreNextClick = false;
        return;
    }
    if (!item)
        return;
    item->setExpanded(!item->isExpanded());
    // paint picks the arrow from this role, so it must follow each change of the expanded state.
    item->setData(0, ExpandedRole, item->isExpanded());
}

void AnswerStatistics::ItemButtonClicked() { m_ignoreNextClick = true; }

void AnswerStatistics::mousePressEvent(QMouseEvent *event)
{
    // A thumb-up press released over another row gives no click; a stale flag would eat the next one.
    m_ignoreNextClick = false;
    QTreeWidget::mousePressEvent(event);
    m_pressed = true;
    // It must be repaint and not update: repaint paints before it returns, while m_pressed is
    // still true. A queued update would run after the flag is cleared and the press would be lost.
    viewport()->repaint();
    m_pressed = false;
}

// The default handler would expand or collapse the row without writing ExpandedRole, leaving the
// arrow wrong.
void AnswerStatistics::mouseDoubleClickEvent(QMouseEvent *) {}

// Mouse tracking delivers moves with no button held; repainting the row under the pointer lets
// paint choose the hover icon again.
void AnswerStatistics::mouseMoveEvent(QMouseEvent *event)
{
    QTreeWidget::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        viewport()->update(visualRect(index));
}

// The height of a names row depends on the viewport width, so each open row is closed and reopened
// to be laid out anew. ExpandedRole stays as it is, because the state ends up the same.
void AnswerStatistics::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        if (row->isExpanded()) {
            row->setExpanded(false);
            row->setExpanded(true);
        }
    }
}
