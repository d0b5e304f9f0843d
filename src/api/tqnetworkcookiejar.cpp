/*
 * Hands every cookie operation to QNetworkCookieJar unchanged, so storage, matching and validation
 * stay Qt's and the overrides are places to hook in.
 */
#include "tqnetworkcookiejar.h"

QList<QNetworkCookie> TQNetworkCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool TQNetworkCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
}

bool TQNetworkCookieJar::insertCookie(const QNetworkCookie &cookie) { return QNetworkCookieJar::insertCookie(cookie); }
bool TQNetworkCookieJar::updateCookie(const QNetworkCookie &cookie) { return QNetworkCookieJar::updateCookie(cookie); }
bool TQNetworkCookieJar::deleteCookie(const QNetworkCookie &cookie) { return QNetworkCookieJar::deleteCookie(cookie); }

// Hides the base function, which is protected and not virtual, so callers need a pointer of this
// type to reach it.
QList<QNetworkCookie> TQNetworkCookieJar::allCookies() const { return QNetworkCookieJar::allCookies(); }

bool TQNetworkCookieJar::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    return QNetworkCookieJar::validateCookie(cookie, url);
}
