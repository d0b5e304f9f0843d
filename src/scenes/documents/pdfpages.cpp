/*
 * Turns a PDF into numbered PNG files with MuPDF, one page at a time. RenderPdfPages owns the
 * context, stream and document, picks each page's zoom and passes it to LoadPage and RenderPage.
 * Those two report trouble by throwing, which lands in the catch of RenderPdfPages. A state
 * variable, set before any such jump, outlives it and chooses the result and the error text once
 * everything has been released.
 */
#include "scenes/documents/pdfpages.h"

#include "scenes/documents/imagefiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <util/base.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr size_t StoreLimit = 268435456;   // 256 MiB per conversion
constexpr int AntiAliasBits = 8;

// One page through a display list onto an opaque white pixmap, saved as PNG without alpha.
// Page `index` of the document; a page MuPDF cannot load ends the whole conversion, by its number.
fz_page *LoadPage(fz_context *ctx, fz_document *doc, int index, const char *fileName)
{
    // The catch block always throws, so a caller never receives a null page from a failed load; it
    // owns the returned page and must drop it.
    fz_page *volatile page = nullptr;   // set between MuPDF's setjmp and its longjmp
    fz_try(ctx) { page = fz_load_page(ctx, doc, index); }
    fz_catch(ctx) { fz_throw(ctx, FZ_ERROR_GENERIC, "cannot load page %d in file '%s'", index + 1, fileName); }
    return page;
}

// Records the page once into a display list, then replays the list at the wanted zoom. The caller
// keeps ownership of `page`; whatever is created here is dropped here, also when MuPDF throws.
void RenderPage(fz_context *ctx, fz_page *page, int number, const char *fileName, const std::string &outFile,
                float zoomX, float zoomY)
{
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr;
    fz_pixmap *pix = nullptr;
    // fz_var keeps these pointers out of registers, so that fz_always sees their current values
    // after a longjmp.
    fz_var(list);
    fz_var(dev);
    fz_var(pix);
    fz_try(ctx)
    {
        list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
        dev = fz_new_list_device(ctx, list);
        fz_try(ctx) { fz_run_page(ctx, page, dev, fz_identity, nullptr); }
        // Throws again with the page number, into the outer fz_try, so the clean-up below still
        // runs.
        fz_catch(ctx) { fz_throw(ctx, FZ_ERROR_GENERIC, "cannot draw page %d in file '%s'", number, fileName); }
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        // Cleared because fz_always drops `dev` as well; a stale pointer would be dropped twice.
        dev = nullptr;

        const fz_rect bounds = fz_bound_page(ctx, page);
        const fz_matrix ctm = fz_pre_rotate(fz_scale(zoomX, zoomY), 0);
        // The box keeps the page's own origin, so a page whose bounds do not start at 0,0 still
        // lands inside the pixmap.
        const fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        // A new pixmap holds undefined samples; 255 makes it white wherever the page draws
        // nothing.
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(box), nullptr);
        // Closing completes the drawing; it has to come before the pixmap is saved.
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, dev);
        dev = nullptr;
        fz_save_pixmap_as_png(ctx, pix, outFile.c_str());
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    fz_flush_warnings(ctx);
}

} // namespace

PdfPages RenderPdfPages(const QString &path, const QString &folder, QString &error, QSize fit)
{
    const QSize limit = ShownPageSize();
    fz_context *ctx = fz_new_context(nullptr, nullptr, StoreLimit);
    if (!ctx) {
        error = QString::fromUtf8("PDF解析库初始化失败！");
        fprintf(stderr, "mupdf cannot initialise context\n");
        return PdfPages::Failed;
    }
    // `fileName` points into this array, which therefore has to live until the last message that
    // uses it.
    const QByteArray file = QFile::encodeName(path);
    // Page files are named by concatenation: the folder is never used as a format string.
    const std::string prefix = QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral("Image"))).toStdString();
    const char *fileName = file.constData();

    // Volatile because they change inside fz_try and are read after a possible longjmp.
    fz_stream *volatile stream = nullptr;
    fz_document *volatile doc = nullptr;
    fz_page *volatile page = nullptr;
    volatile int pages = 0;
    volatile int rendered = 0;
    // Stays Running until an outcome is certain, so a throw on the way ends in the default case
    // below.
    enum { Running, NoDocument, Password, TooLong, Stopped, Done } volatile state = Running;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        fz_set_aa_level(ctx, AntiAliasBits);
        stream = fz_open_file(ctx, fileName);
        if (stream)
            doc = fz_open_document_with_stream(ctx, ".pdf", stream);
        if (!doc) {
            state = NoDocument;
        } else if (fz_needs_password(ctx, doc)) {
            // Set before the throw, which skips the rest of the block.
            state = Password;
            fz_throw(ctx, FZ_ERROR_GENERIC, "mupdf cannot authenticate password: %s", fileName);
        } else {
            const int count = fz_count_pages(ctx, doc);
            // A file MuPDF had to rebuild and that still shows nothing is damaged, not empty.
            pdf_document *pdf = pdf_specifics(ctx, doc);
            if (count == 0 && pdf && pdf_was_repaired(ctx, pdf))
                fz_throw(ctx, FZ_ERROR_GENERIC, "no pages in damaged file '%s'", fileName);
            pages = count;
            if (count > MaxDocumentPages) {
                state = TooLong;   // before any page is rendered
            } else {
                int i = 0;
                // With a count of 0 the loop does not run and the state becomes Done: an undamaged
                // empty document counts as written, without files.
                for (; i < count && !ConversionCancelled(); ++i) {
                    page = LoadPage(ctx, doc, i, fileName);
                    // 72 dpi, or the fit asked for; never larger than the board shows a page.
                    const fz_rect bounds = fz_bound_page(ctx, page);
                    // At least 1, so that an empty page box does not divide by zero.
                    const float w = std::max(bounds.x1 - bounds.x0, 1.0f);
                    const float h = std::max(bounds.y1 - bounds.y0, 1.0f);
                    // The smaller ratio fits both sides. A 600 x 800 page with a fit of 1200 x
                    // 1200 gets min(2, 1.5) = 1.5; a limit of 900 x 900 then lowers it to min(1.5,
                    // 1.125) = 1.125, which gives 675 x 900.
                    float zoom = fit.isValid() ? std::min(fit.width() / w, fit.height() / h) : 1.0f;
                    if (limit.isValid())
                        zoom = std::min(zoom, std::min(limit.width() / w, limit.height() / h));
                    const float zoomX = zoom;
                    const float zoomY = zoom;
                    RenderPage(ctx, page, i + 1, fileName, prefix + std::to_string(i + 1) + ".png", zoomX, zoomY);
                    fz_drop_page(ctx, page);
                    // Cleared so that the drop after the catch does not release this page again.
                    page = nullptr;
                }
                rendered = i;
                // If a stop is seen before index 3 of 5, three pages are written and the state is
                // Stopped. A stop after the last page is not looked at: the result is Done.
                state = i < count ? Stopped : Done;
            }
        }
    }
    fz_catch(ctx)
    {
        // MuPDF has reported it; the state says what the user is told.
    }
    // Reached on success and failure alike. The drops accept null, and the context goes last
    // because the others need it.
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
    fz_drop_context(ctx);

    switch (state) {
    case Done:
        return PdfPages::Written;
    case NoDocument:
        error = QString::fromUtf8("PDF文档打开失败！");
        fprintf(stderr, "mupdf cannot open pdf\n");
        return PdfPages::Failed;
    case Password:
        error = QString::fromUtf8("PDF文档密码授权失败！");
        fprintf(stderr, "mupdf cannot authenticate password\n");
        return PdfPages::Failed;
    case TooLong:
        blog(LOG_WARNING, "document of %d pages refused: more than %d", int(pages), MaxDocumentPages);
        error = DocumentTooLongText(pages);
        return PdfPages::TooMany;
    case Stopped:
        blog(LOG_INFO, "document conversion stopped after %d of %d pages", int(rendered), int(pages));
        error = ConversionStoppedText();
        return PdfPages::Stopped;
    default:
        // A failure MuPDF raised while opening or rendering is a failure, not fewer pages.
        error = QString::fromUtf8("PDF文档打开失败！");
        return PdfPages::Failed;
    }
}
