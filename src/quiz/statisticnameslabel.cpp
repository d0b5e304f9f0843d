#include "statisticnameslabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>

namespace {

// The width asked for before the row has one of its own.
constexpr int HintWidth = 200;

} // namespace

StatisticNamesLabel::StatisticNamesLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // No links or selection: QLabel would otherwise keep a second layout of the text for them.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

StatisticNamesLabel::~StatisticNamesLabel() = default;

int StatisticNamesLabel::horizontalRoom() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

int StatisticNamesLabel::verticalRoom() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

QTextDocument *StatisticNamesLabel::laidOut(int contentWidth) const
{
    contentWidth = qMax(contentWidth, 1);
    const QString current = text();
    if (!m_document) {
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
    }
    // QLabel hands out its own copy, which shares the data of the last one taken while unchanged.
    if (m_documentStale || current.constData() != m_documentText.constData()) {
        if (m_documentStale || current != m_documentText) {
            m_document->setDefaultFont(font());
            m_document->setHtml(current);
            m_documentWidth = -1;
        }
        m_documentText = current;
        m_documentStale = false;
    }
    if (contentWidth != m_documentWidth) {
        m_document->setTextWidth(contentWidth);
        m_documentWidth = contentWidth;
    }
    return m_document.get();
}

int StatisticNamesLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    return qCeil(laidOut(width - horizontalRoom())->size().height()) + verticalRoom();
}

QSize StatisticNamesLabel::sizeHint() const
{
    if (text().isEmpty())
        return QLabel::sizeHint();
    const int width = (isVisible() && this->width() > 0 ? this->width() : HintWidth + horizontalRoom());
    return QSize(HintWidth + horizontalRoom(), heightForWidth(width));
}

QSize StatisticNamesLabel::minimumSizeHint() const
{
    if (text().isEmpty())
        return QLabel::minimumSizeHint();
    // The row's layout asks for the height at its real width; the least is one line.
    return QSize(horizontalRoom(), fontMetrics().height() + verticalRoom());
}

void StatisticNamesLabel::paintEvent(QPaintEvent *event)
{
    if (text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextDocument *document = laidOut(room.width());
    painter.translate(room.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    // Only the lines under the repainted area are drawn.
    context.clip = QRectF(event->rect().translated(-room.topLeft()) & QRect(QPoint(), room.size()));
    painter.setClipRect(context.clip);
    document->documentLayout()->draw(&painter, context);
}

void StatisticNamesLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_documentStale = true;
    QLabel::changeEvent(event);
}
