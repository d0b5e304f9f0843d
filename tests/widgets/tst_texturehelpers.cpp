// Textures made from pictures inside a real media-library graphics context (OpenGL on the
// X display through EGL).
#include <widgets/texturehelpers.h>

#include "widgettest.h"

#include <QTemporaryDir>

#include <platform/display.h>
#include <obs.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Lines stay here across test functions, so a test that wants to prove silence has to clear the
// list first.
QStringList g_obsLog;

// Installed by initTestCase for the library's whole run; the last parameter is the pointer given
// at installation, which is null here.
void collectObsLog(int level, const char *format, va_list args, void *)
{
    // vsnprintf cuts a longer message at 1023 bytes plus the terminator instead of writing past
    // the array.
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    // In this library a lower level is more severe, so this keeps errors and warnings and drops
    // info and debug lines.
    if (level <= LOG_WARNING)
        g_obsLog << QString::fromUtf8(text);
}

// Reads the texture's pixels back through a staging surface.
QImage readBack(gs_texture_t *texture)
{
    // Takes the graphics context itself, so callers need not hold it.
    obs_enter_graphics();
    const uint32_t w = gs_texture_get_width(texture);
    const uint32_t h = gs_texture_get_height(texture);
    gs_stagesurf_t *stage = gs_stagesurface_create(w, h, GS_BGRA);
    gs_stage_texture(stage, texture);
    uint8_t *data = nullptr;
    uint32_t lineSize = 0;
    QImage image;
    // If mapping fails the image stays null, and the caller's size check then fails on it.
    if (gs_stagesurface_map(stage, &data, &lineSize)) {
        // The QImage constructor only wraps the mapped memory, which is gone after the unmap, so
        // copy() has to come first. The surface's own line size is passed because its rows may be
        // longer than 4 * w bytes.
        image = QImage(data, int(w), int(h), int(lineSize), QImage::Format_ARGB32).copy();
        gs_stagesurface_unmap(stage);
    }
    gs_stagesurface_destroy(stage);
    obs_leave_graphics();
    return image;
}

QImage testPicture(QImage::Format format)
{
    QImage image(5, 3, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                            qRgba(12, 34, 56, 255), qRgba(200, 100, 50, 255)};
    // The colours run diagonally: row 0 starts with red, row 1 with green, row 2 with blue.
    // Neighbouring pixels differ, so a shifted row, a wrong stride or swapped channels changes the
    // comparison in textureFromImage.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, colours[(x + y) % 5]);
    // Each colour has alpha 255, so formats without an alpha channel keep the picture intact.
    return image.convertToFormat(format);
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared here, and
// cleanupTestCase last. The library is started once and its graphics context is shared by all the
// tests, so each one destroys the textures it creates.
class TestTextureHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void emptyPathNeverReachesTheLibrary();
    void textureFromImage_data();
    void textureFromImage();
    void nullImage();
    void textureFromFile();
    void unreadableFile();
    void destroyClearsHandle();

private:
    // Set as soon as obs_startup succeeds, so that cleanupTestCase shuts down only a library that
    // was started.
    bool m_started = false;
};

void TestTextureHelpers::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    base_set_log_handler(collectObsLog, nullptr);
    // Before the library runs, a call that reached it would log "not in a graphics context".
    QVERIFY(!CreateTextureFromFile(""));
    QVERIFY2(g_obsLog.isEmpty(), qPrintable(g_obsLog.join('\n')));

    QVERIFY(platform::UseOwnEngineDisplay());
    QVERIFY(obs_startup("en-US", nullptr, nullptr));
    m_started = true;
    // Value initialisation zeroes the fields that are not set below.
    obs_video_info ovi = {};
    ovi.graphics_module = "libobs-opengl";
    ovi.fps_num = 30;
    ovi.fps_den = 1;
    ovi.base_width = ovi.output_width = 640;
    ovi.base_height = ovi.output_height = 360;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.gpu_conversion = true;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;
    // This call creates the graphics context that obs_enter_graphics enters; obs_startup alone
    // does not provide one.
    QCOMPARE(obs_reset_video(&ovi), OBS_VIDEO_SUCCESS);
}

void TestTextureHelpers::emptyPathNeverReachesTheLibrary()
{
    // Starting the library may have logged warnings, which would otherwise be blamed on the two
    // calls below.
    g_obsLog.clear();
    QVERIFY(!CreateTextureFromFile(""));
    QVERIFY(!CreateTextureFromFile(nullptr));
    QVERIFY2(g_obsLog.isEmpty(), qPrintable(g_obsLog.join('\n')));
}

void TestTextureHelpers::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase failed, possibly before obs_startup was reached.
    if (m_started)
        obs_shutdown();
}

void TestTextureHelpers::textureFromImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("ARGB32") << testPicture(QImage::Format_ARGB32);
    QTest::newRow("RGB32") << testPicture(QImage::Format_RGB32);
    // A 24-bit picture is converted instead of being read as if it had 4 bytes a pixel.
    QTest::newRow("RGB888, converted") << testPicture(QImage::Format_RGB888);
}

void TestTextureHelpers::textureFromImage()
{
    QFETCH(QImage, image);
    QVERIFY(m_started);
    // 99 matches neither expected value, so the checks below prove that both numbers were written.
    uint32_t width = 99, height = 99;
    gs_texture_t *texture = CreateTextureFromImage(&image, width, height);
    QVERIFY(texture);
    QCOMPARE(width, 5u);
    QCOMPARE(height, 3u);
    obs_enter_graphics();
    QCOMPARE(gs_texture_get_color_format(texture), GS_BGRA);
    obs_leave_graphics();

    const QImage pixels = readBack(texture);
    QCOMPARE(pixels.size(), QSize(5, 3));
    // QColor built from a QRgb ignores alpha, so this compares red, green and blue only.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(QColor(pixels.pixel(x, y)), QColor(image.pixel(x, y)));
    DestroyTexture(texture);
}

void TestTextureHelpers::nullImage()
{
    QImage empty;
    // Starting from 7 shows that a null image resets both sizes to 0 rather than leaving them
    // alone.
    uint32_t width = 7, height = 7;
    QVERIFY(!CreateTextureFromImage(&empty, width, height));
    QCOMPARE(width, 0u);
    QCOMPARE(height, 0u);
    QVERIFY(!CreateTextureFromImage(nullptr, width, height));
}

void TestTextureHelpers::textureFromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    // PNG is lossless and keeps the 5 x 3 size; the directory and the picture are removed when dir
    // goes out of scope.
    QVERIFY(testPicture(QImage::Format_ARGB32).save(path));
    gs_texture_t *texture = CreateTextureFromFile(path.toUtf8().constData());
    QVERIFY(texture);
    obs_enter_graphics();
    QCOMPARE(gs_texture_get_width(texture), 5u);
    QCOMPARE(gs_texture_get_height(texture), 3u);
    obs_leave_graphics();
    DestroyTexture(texture);
}

void TestTextureHelpers::unreadableFile()
{
    QTemporaryDir dir;
    // The directory is new and empty, so the path is well formed but nothing can be there.
    QVERIFY(!CreateTextureFromFile(dir.filePath("missing.png").toUtf8().constData()));
}

void TestTextureHelpers::destroyClearsHandle()
{
    QImage image = testPicture(QImage::Format_ARGB32);
    uint32_t width = 0, height = 0;
    gs_texture_t *texture = CreateTextureFromImage(&image, width, height);
    QVERIFY(texture);
    DestroyTexture(texture);
    // The caller's own variable is null afterwards, not just the texture released.
    QCOMPARE(texture, nullptr);
}

VOREN_WIDGET_TEST_MAIN(TestTextureHelpers)
#include "tst_texturehelpers.moc"
