#pragma once
// A label that shows the picture of a URL through the picture cache (the maker's utility library
// has it twice, as NetworkLabel and TQNetworkLabelImage; both names are this class). The picture
// is scaled into the label, keeping its aspect ratio; nothing shows while it is on its way, and the
// cache's default picture shows when it cannot be loaded. GUI thread only.

#include <QLabel>
#include <QPixmap>
#include <QUrl>

class NetworkLabel : public QLabel {
    Q_OBJECT
public:
    explicit NetworkLabel(QWidget *parent = nullptr);

    void SetUrl(const QUrl &url);
    QUrl GetUrl() const { return m_url; }
    QPixmap GetPicture() const { return m_picture; }   // unscaled; null while waiting

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FinishLoad(QUrl &url);
    void showPicture();

    QUrl m_url;
    QPixmap m_picture;
    QMetaObject::Connection m_waiting;
};

using TQNetworkLabelImage = NetworkLabel;
