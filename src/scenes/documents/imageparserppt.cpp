// The parser for presentations. The office converter turns the presentation into a PDF whose pages
// are then rendered like a PDF document's, one image per slide at the 1280 x 720 of a 16:9 slide,
// named Image<n>.png so that page n finds slide n.
#include "scenes/documents/imagefiles.h"
#include "scenes/documents/officeconverter.h"
#include "scenes/documents/pdfpages.h"

#include <QDir>
#include <QFileInfo>

#include <obs.h>

#include <optional>

namespace {

const QSize SlideSize(1280, 720);

class ImageParserPPTObject : public ImageParserObject {
public:
    ImageParserPPTObject() { RegisterParser(this); }
    QStringList Suffixes() override
    {
        return {QStringLiteral("dps"),  QStringLiteral("pptx"), QStringLiteral("ppt"),  QStringLiteral("pptm"),
                QStringLiteral("pptsx"), QStringLiteral("pps"), QStringLiteral("ppsm"), QStringLiteral("potx"),
                QStringLiteral("pot"),  QStringLiteral("potm"), QStringLiteral("odp")};
    }
    QString Name() override
    {
        return QString::fromUtf8(
            "PowerPoint 演示文稿 (*.dps *.pptx *.ppt *.pptm *.pptsx *.pps *.ppsm *.potx *.pot *.potm *.odp)");
    }
    QUuid Id() override { return QUuid(QStringLiteral("{7711b9be-d6c1-42a2-bb1c-9fd26c4a4c10}")); }

    ImageFiles Parse(const QString &path, QString &error) override
    {
        if (!OfficeConverter::Installed()) {
            error = QString::fromUtf8("未找到Microsoft.Powerpoint,请安装后再打开PPT。");
            return ImageFiles();
        }
        const std::optional<ImageFiles> slides = Convert(path, error);
        if (!slides && error.isEmpty())
            error = QString::fromUtf8("PPT文件打开失败！");
        return slides.value_or(ImageFiles());
    }

private:
    // The slides in a new page folder; nothing on failure. The kept office stays only after a success.
    // `error` is set where the failure has a text of its own (too many slides, a stop).
    static std::optional<ImageFiles> Convert(const QString &path, QString &error)
    {
        if (!TemporaryFolderUsable())
            return std::nullopt;
        OfficeConverter converter;
        if (!converter.HasTurn())
            return std::nullopt;
        const QString pdf = converter.ToPdf(path);
        std::optional<ImageFiles> slides = pdf.isEmpty() ? std::nullopt : RenderSlides(pdf, path, error);
        if (slides)
            converter.Keep();
        return slides;
    }

    // A conversion that left no slide picture is a failure, not an empty presentation: its folder goes.
    static std::optional<ImageFiles> RenderSlides(const QString &pdf, const QString &path, QString &error)
    {
        const QString folder = NewPageFolder(true);
        if (folder.isEmpty())
            return std::nullopt;
        QString renderError;
        const PdfPages rendered = RenderPdfPages(pdf, folder, renderError, SlideSize);
        blog(LOG_WARNING, "===========tempDir:%s=======path:%s", qUtf8Printable(folder), qUtf8Printable(path));
        blog(LOG_WARNING, "===========tempDir:%s=======path:%s", qUtf8Printable(QDir::toNativeSeparators(folder)),
             qUtf8Printable(QDir::toNativeSeparators(path)));
        ImageFiles files;
        files = QDir(folder);
        if (!renderError.isEmpty() || files.Count() == 0) {
            RemovePageFolder(folder);
            // The office's PDF that cannot be read is the presentation's failure; these are not.
            if (rendered == PdfPages::TooMany || rendered == PdfPages::Stopped)
                error = renderError;
            return std::nullopt;
        }
        return files;
    }
};

} // namespace

ImageParserObject *CreatePresentationParser() { return new ImageParserPPTObject; }
