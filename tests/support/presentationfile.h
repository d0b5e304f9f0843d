#pragma once
// Presentations in the office's own format, made by the tests from their markup: the zipped .odp
// package (its stored mimetype first, the manifest, content and styles, and any further parts) and
// the flat one-file form that the office knows by its content. Every slide is 28 x 15.75 cm (16:9)
// in landscape without margins, on the master page "Default".

#include <QByteArray>
#include <QList>
#include <QString>

namespace presentationfile {

// ODF's name spaces as a root element's attributes (office, draw, svg, xlink, presentation, style,
// fo, form).
QString namespaces();

// A graphic style "red": a solid red fill without a line, for the slides' shapes.
QString redFill();

// The text in UTF-8, or in UTF-16 of either byte order ("UTF-16LE", "UTF-16BE") behind its byte
// order mark.
QByteArray encoded(const QString &text, const QString &encoding);

// A part of the package beside content and styles, listed in its manifest.
struct Part {
    QString path;        // "Pictures/inside.png"
    QString mediaType;   // "image/png"
    QByteArray data;
};

// Writes the zipped presentation of the slides (draw:page elements) with these automatic styles
// (the slides' own) to path; content.xml in the encoding, the further parts after the styles.
bool writePackage(const QString &path, const QString &pages, const QString &styles = redFill(),
                  const QList<Part> &parts = {}, const QString &encoding = QStringLiteral("UTF-8"));

// The same presentation in the flat form (one XML document, UTF-8).
QByteArray flat(const QString &pages, const QString &styles = redFill());

} // namespace presentationfile
