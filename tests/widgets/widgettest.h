#pragma once
// Shared pieces of the widget tests: an application set up as the client sets it up (resource
// bundle, font substitutions) and pixel helpers for painted widgets.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <platform/fonts.h>
#include <vorenresources.h>

#include <cstdlib>

namespace widgettest {

// Renders the widget alone (no window needed) into a transparent ARGB image.
inline QImage render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Source colour at alpha over an opaque background, as the raster engine blends it.
inline QColor over(const QColor &source, int alpha, const QColor &background)
{
    auto mix = [alpha](int s, int b) { return (s * alpha + b * (255 - alpha) + 127) / 255; };
    return QColor(mix(source.red(), background.red()), mix(source.green(), background.green()),
                  mix(source.blue(), background.blue()));
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QByteArray describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toUtf8();
}

// Number of pixels in rect (whole image when null) within tolerance of colour.
inline int countColour(const QImage &image, const QColor &colour, int tolerance = 2, QRect rect = QRect())
{
    if (rect.isNull())
        rect = image.rect();
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++n;
    return n;
}

// Bounding box of the pixels of exactly one colour (alpha included).
inline QRect boundsOf(const QImage &image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Collects the Qt messages (debug, warnings…) issued while it exists.
class MessageCatcher {
public:
    MessageCatcher() { s_current = this; m_previous = qInstallMessageHandler(&MessageCatcher::handle); }
    ~MessageCatcher() { qInstallMessageHandler(m_previous); s_current = nullptr; }
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };
    QList<Message> messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current)
            s_current->messages.append({type, QString::fromLatin1(context.category), text});
    }
    static inline MessageCatcher *s_current = nullptr;
    QtMessageHandler m_previous;
};

inline QPixmap solidPixmap(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace widgettest

#define QCOMPARE_COLOUR(actual, expected, tolerance)                                                       \
    QVERIFY2(widgettest::near((actual), (expected), (tolerance)),                                          \
             widgettest::describe(actual) + " != " + widgettest::describe(expected))

// main() of a widget test: the client's resources and font mapping, then the test object.
#define VOREN_WIDGET_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                                       \
    {                                                                                                      \
        QApplication app(argc, argv);                                                                      \
        InitVorenResources();                                                                              \
        InstallFontSubstitutions();                                                                        \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }
