/*
 * Shows an announcement as a strip that is folded to one line or opened to its full text, which it
 * paints itself through a QTextDocument. SetText and the expand and collapse buttons change the
 * state, then AdjustStatusButton works out the height it needs and animates minimumHeight towards
 * it. When the animation ends, AdjustStatusButton runs once more to bring the buttons back.
 * Measuring and painting share LayOut and Markup, so the opened height fits what is drawn. Removal
 * just emits deleteRequest and leaves the panel as it is.
 */
#include "chat/annoucementpanel.h"

#include "chat/chathtml.h"

#include <QAbstractTextDocumentLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>

namespace {

const QString FormStyle = QStringLiteral(
    "QWidget#AnnoucementPanel { color: #eeeeee; background: #4d5057; }\n"
    "QPushButton#pushButton_expand { border: none; background-image: "
    "url(:/annoucement/tq_lecture/annoucement/expand.png); background-repeat: no-repeat; }\n"
    "QPushButton#pushButton_expand:hover { background-image: "
    "url(:/annoucement/tq_lecture/annoucement/expand_hover.png); }\n"
    "QPushButton#pushButton_collapse { border: none; background-image: "
    "url(:/annoucement/tq_lecture/annoucement/collapse.png); background-repeat: no-repeat; }\n"
    "QPushButton#pushButton_collapse:hover { background-image: "
    "url(:/annoucement/tq_lecture/annoucement/collapse_hover.png); }\n"
    "QPushButton#pushButton_remove { border: none; background-image: "
    "url(:/annoucement/tq_lecture/annoucement/del.png); background-repeat: no-repeat; }\n"
    "QPushButton#pushButton_remove:hover { background-image: "
    "url(:/annoucement/tq_lecture/annoucement/del_hover.png); }\n"
    "QPushButton#pushButton_announcement { color: #eeeeee; background: #33383e; border: 1px solid #666666; "
    "border-radius: 3px; }\n"
    "QWidget#widget_annoucement_panel { background: #4d5057; }\n"
    "QLabel#label_announcement { color: #eeeeee; }\n");

const QString SampleText = QString::fromUtf8("【公告】:\n床前明月光，\n疑是地上霜。\n举头望明月，\n低头思故乡。");

} // namespace

AnnoucementPanel::AnnoucementPanel(QWidget *parent) : QWidget(parent), text(SampleText)
{
    setObjectName(QStringLiteral("AnnoucementPanel"));
    resize(333, 41);
    setWindowTitle(tr("Form"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto makeButton = [this](const char *name, const char *tip) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(16, 16);
        button->setText(QString());
        button->setToolTip(QString::fromUtf8(tip));
        return button;
    };
    pushButton_expand = makeButton("pushButton_expand", "展开公告栏");
    pushButton_remove = makeButton("pushButton_remove", "删除公告");
    pushButton_collapse = makeButton("pushButton_collapse", "收缩公告栏");
    setStyleSheet(FormStyle);
    // Connects by object name, so the names given to makeButton must match the on_..._clicked
    // slots.
    QMetaObject::connectSlotsByName(this);
    AdjustStatusButton();
}

AnnoucementPanel::~AnnoucementPanel()
{
    // The finished handler calls AdjustStatusButton, which could start a new animation, so it is
    // cut off before the stop while the panel is being destroyed.
    if (animation) {
        animation->disconnect(this);
        animation->stop();
    }
}

void AnnoucementPanel::SetText(QString value)
{
    // Another announcement starts on its one line, whatever state the last one was left in.
    if (value != given) {
        // given keeps the announcement as it was passed, because text may lose its line breaks
        // below. Compared with text, a repeated announcement could look new and fold the panel.
        given = value;
        collapsed = true;
    }
    text = value;
    QTextDocument scratch;
    LayOut(scratch);
    // A text too tall with its line breaks is run together: "a\nb" becomes "a b". CollapsedLine
    // then sees all of it as the first line.
    if (scratch.size().height() > FlattenAboveHeight)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    AdjustStatusButton();
    // Needed when the new text leaves the height as it was, since no resize then brings a repaint.
    update();
}

// The order matters. Escaping comes first, or it would spoil the tags added here; tabs become
// spaces before spaces become &nbsp;, so a tab ends as four of them; the font tag comes last
// because it contains a space itself.
QString AnnoucementPanel::Markup(const QString &plain)
{
    QString markup = chathtml::Escape(plain);
    markup.replace(QLatin1Char('\t'), QLatin1String("    "));
    markup.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    markup.replace(QLatin1Char(' '), QLatin1String("&nbsp;"));
    return QStringLiteral("<font color='#eeeeee'>%1</font>").arg(markup);
}

void AnnoucementPanel::LayOut(QTextDocument &document) const
{
    QTextOption option;
    // Markup leaves no ordinary spaces to break at, so wrapping at words would let long lines run
    // out of the panel.
    option.setWrapMode(QTextOption::WrapAnywhere);
    document.setDefaultTextOption(option);
    document.setDefaultFont(font());
    document.setTextWidth(width() - 2 * margin);
    document.setHtml(Markup(text));
}

void AnnoucementPanel::ChangeCollpasedStatus()
{
    // The flag flips before the animation starts, so paintEvent draws the new state while the
    // height is still moving.
    collapsed = !collapsed;
    AdjustStatusButton();
}

void AnnoucementPanel::on_pushButton_expand_clicked() { ChangeCollpasedStatus(); }
void AnnoucementPanel::on_pushButton_collapse_clicked() { ChangeCollpasedStatus(); }
void AnnoucementPanel::on_pushButton_remove_clicked() { emit deleteRequest(); }

void AnnoucementPanel::AdjustStatusButton()
{
    pushButton_expand->setVisible(collapsed);
    pushButton_collapse->setVisible(!collapsed);
    pushButton_remove->setVisible(!collapsed);
    PlaceButtons();

    int target = 0;
    if (collapsed) {
        target = pushButton_expand->height() + 2 * margin + 2 * spacing;
    } else {
        QTextDocument document;
        LayOut(document);
        target = pushButton_collapse->height() + 2 * spacing + int(document.size().height());
    }
    // This ends the second run, made after the animation: the height is reached and the buttons
    // set visible above stay so.
    if (target == minimumHeight())
        return;
    // SetText can arrive while the panel is moving. The old animation is dropped and the new one
    // starts from the current height, so nothing jumps.
    if (animation) {
        animation->stop();
        delete animation;
    }
    pushButton_expand->hide();
    pushButton_collapse->hide();
    pushButton_remove->hide();
    animation = new QPropertyAnimation(this, "minimumHeight", this);
    animation->setStartValue(height());
    animation->setEndValue(target);
    animation->setDuration(AnimationMs);
    animation->setLoopCount(1);
    animation->setEasingCurve(QEasingCurve::InCubic);
    // The animation is the sender here, so it is deleted later, not at once. The pointer is
    // cleared first, or AdjustStatusButton could stop and delete it during its own signal.
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        animation->deleteLater();
        animation = nullptr;
        AdjustStatusButton();
    });
    animation->start();
}

void AnnoucementPanel::PlaceButtons()
{
    const QRect bar = rect();
    QRect expand = pushButton_expand->geometry();
    expand.moveTopRight(bar.topRight());
    pushButton_expand->setGeometry(expand.translated(-margin, margin));
    QRect collapse = pushButton_collapse->geometry();
    collapse.moveBottomRight(bar.bottomRight());
    pushButton_collapse->setGeometry(collapse.translated(-margin, -margin));
    QRect remove = pushButton_remove->geometry();
    // collapse is still the rectangle before its shift, so moving 3 * margin from it puts this
    // button 2 * margin further left than the collapse button.
    remove.moveBottomRight(collapse.bottomLeft());
    pushButton_remove->setGeometry(remove.translated(-3 * margin, -margin));
}

void AnnoucementPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the buttons, so each height step of the animation has to move the lower
    // ones along with the edge.
    PlaceButtons();
}

QString AnnoucementPanel::CollapsedLine() const
{
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    // Measured up to the expand button, so PlaceButtons must have run for the current width.
    const int room = pushButton_expand->geometry().left() - 2 * margin;
    const QString fontKey = font().toString();
    if (collapsedCache.room == room && collapsedCache.text == text && collapsedCache.font == fontKey)
        return collapsedCache.line;
    int measurements = 0;
    // Whether the first i + 1 characters and "..." fit into the room.
    const auto fits = [&](int i) {
        ++measurements;
        QTextDocument scratch;
        scratch.setDefaultFont(font());
        scratch.setHtml(Markup(first.left(i + 1) + QStringLiteral("...")));
        return room > scratch.idealWidth();
    };
    // A longer candidate is never narrower, so the last one that fits is searched for rather than
    // every length tried; and no more characters than the room has pixels can show, which bounds
    // the search for a text of zero-width characters.
    const int limit = qMin(first.size(), qMax(room, 0));
    QString fitting;
    // If not even one character fits, the line stays empty and paintEvent draws no text.
    if (limit > 0 && fits(0)) {
        int low = 0;   // fits
        int step = 1;
        // Doubles the step until a candidate fails, then halves the gap. With a limit of 100 and
        // room for 20 characters, indexes 1, 3, 7 and 15 fit and 31 fails; then 23 fails, 19 fits,
        // 21 and 20 fail, leaving 19.
        while (low + step < limit && fits(low + step)) {
            low += step;
            step *= 2;
        }
        int high = qMin(low + step, limit);   // does not fit, or past the limit
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            if (fits(middle))
                low = middle;
            else
                high = middle;
        }
        fitting = first.left(low + 1) + QStringLiteral("...");
        // Compared with the whole text, not its first line: "abc" loses the dots, while "abc\ndef"
        // keeps "abc..." to show that more follows.
        if (low == text.size() - 1)
            fitting.chop(3);
    }
    collapsedCache = {text, room, fontKey, fitting, measurements};
    return fitting;
}

void AnnoucementPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x4d, 0x50, 0x57));
    QStyleOption option;
    option.initFrom(this);
    // A plain QWidget subclass has to draw this primitive itself for its style sheet background to
    // appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(QColor(0xee, 0xee, 0xee));
    QTextDocument document;
    if (collapsed) {
        const QString line = CollapsedLine();
        if (line.isEmpty())
            return;
        document.setDefaultFont(font());
        document.setHtml(Markup(line));
    } else {
        LayOut(document);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    // While the panel is opening it is still shorter than the document, so drawing is limited to
    // its present area.
    context.clip = QRectF(rect());
    document.documentLayout()->draw(&painter, context);
}
