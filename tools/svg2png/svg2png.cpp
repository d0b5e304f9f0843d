// Renders pictures for the resource bundle.
//   svg2png <in.svg> <out.png> <width> <height>
//   svg2png --manifest <list> <svg folder> <output folder>
// A manifest line is "<svg below the svg folder> <png below the output folder> <width> <height>";
// lines starting with '#' are comments. One process renders a whole list: starting one per picture
// cost the build more than the drawing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

bool Render(const QString &svg, const QString &png, int width, int height)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "svg2png: cannot render %s\n", qPrintable(svg));
        return false;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QDir().mkpath(QFileInfo(png).absolutePath());
    if (!image.save(png, "PNG")) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", qPrintable(png));
        return false;
    }
    return true;
}

int RenderManifest(const QString &manifest, const QString &svgDir, const QString &outDir)
{
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", qPrintable(manifest));
        return 1;
    }
    QTextStream in(&file);
    int failures = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(QRegularExpression("\\s+"));
        if (fields.size() != 4) {
            std::fprintf(stderr, "svg2png: %s: bad line '%s'\n", qPrintable(manifest), qPrintable(line));
            ++failures;
            continue;
        }
        if (!Render(svgDir + '/' + fields[0], outDir + '/' + fields[1], fields[2].toInt(), fields[3].toInt()))
            ++failures;
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "--manifest")
        return RenderManifest(args[2], args[3], args[4]);
    if (args.size() == 5)
        return Render(args[1], args[2], args[3].toInt(), args[4].toInt()) ? 0 : 1;
    std::fprintf(stderr, "usage: svg2png in.svg out.png width height\n"
                         "       svg2png --manifest list svg-folder output-folder\n");
    return 2;
}
