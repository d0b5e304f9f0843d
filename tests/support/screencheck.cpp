#include "screencheck.h"

#include "testsupport.h"

#include <QAbstractButton>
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
#include <QPixmap>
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
// viewport of a scroll area, whose content may scroll out of sight on purpose.
QRect shownPart(const QWidget *widget, QRect rect)
{
    const QWidget *child = widget;
    for (const QWidget *parent = widget->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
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

bool isPlaceholder(const QString &text)
{
    static const QStringList placeholders{QStringLiteral("PushButton"), QStringLiteral("TextLabel"),
                                          QStringLiteral("CheckBox"), QStringLiteral("RadioButton"),
                                          QStringLiteral("ToolButton"), QStringLiteral("GroupBox")};
    return placeholders.contains(text.trimmed());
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
    QImageReader reader(path);
    return reader.canRead();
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

void checkTabBar(QTabBar *bar, QStringList &findings)
{
    if (bar->count() == 0)
        return;
    const bool horizontal = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth
        || bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    const QRect first = bar->tabRect(0), last = bar->tabRect(bar->count() - 1);
    const int needs = horizontal ? last.right() - first.left() + 1 : last.bottom() - first.top() + 1;
    const int has = horizontal ? bar->width() : bar->height();
    if (needs > has + 1)
        findings << QStringLiteral("%1: its tabs need %2 px, have %3 (tabs out of sight)").arg(pathOf(bar)).arg(needs).arg(has);
    // A tab cut short must say what it is cut from.
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        if (text > (horizontal ? tab.width() : tab.height()) && bar->tabToolTip(i) != bar->tabText(i))
            findings << QStringLiteral("%1: tab \"%2\" is cut and has no tool tip with its text").arg(pathOf(bar), bar->tabText(i));
    }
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
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (widget != window && widget->window() != window)
            continue;   // another window (pop-ups are checked on their own)
        if (!widget->styleSheet().isEmpty())
            checkStyleSheet(widget->styleSheet(), pathOf(widget), findings);
        if (!shown(widget, window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label, findings);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            checkButton(button, findings);
        else if (auto *edit = qobject_cast<QTextEdit *>(widget))
            checkTextEdit(edit, findings);
        else if (auto *bar = qobject_cast<QTabBar *>(widget))
            checkTabBar(bar, findings);
        else if (auto *area = qobject_cast<QScrollArea *>(widget)) {
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && area->horizontalScrollBar()->isVisible())
                findings << QStringLiteral("%1: its content is wider than the room and scrolls sideways").arg(pathOf(area));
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
