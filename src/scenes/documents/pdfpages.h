#pragma once
// Rendering a PDF's pages into PNG files (MuPDF stays inside pdfpages.cpp).

#include <QSize>
#include <QString>

// Renders every page of the PDF at path into folder/Image<n>.png, opaque on white, without alpha:
// at 72 dpi (one pixel per point), or, with a valid fit, scaled to fit that size; in both cases
// scaled down further to fit ShownPageSize(), so a huge page costs no more than the board shows.
// A document of more than MaxDocumentPages pages is refused before any page is rendered, and the
// conversion's stop (ConversionCancelled) is asked before each page. Pages rendered before an error
// or a stop stay. Sets error on every failure.
enum class PdfPages { Written, Failed, TooMany, Stopped };
PdfPages RenderPdfPages(const QString &path, const QString &folder, QString &error, QSize fit = QSize());
