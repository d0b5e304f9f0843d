#include "scenes/documents/outsidelinks.h"

#include "scenes/documents/imagefiles.h"
#include "scenes/documents/packagereader.h"
#include "scenes/documents/packagewriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <obs.h>

namespace {

const QLatin1String XmlNamespace("http://www.w3.org/XML/1998/namespace");
const QLatin1String RelationshipsNamespace("http://schemas.openxmlformats.org/package/2006/relationships");
const QLatin1String RdfNamespace("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QLatin1String SchemaInstanceNamespace("http://www.w3.org/2001/XMLSchema-instance");
const QLatin1String XhtmlNamespace("http://www.w3.org/1999/xhtml");
const QLatin1String XlinkNamespace("http://www.w3.org/1999/xlink");
const QLatin1String ManifestNamespace("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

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
// form:image-data, xforms:instance's src, an applet's codebase and archive, an object's data, and
// xml:base, against which the others would resolve.
bool NamesResource(const QXmlStreamAttribute &attribute)
{
    const QStringRef name = attribute.name();
    return name == QLatin1String("href") || name == QLatin1String("src") || name == QLatin1String("image-data") ||
           name == QLatin1String("codebase") || name == QLatin1String("archive") || name == QLatin1String("data") ||
           (name == QLatin1String("base") && attribute.namespaceUri() == XmlNamespace);
}

// A DDE link's application, topic (a file, for the office itself) and item: a link to another
// program or file, never to anything in the package.
bool NamesConnection(const QXmlStreamAttribute &attribute)
{
    const QStringRef name = attribute.name();
    return name == QLatin1String("dde-application") || name == QLatin1String("dde-topic") ||
           name == QLatin1String("dde-item");
}

// Attributes whose value is a name even when written as a web address, never fetched: a
// relationship's type, DrawingML's kinds of graphic data and extensions, RDF and RDFa metadata,
// schema locations, the manifest's algorithm names, link roles, SVG's feature strings.
bool IsPlainName(const QXmlStreamReader &reader, const QXmlStreamAttribute &attribute)
{
    const QStringRef name = attribute.name();
    const QStringRef space = attribute.namespaceUri();
    if (name == QLatin1String("uri"))
        return true;
    if (name == QLatin1String("Type"))
        return reader.name() == QLatin1String("Relationship") && reader.namespaceUri() == RelationshipsNamespace;
    if (space == RdfNamespace)
        return name == QLatin1String("about") || name == QLatin1String("resource") || name == QLatin1String("datatype");
    if (space == XhtmlNamespace)
        return name == QLatin1String("about") || name == QLatin1String("property") || name == QLatin1String("datatype") ||
               name == QLatin1String("content");
    if (space == SchemaInstanceNamespace)
        return name == QLatin1String("schemaLocation") || name == QLatin1String("noNamespaceSchemaLocation");
    if (space == ManifestNamespace)
        return name == QLatin1String("algorithm-name") || name == QLatin1String("key-derivation-name") ||
               name == QLatin1String("start-key-generation-name") || name == QLatin1String("checksum-type");
    if (space == XlinkNamespace)
        return name == QLatin1String("role") || name == QLatin1String("arcrole");
    return name == QLatin1String("requiredFeatures") || name == QLatin1String("requiredExtensions");
}

// Whether another attribute's value reaches a file or a machine all the same: a Windows drive or
// share, a web address, or any other scheme that loads something.
bool ReachesOutside(const QString &value)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    static const QRegularExpression scheme(
        QStringLiteral("^(file|https?|smb|nfs|ftps?|sftp|ssh|davs?|webdav|cmis|jar|macro|vnd\\.sun\\.star\\.[\\w.-]*|"
                       "vnd\\.libreoffice\\.[\\w.-]*):|^[A-Za-z][\\w+.-]*://"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QUrl::fromPercentEncoding(value.trimmed().toUtf8());
    return text.startsWith(QLatin1String("\\\\")) || drive.match(text).hasMatch() || scheme.match(text).hasMatch();
}

int HexValue(QChar c)
{
    const ushort u = c.unicode();
    return u >= '0' && u <= '9' ? u - '0' : u >= 'a' && u <= 'f' ? u - 'a' + 10 : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// CSS as the office's style sheet reader takes it: comments out, escapes resolved, in lower case;
// @namespace rules name a name space, not a place, and are left out.
QString PlainCss(const QString &css)
{
    QString out;
    out.reserve(css.size());
    for (int i = 0; i < css.size(); ++i) {
        const QChar c = css.at(i);
        if (c == QLatin1Char('/') && i + 1 < css.size() && css.at(i + 1) == QLatin1Char('*')) {
            const int end = css.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < css.size()) {
            int j = i + 1;
            uint code = 0;
            int digits = 0;
            for (; j < css.size() && digits < 6 && HexValue(css.at(j)) >= 0; ++j, ++digits)
                code = code * 16 + uint(HexValue(css.at(j)));
            if (digits > 0) {
                if (j < css.size() && css.at(j).isSpace())
                    ++j;
                if (code == 0 || code > 0x10ffff)
                    code = 0xfffd;
                out += QString::fromUcs4(&code, 1);
                i = j - 1;
            } else if (css.at(j) != QLatin1Char('\n')) {
                out += css.at(j);
                i = j;
            } else {
                i = j;
            }
            continue;
        }
        out += c;
    }
    static const QRegularExpression namespaceRule(QStringLiteral("@namespace[^;]*;?"));
    return out.toLower().remove(namespaceRule);
}

// Whether CSS loads something from outside the package: an @import, a url() that leaves it, a
// scheme's address anywhere, or (for a style sheet's text, where a string can stand for an address)
// a quoted string that leaves it.
bool CssReachesOutside(const QString &css, bool strings)
{
    const QString text = PlainCss(css);
    if (text.contains(QLatin1String("@import")))
        return true;
    auto leaves = [](QString target) {
        target = target.trimmed();
        if (target.size() >= 2 && (target.startsWith(QLatin1Char('"')) || target.startsWith(QLatin1Char('\''))))
            target = target.mid(1, target.size() - 2);
        return !target.trimmed().isEmpty() && !LinkStaysInside(target);
    };
    for (int at = text.indexOf(QLatin1String("url(")); at >= 0; at = text.indexOf(QLatin1String("url("), at + 4)) {
        const int end = text.indexOf(QLatin1Char(')'), at + 4);
        if (leaves(text.mid(at + 4, end < 0 ? -1 : end - at - 4)))
            return true;
    }
    if (!strings)
        return false;
    static const QRegularExpression address(QStringLiteral("[a-z][a-z0-9+.-]*:\\s*/"));
    if (text.contains(address))
        return true;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\"|'([^']*)'"));
    for (QRegularExpressionMatchIterator it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (leaves(match.captured(1) + match.captured(2)))
            return true;
    }
    return false;
}

// Whether an attribute's value leaves the package, by what the attribute is.
bool AttributeLeaves(const QXmlStreamReader &reader, const QXmlStreamAttribute &attribute)
{
    const QString value = attribute.value().toString();
    if (value.trimmed().isEmpty())
        return false;
    if (NamesConnection(attribute))
        return true;
    if (NamesResource(attribute))
        return !LinkStaysInside(value);
    if (IsPlainName(reader, attribute))
        return false;
    return ReachesOutside(value) || CssReachesOutside(value, false);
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

QString Name(const PackageReader::Entry &entry) { return QString::fromUtf8(entry.name); }

// A stopped conversion fails on its way too, for no fault of the document's.
void Refuse(const char *why)
{
    if (ConversionCancelled())
        blog(LOG_INFO, "presentation conversion stopped while its copy was written");
    else
        blog(LOG_WARNING, "presentation conversion: %s; refused", why);
}

const char *const OverBound = "the package would inflate past its bounds";
const char *const NotAsClaimed = "an entry of the package cannot be read, or is not what its directory says";

// Writes the package's entries to `out`, markup rewritten and everything else copied as it was
// stored; false (and logged) when the package is refused.
bool CopyPackage(PackageReader &in, PackageWriter &out, int *refused)
{
    const QVector<PackageReader::Entry> &entries = in.entries();
    // What the directory claims first, so that a document over a bound is refused before anything
    // is inflated; a claim that understates is caught as its entry inflates.
    qint64 total = 0;
    qint64 markupTotal = 0;
    for (const PackageReader::Entry &entry : entries) {
        const bool markup = NamedAsMarkup(Name(entry));
        total += entry.size;
        markupTotal += markup ? entry.size : 0;
        if (qint64(entry.size) > (markup ? MaxMarkupEntryBytes : MaxEntryBytes)) {
            Refuse(OverBound);
            return false;
        }
    }
    if (total > MaxPackageBytes || markupTotal > MaxMarkupPackageBytes) {
        Refuse(OverBound);
        return false;
    }
    // Folder entries read back as empty files; the office takes an empty file its manifest does not
    // list for damage, and a folder needs no entry of its own.
    QByteArray manifest;
    for (const PackageReader::Entry &entry : entries) {
        if (entry.name == "META-INF/manifest.xml") {
            const std::optional<QByteArray> data = in.Read(entry, MaxMarkupEntryBytes);
            if (!data) {
                Refuse(NotAsClaimed);
                return false;
            }
            manifest = *data;
            break;
        }
    }
    for (const PackageReader::Entry &entry : entries) {
        if (ConversionCancelled()) {
            Refuse("stopped");
            return false;
        }
        if (entry.IsFolder() || (entry.size == 0 && !manifest.contains("manifest:full-path=\"" + entry.name + '"')))
            continue;
        const bool type = entry.name == "mimetype";
        bool markup = NamedAsMarkup(Name(entry));
        if (!markup && !type) {
            // Markup by its content, whatever its name: its start tells.
            const std::optional<QByteArray> start = in.Peek(entry, 4096);
            if (!start) {
                Refuse(NotAsClaimed);
                return false;
            }
            markup = LooksLikeMarkup(*start);
            markupTotal += markup ? entry.size : 0;
            if (markup && (qint64(entry.size) > MaxMarkupEntryBytes || markupTotal > MaxMarkupPackageBytes)) {
                Refuse(OverBound);
                return false;
            }
        }
        if (!markup && !type) {
            if (!out.AddStored(in, entry)) {
                Refuse(NotAsClaimed);
                return false;
            }
            continue;
        }
        const std::optional<QByteArray> data = in.Read(entry, MaxMarkupEntryBytes);
        if (!data) {
            Refuse(NotAsClaimed);
            return false;
        }
        std::optional<QByteArray> written = data;
        if (markup && !Blank(*data)) {
            MarkupRefusal why = MarkupRefusal::NotWellFormed;
            written = MarkupWithoutOutsideLinks(*data, Name(entry), refused, &why);
            if (!written) {
                Refuse(why == MarkupRefusal::DeclaresEntities ? "a markup entry of the package declares entities"
                                                              : "a markup entry of the package is not well-formed XML");
                return false;
            }
        }
        // The package's type stays uncompressed, where readers look for it.
        if (!out.Add(entry, *written, type)) {
            Refuse("the copy cannot be written");
            return false;
        }
    }
    return true;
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

std::optional<QByteArray> MarkupWithoutOutsideLinks(const QByteArray &xml, const QString &entry, int *refused,
                                                    MarkupRefusal *why)
{
    // Fed in pieces: the reader decodes what it is given at once, which for tens of megabytes is a
    // while in which a stop would not be heard.
    constexpr int PieceBytes = 1024 * 1024;
    QXmlStreamReader reader;
    int fed = 0;
    const auto feed = [&] {
        const int piece = qMin(PieceBytes, xml.size() - fed);
        reader.addData(xml.mid(fed, piece));
        fed += piece;
    };
    feed();
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"));
    int dropped = 0;
    int droppedDepth = 0;   // inside a dropped element
    // Of each element written and still open: whether it is a style sheet ("style" in any name
    // space), whose text is held until the element's next tag and then judged whole (a comment or
    // CDATA section in it would otherwise split what the office's reader joins).
    QVector<bool> styles;
    QString styleText;
    auto flushStyleText = [&] {
        if (styleText.isEmpty())
            return;
        if (CssReachesOutside(styleText, true))
            ++dropped;   // the whole sheet: it cannot be trusted in parts
        else
            writer.writeCharacters(styleText);
        styleText.clear();
    };
    const auto inStyle = [&styles] { return !styles.isEmpty() && styles.last(); };
    for (quint32 tokens = 1;; ++tokens) {
        if ((tokens % 4096 == 0 || reader.atEnd()) && ConversionCancelled()) {
            if (why)
                *why = MarkupRefusal::Stopped;
            return std::nullopt;
        }
        if (reader.atEnd()) {
            if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == xml.size())
                break;
            feed();
        }
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement)
            flushStyleText();
        switch (token) {
        case QXmlStreamReader::DTD:
            // Declared entities would be expanded into the text written; a presentation needs none.
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY"))) {
                if (why)
                    *why = MarkupRefusal::DeclaresEntities;
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::StartElement: {
            if (droppedDepth > 0 || DropsElement(reader, entry)) {
                dropped += droppedDepth == 0;
                ++droppedDepth;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            styles.append(reader.name() == QLatin1String("style"));
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                const QString prefix = declaration.prefix().toString();
                writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                      declaration.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const bool outside = AttributeLeaves(reader, attribute);
                // An emptied link names nothing; the element, and what else it shows, stays.
                dropped += outside;
                writer.writeAttribute(attribute.qualifiedName().toString(), outside ? QString() : attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (droppedDepth > 0) {
                --droppedDepth;
            } else {
                writer.writeEndElement();
                styles.removeLast();
            }
            break;
        case QXmlStreamReader::Characters:
            if (droppedDepth > 0)
                break;
            if (inStyle())
                styleText += reader.text();
            else if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            if (droppedDepth == 0 && !inStyle())
                writer.writeComment(reader.text().toString());
            break;
        default:
            // The declaration is written anew above; a document type without entities (whose
            // external subset is never read), processing instructions (which may name style
            // sheets) and entity references left unresolved are left out.
            break;
        }
    }
    if (reader.hasError()) {
        if (why)
            *why = MarkupRefusal::NotWellFormed;
        return std::nullopt;
    }
    writer.writeEndDocument();
    if (refused)
        *refused += dropped;
    return out;
}

QString DocumentWithoutOutsideLinks(const QString &path, const QString &copy)
{
    PackageReader in(path);
    if (in.status() == PackageReader::Status::Unreadable) {
        Refuse("the zipped document cannot be read");
        return QString();
    }
    int refused = 0;
    if (in.entries().isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return path;   // the office reports it
        if (!LooksLikeMarkup(file.peek(4096)))
            return path;
        const QByteArray xml = file.size() > MaxMarkupEntryBytes ? QByteArray() : file.read(MaxMarkupEntryBytes + 1);
        if (file.size() > MaxMarkupEntryBytes || xml.size() > MaxMarkupEntryBytes) {
            Refuse("the flat document is larger than its bound");
            return QString();
        }
        MarkupRefusal why = MarkupRefusal::NotWellFormed;
        const std::optional<QByteArray> flat = MarkupWithoutOutsideLinks(xml, QString(), &refused, &why);
        if (!flat) {
            Refuse(why == MarkupRefusal::DeclaresEntities ? "the document declares entities"
                                                          : "the document is not well-formed XML");
            return QString();
        }
        if (refused > 0)
            blog(LOG_INFO, "presentation conversion: %d link(s) leaving the document removed", refused);
        return WriteCopy(copy, *flat) ? copy : QString();
    }
    bool package = false;
    for (const PackageReader::Entry &entry : in.entries()) {
        package = package || entry.name == "content.xml" || entry.name == "META-INF/manifest.xml" ||
                  entry.name == "[Content_Types].xml";
    }
    if (!package)
        return path;
    bool written = false;
    {
        PackageWriter out(copy);
        written = CopyPackage(in, out, &refused) && out.Finish();
    }
    if (!written) {
        QFile::remove(copy);
        return QString();
    }
    if (refused > 0)
        blog(LOG_INFO, "presentation conversion: %d link(s) leaving the document removed", refused);
    return copy;
}
