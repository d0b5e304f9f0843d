#pragma once
// Text conversions between UTF-8, the legacy Chinese code page and wide strings.

#include <string>

constexpr unsigned CodePageDefault = 0;      // the system's 8-bit code page: UTF-8 here
constexpr unsigned CodePageGbk = 936;
constexpr unsigned CodePageUtf7 = 65000;
constexpr unsigned CodePageUtf8 = 65001;

std::wstring Utf8ToWide(const std::string &text);
std::wstring multistr2widestr(unsigned codePage, const std::string &text);
std::string widestr2multistr(unsigned codePage, const std::wstring &text, const char *defaultChar = nullptr);
