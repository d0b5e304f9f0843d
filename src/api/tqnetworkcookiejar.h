#pragma once
// The client's cookie jar: the base behaviour, plus a public view of every cookie it holds.

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

class TQNetworkCookieJar : public QNetworkCookieJar {
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

    QList<QNetworkCookie> allCookies() const;

protected:
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;
};
