#pragma once
// Rendering a PDF's pages into PNG files (MuPDF stays inside pdfpages.cpp).

#include <QSize>
#include <QString>

// Renders every page of the PDF at path into folder/Image<n>.png, opaque on white, without alpha:
// at 72 dpi (one pixel per point), or, with a valid fit, scaled to fit that size; in both cases
// scaled down further to fit ShownPageSize(), so a huge page costs no more than the board shows.
// Pages rendered before an error stay. Sets error on every failure; true when all pages were written.
bool RenderPdfPages(const QString &path, const QString &folder, QString &error, QSize fit = QSize());
