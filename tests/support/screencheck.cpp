#include "screencheck.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStyleOptionTab>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMutex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

namespace screencheck {
namespace {

QMutex warningsMutex;
QStringList seenWarnings;
QtMessageHandler previousHandler = nullptr;
int handlerUsers = 0;

// Qt's own warnings (not the program's categories) about a picture it could not load or use.
bool aboutPicture(const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    if (category != QLatin1String("default") && !category.startsWith(QLatin1String("qt.")))
        return false;
    static const QRegularExpression picture(
        QStringLiteral("^(QPixmap|QImage|QIcon|QSvg|QMovie|QImageReader)|Could not create pixmap|Cannot open file|"
                       "could not load|Couldn't load|Could not resolve|libpng|Unsupported image|null pixmap"),
        QRegularExpression::CaseInsensitiveOption);
    return picture.match(message).hasMatch();
}

void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && aboutPicture(context, message)) {
        QMutexLocker lock(&warningsMutex);
        seenWarnings << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

QString pathOf(const QWidget *widget)
{
    QStringList parts;
    for (const QObject *o = widget; o; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty())
            part = QString::fromLatin1(o->metaObject()->className());
        parts.prepend(part);
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
    }
    return parts.join('/');
}

QString sizeText(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// The part of `rect` (widget coordinates, moved) that its parents show, up to the window or up to the
// viewport of a scroll area, whose content may scroll out of sight on purpose: up and down. A row in
// sight that the viewport cuts at its side is cut, scroll bar or not: a list is not read sideways.
QRect shownPart(const QWidget *widget, QRect rect)
{
    const QWidget *child = widget;
    for (const QWidget *parent = widget->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            const QRect inView = rect.translated(child->pos());
            const QRect view = parent->rect();
            if (inView.bottom() >= view.top() && inView.top() <= view.bottom()) {
                rect.setLeft(qMax(inView.left(), view.left()) - child->x());
                rect.setRight(qMin(inView.right(), view.right()) - child->x());
            }
            break;
        }
        rect.translate(child->pos());
        rect &= parent->rect();
        child = parent;
    }
    return rect;
}

// Visible room as a size: the contents rect clipped by the parents.
QSize room(const QWidget *widget, const QRect &contents)
{
    return shownPart(widget, contents).size();
}

// A form's default text, or an object name shown in place of a text ("< PushButtonFirstPage"):
// one word, with at most marks before it, that starts as a default text does.
bool isPlaceholder(const QString &text)
{
    static const QRegularExpression placeholder(
        QStringLiteral("^\\W*(PushButton|TextLabel|CheckBox|RadioButton|ToolButton|GroupBox)\\w*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return placeholder.match(text.trimmed()).hasMatch();
}

bool showsRawMarkup(const QString &shown)
{
    // Line-break and paragraph tags and character entities: the markup a text is laid out with.
    // Other tags in a server's or a student's text are shown as text on purpose.
    static const QRegularExpression markup(QStringLiteral("<\\s*/?\\s*(br|p)\\s*/?\\s*>|&(nbsp|amp|lt|gt|quot);"),
                                           QRegularExpression::CaseInsensitiveOption);
    return markup.match(shown).hasMatch();
}

bool pictureLoads(const QString &address)
{
    QString path = address.trimmed();
    if (path.startsWith('"') || path.startsWith('\''))
        path = path.mid(1, path.size() - 2);
    if (path.startsWith(QLatin1String("qrc:")))
        path = QLatin1Char(':') + QUrl(path).path();
    else if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    // The resource bundle does not change while the program runs: each of its pictures is read once
    // (a window's style sheets name the same ones at every check).
    static QHash<QString, bool> bundled;
    const bool inBundle = path.startsWith(QLatin1Char(':'));
    if (inBundle && bundled.contains(path))
        return bundled.value(path);
    QImageReader reader(path);
    const bool loads = reader.canRead();
    if (inBundle)
        bundled.insert(path, loads);
    return loads;
}

void checkStyleSheet(const QString &sheet, const QString &owner, QStringList &findings)
{
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    auto it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QString address = it.next().captured(1).trimmed();
        if (!address.isEmpty() && !pictureLoads(address))
            findings << QStringLiteral("%1: style sheet picture %2 does not load").arg(owner, address);
    }
}

void checkLabel(QLabel *label, QStringList &findings)
{
    const QString text = label->text();
    if (text.isEmpty())
        return;
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QString shown = text;
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        shown = doc.toPlainText();
        static const QRegularExpression img(QStringLiteral("<img[^>]*src\\s*=\\s*[\"']([^\"']+)[\"']"),
                                            QRegularExpression::CaseInsensitiveOption);
        auto it = img.globalMatch(text);
        while (it.hasNext()) {
            const QString src = it.next().captured(1);
            if (!pictureLoads(src))
                findings << QStringLiteral("%1: picture %2 does not load").arg(pathOf(label), src);
        }
    }
    if (isPlaceholder(shown))
        findings << QStringLiteral("%1: shows the placeholder \"%2\"").arg(pathOf(label), shown);
    if (showsRawMarkup(shown))
        findings << QStringLiteral("%1: shows markup as text \"%2\"").arg(pathOf(label), shown);

    const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QSize has = room(label, contents);
    if (has.isEmpty())
        return;   // wholly out of sight (a collapsed or scrolled-away part), not cut
    QSize needs;
    if (label->wordWrap()) {
        // Wrapped text needs the height of its lines at the width it has.
        const int height = label->heightForWidth(label->width());
        const int frame = label->height() - contents.height();
        needs = QSize(0, height - frame);
        const int longestWord = [&] {
            int longest = 0;
            for (const QString &word : shown.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                longest = qMax(longest, label->fontMetrics().horizontalAdvance(word));
            return longest;
        }();
        // Chinese text breaks between any two characters; a word of another script must fit whole.
        if (!shown.contains(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}]"))))
            needs.setWidth(longestWord);
    } else {
        const QSize hint = label->sizeHint();
        needs = hint - QSize(label->width() - contents.width(), label->height() - contents.height());
    }
    if (needs.width() > has.width() + 1 || needs.height() > has.height() + 1)
        findings << QStringLiteral("%1: \"%2\" needs %3, has %4").arg(pathOf(label), shown, sizeText(needs), sizeText(has));
}

QSize buttonTextSize(QAbstractButton *button)
{
    const QFontMetrics fm = button->fontMetrics();
    QSize size = fm.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull()) {
        size.rwidth() += button->iconSize().width() + 4;
        size.setHeight(qMax(size.height(), button->iconSize().height()));
    }
    return size;
}

void checkButton(QAbstractButton *button, QStringList &findings)
{
    const QString text = button->text();
    const QIcon icon = button->icon();
    if (!icon.isNull() && icon.availableSizes().isEmpty() && icon.pixmap(button->iconSize()).isNull())
        findings << QStringLiteral("%1: its icon does not load").arg(pathOf(button));
    if (text.isEmpty())
        return;
    if (isPlaceholder(text))
        findings << QStringLiteral("%1: shows the placeholder \"%2\"").arg(pathOf(button), text);
    if (showsRawMarkup(text))
        findings << QStringLiteral("%1: shows markup as text \"%2\"").arg(pathOf(button), text);

    QRect contents;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = icon;
    option.iconSize = button->iconSize();
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (push->menu())
            contents.setWidth(contents.width() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
    } else if (qobject_cast<QCheckBox *>(button)) {
        contents = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<QRadioButton *>(button)) {
        contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        contents = button->rect();
    } else {
        contents = button->rect();
    }
    QSize needs = buttonTextSize(button);
    if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        needs = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly)
            needs = button->fontMetrics().size(Qt::TextShowMnemonic, text);
        else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            needs = QSize(qMax(needs.width() - button->iconSize().width() - 4, button->iconSize().width()),
                          button->fontMetrics().height() + button->iconSize().height());
    }
    const QSize has = room(button, contents);
    if (has.isEmpty())
        return;   // wholly out of sight (a collapsed or scrolled-away part), not cut
    if (needs.width() > has.width() + 1 || needs.height() > has.height() + 1)
        findings << QStringLiteral("%1: \"%2\" needs %3, has %4").arg(pathOf(button), text, sizeText(needs), sizeText(has));
}

void checkTextEdit(QTextEdit *edit, QStringList &findings)
{
    QTextDocument *doc = edit->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
            bool loads = false;
            if (resource.canConvert<QImage>() && !resource.value<QImage>().isNull())
                loads = true;
            else if (resource.canConvert<QPixmap>() && !resource.value<QPixmap>().isNull())
                loads = true;
            else if (resource.type() == QVariant::ByteArray)
                loads = !QImage::fromData(resource.toByteArray()).isNull();
            if (!loads)
                findings << QStringLiteral("%1: picture %2 in its text does not load").arg(pathOf(edit), name);
        }
    }
    if (showsRawMarkup(doc->toPlainText()))
        findings << QStringLiteral("%1: shows markup as text").arg(pathOf(edit));
}

// A device that paints nothing and keeps the texts drawn on it, each with the point it starts at
// (device coordinates): what a widget rendered on it shows, as its style elided it.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QPointF at;
    };

    explicit TextRecorder(const QWidget *widget)
        : m_size(widget->size()), m_dpiX(widget->logicalDpiX()), m_dpiY(widget->logicalDpiY()), m_engine(this)
    {
    }
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    const QVector<Drawn> &drawn() const { return m_drawn; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmPhysicalDpiX: return m_dpiX;
        case PdmDpiY: case PdmPhysicalDpiY: return m_dpiY;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder *device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform)
                m_transform = state.transform();
        }
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            m_device->m_drawn.append({item.text(), m_transform.map(at)});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawEllipse(const QRect &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawPoints(const QPoint *, int) override {}

    private:
        TextRecorder *m_device;
        QTransform m_transform;
    };

    QSize m_size;
    int m_dpiX, m_dpiY;
    Engine m_engine;
    QVector<Drawn> m_drawn;
};

// The text a widget shows inside `area` (its own coordinates), as it paints it.
QString paintedText(QWidget *widget, const QRect &area)
{
    TextRecorder recorder(widget);
    widget->render(&recorder, QPoint(), QRegion(widget->rect()), QWidget::DrawChildren);
    QString shown;
    for (const TextRecorder::Drawn &drawn : recorder.drawn())
        if (area.contains(drawn.at.toPoint()))
            shown += drawn.text;
    return shown;
}

bool elided(const QString &shown, const QString &whole)
{
    static const QString marks[] = {QString(QChar(0x2026)), QStringLiteral("...")};
    for (const QString &mark : marks)
        if (shown.endsWith(mark) && !whole.endsWith(mark))
            return true;
    return false;
}

// Every tab of a bar is a way into a part of the window: all of them in sight at once, each with its
// whole name (an elided name with a tool tip still hides which tab is which).
void checkTabBar(QTabBar *bar, QStringList &findings)
{
    if (bar->count() == 0)
        return;
    const bool horizontal = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth
        || bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    const QRect first = bar->tabRect(0), last = bar->tabRect(bar->count() - 1);
    const int needs = horizontal ? last.right() - first.left() + 1 : last.bottom() - first.top() + 1;
    const QSize room = shownPart(bar, bar->rect()).size();
    const int has = horizontal ? room.width() : room.height();
    if (needs > has + 1)
        findings << QStringLiteral("%1: its tabs need %2 px, have %3 (tabs out of sight)").arg(pathOf(bar)).arg(needs).arg(has);
    for (QToolButton *scroll : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (scroll->isVisibleTo(bar)) {
            findings << QStringLiteral("%1: its tabs scroll (tabs out of sight)").arg(pathOf(bar));
            break;
        }
    }
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        option.documentMode = bar->documentMode();
        QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        if (!text.isValid())
            text = option.rect;
        const int textNeeds = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        const int textHas = horizontal ? text.width() : text.height();
        if (textNeeds > textHas + 1)
            findings << QStringLiteral("%1: tab \"%2\" needs %3 px, has %4 (its name is cut)")
                            .arg(pathOf(bar), bar->tabText(i)).arg(textNeeds).arg(textHas);
        // What the tab shows, as its style measured and elided it: a style sheet's tab font need not
        // be the one the bar measures with.
        const QString whole = QString(bar->tabText(i)).remove(QLatin1Char('&'));
        const QString painted = paintedText(bar, bar->tabRect(i));
        if (elided(painted, whole))
            findings << QStringLiteral("%1: tab \"%2\" shows \"%3\" (its name is cut)").arg(pathOf(bar), whole, painted);
    }
}

// A row of checkable buttons that stand for pages (an exclusive group) is a tab bar too: every one of
// them wholly in sight while the row is.
void checkTabLikeButton(QAbstractButton *button, QStringList &findings)
{
    if (!button->isCheckable() || (!button->autoExclusive() && !(button->group() && button->group()->exclusive())))
        return;
    const QWidget *row = button->parentWidget();
    if (!row || shownPart(row, row->rect()).isEmpty())
        return;   // the whole row is out of sight: a collapsed panel
    const QRect whole = button->rect();
    const QRect part = shownPart(button, whole);
    if (part.size() != whole.size())
        findings << QStringLiteral("%1: \"%2\" shows %3 of its %4 (a page out of reach)")
                        .arg(pathOf(button), button->text().isEmpty() ? button->toolTip() : button->text(),
                             sizeText(part.size()), sizeText(whole.size()));
}

// Rows of the item widgets: each visible row's text has the room its delegate gives it. A text the
// view elides on purpose carries its whole text as the item's tool tip.
void checkItemView(QAbstractItemView *view, QStringList &findings)
{
    if (!qobject_cast<QListWidget *>(view) && !qobject_cast<QTableWidget *>(view) && !qobject_cast<QTreeWidget *>(view))
        return;   // models of other views are painted by delegates of their own
    QAbstractItemModel *model = view->model();
    if (!model || view->itemDelegate()->metaObject() != &QStyledItemDelegate::staticMetaObject)
        return;
    const QRect viewport = view->viewport()->rect();
    QList<QModelIndex> pending{QModelIndex()};
    int visited = 0;
    while (!pending.isEmpty() && visited < 2000) {
        const QModelIndex parent = pending.takeFirst();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                ++visited;
                if (column == 0 && model->hasChildren(index))
                    pending << index;
                const QRect rect = view->visualRect(index);
                if (!rect.isValid() || !viewport.contains(rect.topLeft()) || view->indexWidget(index))
                    continue;   // scrolled away on purpose, or a widget of its own
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.rect = rect;
                option.text = text;
                option.features |= QStyleOptionViewItem::HasDisplay;
                if (index.data(Qt::FontRole).canConvert<QFont>())
                    option.font = index.data(Qt::FontRole).value<QFont>();
                else
                    option.font = view->font();
                option.fontMetrics = QFontMetrics(option.font);
                const QVariant decoration = index.data(Qt::DecorationRole);
                if (decoration.isValid() && !decoration.isNull()) {
                    option.features |= QStyleOptionViewItem::HasDecoration;
                    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
                }
                if (index.data(Qt::CheckStateRole).isValid())
                    option.features |= QStyleOptionViewItem::HasCheckIndicator;
                option.textElideMode = view->textElideMode();
                QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
                room &= viewport;
                const QSize needs = option.fontMetrics.size(0, text);
                // The delegate keeps a few pixels on each side of the text.
                const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
                if (needs.width() + 2 * margin <= room.width() + 1 && needs.height() <= room.height() + 1)
                    continue;
                if (view->textElideMode() != Qt::ElideNone && index.data(Qt::ToolTipRole).toString() == text)
                    continue;   // elided on purpose
                findings << QStringLiteral("%1: row \"%2\" needs %3, has %4")
                                .arg(pathOf(view), text, sizeText(needs + QSize(2 * margin, 0)), sizeText(room.size()));
            }
        }
    }
}

// A tool tip Qt cannot place whole: wider than the screen it shows on (Qt moves a narrower one in).
void checkToolTip(QWidget *widget, const QRect &screen, QStringList &findings)
{
    const QString tip = widget->toolTip();
    if (tip.isEmpty() || screen.isEmpty())
        return;
    QLabel label;
    label.setFont(QToolTip::font());
    label.setTextFormat(Qt::AutoText);
    label.setText(tip);
    label.setMargin(1 + label.style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, &label));
    label.ensurePolished();
    const QSize needs = label.sizeHint();
    if (needs.width() > screen.width() || needs.height() > screen.height())
        findings << QStringLiteral("%1: its tool tip needs %2, the screen has %3 (cut at the screen's edge)")
                        .arg(pathOf(widget), sizeText(needs), sizeText(screen.size()));
}

bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QTabBar *>(widget)
        || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget);
}

// The free area of the screen a shown window is on; empty when the window is not on the display.
QRect screenArea(const QWidget *window)
{
    if (!window->isVisible() || !window->windowHandle())
        return QRect();
    QScreen *screen = window->windowHandle()->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void checkWindowOnScreen(QWidget *window, const QRect &screen, QStringList &findings)
{
    // A frameless window has no frame to count. Qt reads a window's frame from the window manager's
    // windows around it, and while the manager maps or moves a frameless one that read can be
    // anything for a moment (a quiz panel placed right was once read as -124x1).
    const QRect frame = window->windowFlags().testFlag(Qt::FramelessWindowHint) ? window->geometry() : window->frameGeometry();
    if (frame.width() > screen.width() || frame.height() > screen.height())
        findings << QStringLiteral("%1: the window is %2, larger than its screen's free area %3")
                        .arg(pathOf(window), sizeText(frame.size()), sizeText(screen.size()));
    else if (!screen.contains(frame))
        findings << QStringLiteral("%1: the window lies partly outside its screen's free area (%2,%3 %4)")
                        .arg(pathOf(window)).arg(frame.x()).arg(frame.y()).arg(sizeText(frame.size()));
}

void checkControlOnScreen(QWidget *control, const QRect &screen, QStringList &findings)
{
    // The part its parents show, scrolled views included, in the window's coordinates.
    QRect part = control->rect();
    const QWidget *child = control;
    for (const QWidget *parent = control->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        part.translate(child->pos());
        part &= parent->rect();
        child = parent;
    }
    if (part.isEmpty())
        return;   // out of sight within the window: the other checks say so
    const QRect global(child->mapToGlobal(part.topLeft()), part.size());
    if (!screen.contains(global)) {
        const QString text = [control] {
            if (auto *button = qobject_cast<QAbstractButton *>(control))
                return button->text();
            return QString();
        }();
        findings << QStringLiteral("%1: %2lies outside the screen at %3,%4 %5")
                        .arg(pathOf(control), text.isEmpty() ? QString() : QStringLiteral("\"%1\" ").arg(text))
                        .arg(global.x()).arg(global.y()).arg(sizeText(global.size()));
    }
}

// WCAG's relative luminance and contrast ratio of two colours.
double luminance(const QColor &colour)
{
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

TextContrast measureTextContrast(const QImage &picture, const QRect &area)
{
    TextContrast result;
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return result;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    result.background = QColor::fromRgb(background);
    result.text = result.background;
    result.ratio = 1.0;
    // The pixels that differ from the background are the text's: the cores of its strokes in its
    // own colour, their edges blended with the background, so only a few carry the colour whole. The
    // text's contrast is the one the most contrasting of them reach, leaving out up to two pixels
    // (one in fifty): a stray pixel does not decide it.
    QVector<QPair<double, QRgb>> ink;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), result.background);
        if (ratio > 1.05)
            for (int i = 0; i < it.value(); ++i)
                ink.append({ratio, it.key()});
    }
    if (ink.size() < 4)
        return result;   // nothing drawn on it
    std::sort(ink.begin(), ink.end(), [](const QPair<double, QRgb> &a, const QPair<double, QRgb> &b) { return a.first < b.first; });
    const QPair<double, QRgb> &text = ink.at(ink.size() - 1 - qMin(2, ink.size() / 50));
    result.ratio = text.first;
    result.text = QColor::fromRgb(text.second);
    return result;
}

namespace {

// The rows of a combo box's pop-up list as it opens: text against the row's background, measured
// on the rendered list.
void checkComboPopup(QComboBox *combo, QStringList &findings)
{
    if (combo->count() == 0 || !combo->isEnabled())
        return;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QElapsedTimer clock;
    clock.start();
    while (!view->isVisible() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    const QImage picture = view->viewport()->grab().toImage();
    const QRect viewport = view->viewport()->rect();
    // One finding a list: its rows share their colours, and the first unreadable one names them.
    int unreadable = 0, measured = 0;
    QString first;
    for (int row = 0; row < combo->count(); ++row) {
        const QModelIndex index = view->model()->index(row, combo->modelColumn(), view->rootIndex());
        QRect rect = view->visualRect(index) & viewport;
        if (rect.isEmpty() || combo->itemText(row).isEmpty())
            continue;   // scrolled out of the list's sight
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (decoration.isValid() && !decoration.isNull())
            rect.setLeft(rect.left() + view->iconSize().width() + 4);
        rect.adjust(2, 2, -2, -2);   // the lines of a chosen row's frame are not its text
        const TextContrast contrast = measureTextContrast(picture, rect);
        ++measured;
        if (contrast.ratio >= MinimumListContrast)
            continue;
        if (unreadable++ == 0)
            first = QStringLiteral("\"%1\" is %2 on %3, contrast %4:1")
                        .arg(combo->itemText(row), contrast.text.name(), contrast.background.name())
                        .arg(contrast.ratio, 0, 'f', 2);
    }
    if (unreadable > 0) {
        // The list as it was measured, for the one who reads the finding.
        const QString picturePath = testsupport::artifactsDir() + QStringLiteral("/popup-%1.png").arg(pathOf(combo).replace('/', '-'));
        picture.save(picturePath);
        findings << QStringLiteral("%1: %2 of the %3 pop-up rows in sight read under %4:1; row %5")
                        .arg(pathOf(combo)).arg(unreadable).arg(measured).arg(MinimumListContrast, 0, 'f', 0).arg(first);
    }
    combo->hidePopup();
}

bool shown(QWidget *widget, QWidget *window)
{
    return widget->isVisibleTo(window) && widget->width() > 0 && widget->height() > 0;
}

} // namespace

PictureWarnings::PictureWarnings()
{
    QMutexLocker lock(&warningsMutex);
    if (handlerUsers++ == 0)
        previousHandler = qInstallMessageHandler(recordWarning);
}

PictureWarnings::~PictureWarnings()
{
    QMutexLocker lock(&warningsMutex);
    if (--handlerUsers == 0) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
}

QStringList PictureWarnings::take()
{
    QMutexLocker lock(&warningsMutex);
    QStringList taken;
    taken.swap(seenWarnings);
    return taken;
}

QStringList check(QWidget *window)
{
    QStringList findings;
    if (!window)
        return {QStringLiteral("no window")};
    checkStyleSheet(qApp->styleSheet(), QStringLiteral("application"), findings);
    const QRect screen = screenArea(window);
    if (!screen.isEmpty())
        checkWindowOnScreen(window, screen, findings);
    QList<QComboBox *> combos;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (widget != window && widget->window() != window)
            continue;   // another window (pop-ups are checked on their own)
        if (!widget->styleSheet().isEmpty())
            checkStyleSheet(widget->styleSheet(), pathOf(widget), findings);
        if (!shown(widget, window))
            continue;
        if (!screen.isEmpty()) {
            if (isControl(widget))
                checkControlOnScreen(widget, screen, findings);
            checkToolTip(widget, screen, findings);
        }
        if (auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label, findings);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            checkButton(button, findings);
            checkTabLikeButton(button, findings);
        } else if (auto *edit = qobject_cast<QTextEdit *>(widget))
            checkTextEdit(edit, findings);
        else if (auto *bar = qobject_cast<QTabBar *>(widget))
            checkTabBar(bar, findings);
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            checkItemView(view, findings);
        else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            if (!shownPart(combo, combo->rect()).isEmpty())
                combos << combo;
        } else if (auto *area = qobject_cast<QScrollArea *>(widget)) {
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && area->horizontalScrollBar()->isVisible())
                findings << QStringLiteral("%1: its content is wider than the room and scrolls sideways").arg(pathOf(area));
        }
    }
    // A pop-up needs a window on the display to open from.
    if (window->isVisible()) {
        for (const QPointer<QComboBox> combo : combos) {
            if (combo)
                checkComboPopup(combo, findings);
        }
    }
    findings.removeDuplicates();
    return findings;
}

QStringList checkAndKeep(QWidget *window, const QString &name, PictureWarnings &warnings)
{
    // Layouts settle in posted events, a change of size often starting another round.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    QStringList findings = check(window);
    if (window)
        window->grab().save(testsupport::artifactsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    for (const QString &warning : warnings.take())
        findings << QStringLiteral("Qt warned: %1").arg(warning);
    return findings;
}

void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
}

Language::Language(const QString &language)
{
    if (language == QLatin1String("en"))
        return;
    m_loaded = m_translator.load(":/translate/translate/TQTranslate_" + language + ".qm");
    if (m_loaded)
        QCoreApplication::installTranslator(&m_translator);
}

} // namespace screencheck
