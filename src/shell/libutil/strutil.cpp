/*
 * Converts between 8-bit text and wide strings, with a QString as the step between them. Both
 * directions get their codec from codecFor. Empty input returns empty at once and logs nothing, so
 * the warning in the log is what tells a failed conversion from an empty text.
 */
#include "shell/libutil/strutil.h"

#include <QString>
#include <QTextCodec>

#include <util/base.h>

#define UTIL_LOG(level, fmt, ...) blog(level, "%s(%d)-<%s>: " fmt, __FILE__, __LINE__, __func__, ##__VA_ARGS__)

static QTextCodec *codecFor(unsigned codePage)
{
    switch (codePage) {
    case CodePageDefault:
    case CodePageUtf8: return QTextCodec::codecForName("UTF-8");
    case CodePageUtf7: return nullptr;   // no UTF-7 codec here
    case CodePageGbk: return QTextCodec::codecForName("GBK");
    // Other pages go by name: 1252 asks for "CP1252". A name Qt does not know gives null, which
    // the callers log and answer with an empty string.
    default: return QTextCodec::codecForName(QByteArray("CP") + QByteArray::number(codePage));
    }
}

std::wstring Utf8ToWide(const std::string &text) { return multistr2widestr(CodePageUtf8, text); }

std::wstring multistr2widestr(unsigned codePage, const std::string &text)
{
    if (text.empty())
        return std::wstring();
    QTextCodec *codec = codecFor(codePage);
    if (!codec) {
        UTIL_LOG(LOG_WARNING, "MultiByteToWideChar fail when query need size");
        return std::wstring();
    }
    QTextCodec::ConverterState state;
    const QString wide = codec->toUnicode(text.data(), int(text.size()), &state);
    // Invalid bytes alone are no failure: the text is kept as long as something was decoded.
    if (state.invalidChars > 0 && wide.isEmpty()) {
        UTIL_LOG(LOG_WARNING, "MultiByteToWideChar fail");
        return std::wstring();
    }
    return wide.toStdWString();
}

std::string widestr2multistr(unsigned codePage, const std::wstring &text, const char *defaultChar)
{
    if (text.empty())
        return std::string();
    QTextCodec *codec = codecFor(codePage);
    if (!codec) {
        UTIL_LOG(LOG_WARNING, "WideCharToMultiByte fail when query need size");
        return std::string();
    }
    const QString wide = QString::fromStdWString(text);
    // The replacement character applies to 8-bit code pages only; UTF-7/8 encode everything.
    const bool useDefault = defaultChar && *defaultChar && codePage != CodePageUtf8 && codePage != CodePageUtf7;
    QByteArray bytes;
    if (!useDefault) {
        bytes = codec->fromUnicode(wide);
    } else {
        // Going by code points keeps surrogate pairs whole, so an emoji the code page lacks
        // becomes one replacement byte, not two. Only the first byte of defaultChar is used.
        for (const uint codePoint : wide.toUcs4()) {
            const QString one = QString::fromUcs4(&codePoint, 1);
            bytes += codec->canEncode(one) ? codec->fromUnicode(one) : QByteArray(1, defaultChar[0]);
        }
    }
    if (bytes.isEmpty()) {
        UTIL_LOG(LOG_WARNING, "WideCharToMultiByte fail");
        return std::string();
    }
    return bytes.toStdString();
}
