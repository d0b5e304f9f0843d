// The parser for PDF files: every page rendered to Image<n>.png at 72 dpi in a new folder.
#include "scenes/documents/imagefiles.h"
#include "scenes/documents/pdfpages.h"

namespace {

class ImageParserPDFObject : public ImageParserObject {
public:
    ImageParserPDFObject() { RegisterParser(this); }
    QStringList Suffixes() override { return {QStringLiteral("pdf")}; }
    QString Name() override { return QString::fromUtf8("PDF文件 (*.pdf)"); }
    QUuid Id() override { return QUuid(QStringLiteral("{e846f289-63c3-420a-9aaf-b3c390e9df33}")); }
    ImageFiles Parse(const QString &path, QString &error) override
    {
        const QString folder = NewPageFolder();
        if (folder.isEmpty()) {   // nowhere to put the pages
            error = QString::fromUtf8("PDF文档打开失败！");
            return ImageFiles();
        }
        RenderPdfPages(path, folder, error);
        if (ConversionCancelled()) {   // its owner goes: what was rendered goes too
            RemovePageFolder(folder);
            return ImageFiles();
        }
        ImageFiles files;
        files = QDir(folder);
        return files;
    }
};

} // namespace

ImageParserObject *CreatePdfParser() { return new ImageParserPDFObject; }
