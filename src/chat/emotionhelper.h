#pragma once
// The one table of the chat's emotion tags ("/:00" … "/:2d") and their pictures
// ("qrc:/emoiton/emotion/<code>.gif"): received texts get their tags turned into pictures, the
// teacher's input gets its pictures turned back into tags before it is sent. One per process,
// never deleted. GUI thread only.

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QMovie;
class QTextDocument;

class EmotionHelper : public QObject {
    Q_OBJECT
public:
    static constexpr int Count = 86;
    static EmotionHelper *Instance();

    // Code of emotion i (0 … 85): two characters of "0-9a-z", i / 36 then i % 36.
    static QString CodeOf(int index);
    // The markup a picture of the table is shown with; %1 is its URL.
    static const QString ImageTemplate;

    // Display form: double quotes become "&quot;", then every tag its picture. Nothing else is
    // escaped here: callers escape the text first.
    QString TagsToHtml(QString text) const;
    // Wire form: the pictures a rich-text edit writes (double-quoted markup) become their tags.
    QString HtmlToTags(QString html) const;
    QStringList TagsIn(const QString &text) const;   // ascending tag order, each once
    int CountTags(const QString &text) const;
    QString PathOf(const QString &tag) const;         // empty for a text that is no tag
    QPixmap CurrentPixmap(const QString &tag) const;  // null: no animation is loaded for it
    void AddResources(QTextDocument *document, const QStringList &tags) const;

Q_SIGNALS:
    void UpdateEmotion(QString tag);

public Q_SLOTS:
    void Update();

private:
    EmotionHelper();

    QMap<QString, QString> pictures;     // tag -> picture URL
    QMap<QString, QMovie *> animations;  // picture URL -> animation; nothing fills it
};
