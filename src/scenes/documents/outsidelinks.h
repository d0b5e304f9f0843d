#pragma once
// An office document's links to anything outside it (pictures on other machines, files of the
// teacher's, macros, relative steps out of the package), removed before the office converts it:
// the office follows the links of a zipped package as it opens it, whatever its profile says.
// Every markup entry is read as XML (in whatever encoding it declares) and written back in UTF-8.
// A package is read through bounds: what an entry inflates to is counted as it inflates, and a
// document over a bound is refused rather than held.

#include <QByteArray>
#include <QString>

#include <optional>

// The bounds of what a document may inflate to. Pictures, sounds and films are generous; markup is
// held whole while it is rewritten, and a real deck's markup is a few megabytes at most.
constexpr qint64 MaxEntryBytes = 512LL * 1024 * 1024;
constexpr qint64 MaxPackageBytes = 2048LL * 1024 * 1024;
constexpr qint64 MaxMarkupEntryBytes = 32LL * 1024 * 1024;   // also a flat document's size
constexpr qint64 MaxMarkupPackageBytes = 128LL * 1024 * 1024;

// Whether a link attribute's value stays inside the package: a relative path without a scheme, a
// leading slash, a backslash or a step up (also when written with percent escapes), or a place in
// the document itself ("#Slide 2").
bool LinkStaysInside(const QString &link);

// Whether a relationship of an Office Open XML part, written in the entry `relsEntry`
// ("ppt/slides/_rels/slide1.xml.rels"), names a part of the package: internal, and its target
// resolved against the part's folder (or the package's root for a leading slash) stays inside.
bool RelationshipStaysInside(const QString &target, const QString &targetMode, const QString &relsEntry);

// Whether data is markup: a '<' first, after an optional byte order mark and white space, in UTF-8,
// UTF-16 or UTF-32 of either byte order.
bool LooksLikeMarkup(const QByteArray &data);

enum class MarkupRefusal { NotWellFormed, DeclaresEntities, Stopped };

// The markup of the entry `entry` with every link that leaves the package emptied (attribute
// values naming a place outside, style sheet text loading from outside), and every relationship
// that does dropped, as UTF-8 with a matching declaration; a document type and processing
// instructions are left out. Nullopt, with the reason in `why`, when it is not well-formed or
// declares entities: an entity's expansion is written out as text, and a few hundred bytes can
// expand to gigabytes; also when the conversion it runs in is stopped (ConversionCancelled, asked
// every few thousand pieces of markup). `refused` counts the links taken out.
std::optional<QByteArray> MarkupWithoutOutsideLinks(const QByteArray &xml, const QString &entry, int *refused = nullptr,
                                                    MarkupRefusal *why = nullptr);

// The document at path as the office may open it: a zipped package (OpenDocument or Office Open
// XML) or a flat XML document is written to `copy` without its outside links and the copy's path
// returned; any other file is returned as it is. Empty when the copy cannot be written, when an
// entry that is markup is not well-formed XML or declares entities (it cannot be vouched for), when
// a zipped document cannot be read or is not what its directory says, when it would inflate past
// the bounds above, or when the conversion is stopped (asked between entries and pieces). Blocks.
QString DocumentWithoutOutsideLinks(const QString &path, const QString &copy);
