#pragma once
// The locales the program has texts for ("locale.ini") and the user's preferred ones among them.

#include <util/config-file.h>
#include <util/text-lookup.h>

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

// A locale name is letters, digits, '-' and '_' (at most 32): it becomes a file name in the data
// folder's "locale", so nothing else may reach the path.
bool IsLocaleName(const std::string &name);

// The texts of global.ini's [General] Language over the English ones: a language set by the user
// that is no locale name is logged and the default (en-US, or the system's preferred) is used; an
// unset one follows the system. locale receives the language in use. Null with error set when
// the English texts cannot be read. The caller owns the result (text_lookup_destroy).
lookup_t *LoadLocaleTexts(config_t *global, std::string &locale, std::string &error);
