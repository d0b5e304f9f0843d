#pragma once
// The locales the program has texts for ("locale.ini") and the user's preferred ones among them.

#include <string>
#include <utility>
#include <vector>

using LocaleList = std::vector<std::pair<std::string, std::string>>;   // (name, display name)

// Sections of "locale.ini" in file order; throws "Could not find locale.ini path" or
// "Could not open locale.ini" as a const char*.
LocaleList ReadLocaleList();

// The user's preferred UI languages as "xx-YY", most preferred first.
std::vector<std::string> ListUserUiLanguages();

// Maps UI languages onto locales: an exact prefix match wins, else the first locale that shares
// the two-letter language; duplicates dropped, order of the UI languages kept.
std::vector<std::string> MapPreferredLocales(const std::vector<std::string> &uiLanguages, const LocaleList &locales);

std::vector<std::string> ListPreferredLocales();
