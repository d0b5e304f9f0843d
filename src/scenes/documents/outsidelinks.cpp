#include "scenes/documents/outsidelinks.h"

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

QString Name(const PackageReader::Entry &entry) { return QString::fromUtf8(entry.name); }

void Refuse(const char *why) { blog(LOG_WARNING, "presentation conversion: %s; refused", why); }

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
    QXmlStreamReader reader(xml);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"));
    int dropped = 0;
    int droppedDepth = 0;   // inside a dropped element
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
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
            if (droppedDepth > 0) {
                --droppedDepth;
            } else {
                writer.writeEndElement();
            }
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
