/*
 * Translates emotion tags to picture markup and back through one map built in the constructor.
 * TagsToHtml and HtmlToTags share ImageTemplate, so changing it changes both directions. A list
 * from TagsIn can go to AddResources, which gives a document the current animation frames under
 * the same addresses the markup names.
 */
#include "chat/emotionhelper.h"

#include <QMovie>
#include <QTextDocument>
#include <QUrl>

const QString EmotionHelper::ImageTemplate = QStringLiteral("<img src='%1' />");

EmotionHelper *EmotionHelper::Instance()
{
    static EmotionHelper *helper = new EmotionHelper;
    return helper;
}

QString EmotionHelper::CodeOf(int index)
{
    static const QString digits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    // Index 85 gives 85 / 36 = 2 and 85 % 36 = 13, so "2d". The index must lie in 0 to 1295, or
    // the first digit is out of range.
    return QString(digits.at(index / 36)) + digits.at(index % 36);
}

EmotionHelper::EmotionHelper()
{
    for (int i = 0; i < Count; ++i) {
        const QString code = CodeOf(i);
        pictures.insert(QStringLiteral("/:%1").arg(code), QStringLiteral("qrc:/emoiton/emotion/%1.gif").arg(code));
    }
}

QString EmotionHelper::TagsToHtml(QString text) const
{
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    // The inserted markup contains ":/" but no "/:", so a later pass can't find a tag inside a
    // picture already put in.
    for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it) {
        if (text.contains(it.key()))
            text.replace(it.key(), ImageTemplate.arg(it.value()));
    }
    return text;
}

QString EmotionHelper::HtmlToTags(QString html) const
{
    // Only markup that matches character for character is turned back; an image with a width
    // attribute, say, stays as it is.
    QString markup = ImageTemplate;
    markup.replace(QLatin1Char('\''), QLatin1Char('"'));
    for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it)
        html.replace(markup.arg(it.value()), it.key());
    return html;
}

QStringList EmotionHelper::TagsIn(const QString &text) const
{
    QStringList tags;
    for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it) {
        if (text.contains(it.key()))
            tags << it.key();
    }
    return tags;
}

int EmotionHelper::CountTags(const QString &text) const
{
    int count = 0;
    // Repeats count here, unlike in TagsIn: "/:00/:00" gives 2.
    for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it)
        count += text.count(it.key());
    return count;
}

QString EmotionHelper::PathOf(const QString &tag) const { return pictures.value(tag); }

QPixmap EmotionHelper::CurrentPixmap(const QString &tag) const
{
    const QMovie *movie = animations.value(PathOf(tag));
    return movie ? movie->currentPixmap() : QPixmap();
}

void EmotionHelper::AddResources(QTextDocument *document, const QStringList &tags) const
{
    if (!document)
        return;
    for (const QString &tag : tags) {
        // Without a running animation the document loads the picture from the resources itself;
        // a null frame registered here would hide it.
        const QPixmap frame = CurrentPixmap(tag);
        if (!frame.isNull())
            document->addResource(QTextDocument::ImageResource, QUrl(PathOf(tag)), frame);
    }
}

void EmotionHelper::Update() { emit UpdateEmotion(QString()); }
