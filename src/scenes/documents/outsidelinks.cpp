#include "scenes/documents/outsidelinks.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <private/qzipreader_p.h>
#include <private/qzipwriter_p.h>

#include <obs.h>

namespace {

const QLatin1String XmlNamespace("http://www.w3.org/XML/1998/namespace");
const QLatin1String RelationshipsNamespace("http://schemas.openxmlformats.org/package/2006/relationships");

// The percent-decoded link, or a null string when it holds what no name inside a package holds: a
// colon (a scheme, a drive), a backslash, a percent sign left after decoding, a control character.
QString DecodedPath(const QString &link)
{
    const QString path = QUrl::fromPercentEncoding(link.trimmed().toUtf8());
    for (const QChar c : path) {
        if (c == QLatin1Char(':') || c == QLatin1Char('\\') || c == QLatin1Char('%') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return QString();
    }
    return path;
}

// Attributes that name something to load or open, by their local name in any name space (none
// for the pictures of an SVG): xlink:href on frames, pictures, objects, fills, sounds, fonts…,
// form:image-data, xforms:instance's src, an applet's codebase, and xml:base, against which the
// others would resolve.
bool NamesResource(const QXmlStreamAttribute &attribute)
{
    const QStringRef name = attribute.name();
    return name == QLatin1String("href") || name == QLatin1String("src") || name == QLatin1String("image-data") ||
           name == QLatin1String("codebase") || (name == QLatin1String("base") && attribute.namespaceUri() == XmlNamespace);
}

// Whether another attribute's value reaches a file or a machine all the same: a Windows drive or
// share, or a scheme that loads something. Web addresses are left alone here: both formats use
// them as plain names (relationship types, name spaces, graphic data kinds).
bool ReachesOutside(const QString &value)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    static const QRegularExpression scheme(
        QStringLiteral("^(file|smb|nfs|ftps?|sftp|ssh|davs?|webdav|cmis|jar|vnd\\.sun\\.star\\.[\\w.-]*|"
                       "vnd\\.libreoffice\\.[\\w.-]*):"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QUrl::fromPercentEncoding(value.trimmed().toUtf8());
    return text.startsWith(QLatin1String("\\\\")) || drive.match(text).hasMatch() || scheme.match(text).hasMatch();
}

// Relationships are dropped whole; a part's reference to a dropped one then names nothing.
bool DropsElement(const QXmlStreamReader &reader, const QString &entry)
{
    if (reader.name() != QLatin1String("Relationship") || reader.namespaceUri() != RelationshipsNamespace)
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    return !RelationshipStaysInside(attributes.value(QLatin1String("Target")).toString(),
                                    attributes.value(QLatin1String("TargetMode")).toString(), entry);
}

bool NamedAsMarkup(const QString &entry)
{
    for (const char *suffix : {".xml", ".rels", ".vml", ".svg", ".rdf", ".xsl"}) {
        if (entry.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Empty or white space only: nothing to link from (the office writes such .xml entries itself).
bool Blank(const QByteArray &data) { return data.trimmed().isEmpty(); }

// The rewritten entry, or nullopt when it is markup that does not read as XML.
std::optional<QByteArray> EntryWithoutOutsideLinks(const QString &entry, const QByteArray &data, int *refused)
{
    if (Blank(data) || (!NamedAsMarkup(entry) && !LooksLikeMarkup(data)))
        return data;
    return MarkupWithoutOutsideLinks(data, entry, refused);
}

bool WriteCopy(const QString &copy, const QByteArray &data)
{
    QFile file(copy);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

} // namespace

bool LinkStaysInside(const QString &link)
{
    if (link.trimmed().startsWith(QLatin1Char('#')))
        return true;
    const QString path = DecodedPath(link);
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool RelationshipStaysInside(const QString &target, const QString &targetMode, const QString &relsEntry)
{
    // The office takes anything but "External" for internal; only "Internal" is taken for it here.
    if (!targetMode.trimmed().isEmpty() && targetMode.trimmed() != QLatin1String("Internal"))
        return false;
    if (target.trimmed().startsWith(QLatin1Char('#')))
        return true;
    const QString path = DecodedPath(target);
    if (path.isEmpty())
        return false;
    // "a/_rels/b.xml.rels" holds the relationships of the part "a/b.xml": its targets are relative to "a/".
    QStringList folders;
    if (!path.startsWith(QLatin1Char('/'))) {
        folders = relsEntry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!folders.isEmpty())
            folders.removeLast();   // the .rels file
        if (!folders.isEmpty() && folders.last() == QLatin1String("_rels"))
            folders.removeLast();
    }
    for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            if (folders.isEmpty())
                return false;
            folders.removeLast();
        } else if (step != QLatin1String(".")) {
            folders << step;
        }
    }
    return true;
}

bool LooksLikeMarkup(const QByteArray &data)
{
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    struct Encoding {
        QByteArray mark;
        int width;
        int offset;   // of the significant byte in a character
    };
    const Encoding encodings[] = {
        {QByteArray("\x00\x00\xfe\xff", 4), 4, 3}, {QByteArray("\xff\xfe\x00\x00", 4), 4, 0},
        {QByteArray("\xfe\xff", 2), 2, 1},         {QByteArray("\xff\xfe", 2), 2, 0},
        {QByteArray("\xef\xbb\xbf", 3), 1, 0},
    };
    // White space up to the end counts: the rest of the document may follow the part looked at.
    auto startsWithTag = [&data](int from, int width, int offset) {
        int at = from;
        for (; at + width <= data.size(); at += width) {
            const QByteArray character = data.mid(at, width);
            for (int i = 0; i < width; ++i) {
                if (i != offset && character.at(i) != '\0')
                    return false;
            }
            const char c = character.at(offset);
            if (c == '<')
                return true;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
        return at > from;
    };
    for (const Encoding &encoding : encodings) {
        if (data.startsWith(encoding.mark))
            return startsWithTag(encoding.mark.size(), encoding.width, encoding.offset);
    }
    // Without a mark: the place of the zero bytes around the first character tells the width.
    return startsWithTag(0, 1, 0) || startsWithTag(0, 2, 0) || startsWithTag(0, 2, 1) || startsWithTag(0, 4, 0) ||
           startsWithTag(0, 4, 3);
}

std::optional<QByteArray> MarkupWithoutOutsideLinks(const QByteArray &xml, const QString &entry, int *refused)
{
    QXmlStreamReader reader(xml);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"));
    int dropped = 0;
    int droppedDepth = 0;   // inside a dropped element
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (droppedDepth > 0 || DropsElement(reader, entry)) {
                dropped += droppedDepth == 0;
                ++droppedDepth;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                const QString prefix = declaration.prefix().toString();
                writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                      declaration.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QString value = attribute.value().toString();
                const bool outside = NamesResource(attribute) ? !LinkStaysInside(value) : ReachesOutside(value);
                // An emptied link names nothing; the element, and what else it shows, stays.
                dropped += outside && !value.isEmpty();
                writer.writeAttribute(attribute.qualifiedName().toString(), outside ? QString() : value);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (droppedDepth > 0)
                --droppedDepth;
            else
                writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (droppedDepth > 0)
                break;
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            if (droppedDepth == 0)
                writer.writeComment(reader.text().toString());
            break;
        default:
            // The declaration is written anew above; a document type (whose entities may name
            // files), processing instructions (which may name style sheets) and entities left
            // unresolved are left out.
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    writer.writeEndDocument();
    if (refused)
        *refused += dropped;
    return out;
}

QString DocumentWithoutOutsideLinks(const QString &path, const QString &copy)
{
    QZipReader in(path);
    const QVector<QZipReader::FileInfo> entries =
        in.status() == QZipReader::NoError ? in.fileInfoList() : QVector<QZipReader::FileInfo>();
    int refused = 0;
    if (entries.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return path;   // the office reports it
        if (!LooksLikeMarkup(file.peek(4096)))
            return path;
        const std::optional<QByteArray> flat = MarkupWithoutOutsideLinks(file.readAll(), QString(), &refused);
        if (!flat) {
            blog(LOG_WARNING, "presentation conversion: the document is not well-formed XML; refused");
            return QString();
        }
        if (refused > 0)
            blog(LOG_INFO, "presentation conversion: %d link(s) leaving the document removed", refused);
        return WriteCopy(copy, *flat) ? copy : QString();
    }
    bool package = false;
    for (const QZipReader::FileInfo &entry : entries) {
        package = package || entry.filePath == QLatin1String("content.xml") ||
                  entry.filePath == QLatin1String("META-INF/manifest.xml") ||
                  entry.filePath == QLatin1String("[Content_Types].xml");
    }
    if (!package)
        return path;
    // Folder entries read back as empty files; the office takes an empty file its manifest does not
    // list for damage, and a folder needs no entry of its own.
    const QByteArray manifest = in.fileData(QStringLiteral("META-INF/manifest.xml"));
    QZipWriter out(copy);
    for (const QZipReader::FileInfo &entry : entries) {
        if (entry.isDir ||
            (entry.size == 0 && !manifest.contains("manifest:full-path=\"" + entry.filePath.toUtf8() + '"')))
            continue;
        const std::optional<QByteArray> data = EntryWithoutOutsideLinks(entry.filePath, in.fileData(entry.filePath), &refused);
        if (!data) {
            blog(LOG_WARNING, "presentation conversion: a markup entry of the package is not well-formed XML; refused");
            out.close();
            QFile::remove(copy);
            return QString();
        }
        // The package's type stays first and uncompressed, where readers look for it.
        out.setCompressionPolicy(entry.filePath == QLatin1String("mimetype") ? QZipWriter::NeverCompress
                                                                              : QZipWriter::AutoCompress);
        out.addFile(entry.filePath, *data);
    }
    out.close();
    if (refused > 0)
        blog(LOG_INFO, "presentation conversion: %d link(s) leaving the document removed", refused);
    return out.status() == QZipWriter::NoError ? copy : QString();
}
