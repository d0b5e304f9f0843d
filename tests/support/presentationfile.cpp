/*
 * Builds small ODF presentations as text, with no document library: callers give the slides'
 * markup and styles, and the code wraps them in fixed XML. The private helpers give the page size,
 * the master page and the body, and both output forms are put together from them, so a slide looks
 * the same in either. writePackage splits them over content.xml and styles.xml in a zip, while
 * flat puts them all under one root element. Nothing is kept between calls, and the markup goes in
 * unparsed, so it has to be well formed already.
 */
#include "presentationfile.h"

#include <private/qzipwriter_p.h>

namespace presentationfile {

namespace {

// Used for the zip's mimetype entry, the manifest's root entry and the flat form's
// office:mimetype, which must all name the same type.
const char *const MimeType = "application/vnd.oasis.opendocument.presentation";

// The name PM1 ties this layout to the master page in masterStyles(); rename both together.
QString pageLayout()
{
    return QStringLiteral(
        "<style:page-layout style:name=\"PM1\"><style:page-layout-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\" "
        "fo:margin-left=\"0cm\" fo:margin-right=\"0cm\" fo:page-width=\"28cm\" fo:page-height=\"15.75cm\" "
        "style:print-orientation=\"landscape\"/></style:page-layout>");
}

QString masterStyles()
{
    return QStringLiteral("<office:master-styles><style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\"/>"
                          "</office:master-styles>");
}

// Only the template is searched for %1, so percent signs in the slides' markup stay as they are.
QString body(const QString &pages)
{
    return QStringLiteral("<office:body><office:presentation>\n%1\n</office:presentation></office:body>").arg(pages);
}

} // namespace

// Slides may use only these prefixes: one not bound here makes the whole document ill-formed.
QString namespaces()
{
    return QStringLiteral("xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                          "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
                          "xmlns:form=\"urn:oasis:names:tc:opendocument:xmlns:form:1.0\"");
}

// Only a default argument brings this in; a caller that passes other styles must add it again if
// its shapes still name "red".
QString redFill()
{
    return QStringLiteral("<style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties "
                          "draw:fill=\"solid\" draw:fill-color=\"#ff0000\" draw:stroke=\"none\"/></style:style>");
}

QByteArray encoded(const QString &text, const QString &encoding)
{
    if (encoding == QLatin1String("UTF-8"))
        return text.toUtf8();
    // Any name other than UTF-8 and UTF-16LE ends up as big-endian UTF-16.
    const bool little = encoding == QLatin1String("UTF-16LE");
    QByteArray bytes = little ? QByteArray("\xff\xfe", 2) : QByteArray("\xfe\xff", 2);
    // Goes by UTF-16 code units, so surrogate pairs keep their order. U+4E2D gives high 4E and low
    // 2D: written 2D 4E in little-endian, 4E 2D in big-endian.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
        bytes.append(little ? low : high);
        bytes.append(little ? high : low);
    }
    return bytes;
}

bool writePackage(const QString &path, const QString &pages, const QString &styles, const QList<Part> &parts,
                  const QString &encoding)
{
    // Both byte orders are declared as plain UTF-16, as the byte order mark from encoded() tells
    // them apart.
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n")
                                    .arg(encoding == QLatin1String("UTF-8") ? QStringLiteral("UTF-8") : QStringLiteral("UTF-16"));
    const QString content = declaration + QStringLiteral("<office:document-content ") + namespaces()
        + QStringLiteral(" office:version=\"1.2\">\n<office:automatic-styles>") + styles
        + QStringLiteral("</office:automatic-styles>\n") + body(pages) + QStringLiteral("</office:document-content>\n");
    // Stays UTF-8 whatever the encoding asked for, which applies to content.xml alone.
    const QString styleSheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles ")
        + namespaces() + QStringLiteral(" office:version=\"1.2\"><office:automatic-styles>") + pageLayout()
        + QStringLiteral("</office:automatic-styles>") + masterStyles() + QStringLiteral("</office:document-styles>\n");
    QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" + QByteArray(MimeType) + "\"/>\n"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n";
    // Both values are filled in by one arg call, so a %2 within a path is not replaced. They enter
    // as raw XML, so the caller escapes them.
    for (const Part &part : parts)
        manifest += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"%2\"/>\n")
                        .arg(part.path, part.mediaType).toUtf8();
    manifest += "</manifest:manifest>\n";

    QZipWriter zip(path);
    // The office reads the kind from the first entry, stored as it is.
    zip.setCompressionPolicy(QZipWriter::NeverCompress);
    zip.addFile(QStringLiteral("mimetype"), MimeType);
    // The policy counts for entries added after it, so this must follow the mimetype entry.
    zip.setCompressionPolicy(QZipWriter::AutoCompress);
    zip.addFile(QStringLiteral("META-INF/manifest.xml"), manifest);
    zip.addFile(QStringLiteral("content.xml"), encoded(content, encoding));
    zip.addFile(QStringLiteral("styles.xml"), styleSheet.toUtf8());
    for (const Part &part : parts)
        zip.addFile(part.path, part.data);
    zip.close();
    return zip.status() == QZipWriter::NoError;
}

// With no separate styles.xml, the page layout shares one automatic-styles element with the
// slides' own styles, so those must not reuse the name PM1.
QByteArray flat(const QString &pages, const QString &styles)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document ") + namespaces()
            + QStringLiteral(" office:version=\"1.2\" office:mimetype=\"%1\">\n<office:automatic-styles>\n").arg(QLatin1String(MimeType))
            + pageLayout() + QLatin1Char('\n') + styles + QStringLiteral("\n</office:automatic-styles>\n") + masterStyles()
            + QLatin1Char('\n') + body(pages) + QStringLiteral("</office:document>\n"))
        .toUtf8();
}

} // namespace presentationfile
