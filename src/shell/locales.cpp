/*
 * Chooses the interface language and builds the text lookup for it. LoadLocaleTexts loads the
 * English texts first and lays another locale over them, so a text missing there still shows in
 * English. Without a language set by the user, the system's UI languages are mapped onto the
 * sections of locale.ini and tried in order. Names are checked by IsLocaleName before they become
 * part of a path.
 */
#include "shell/locales.h"

#include "shell/platformhelpers.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <platform/configfiles.h>

#include <util/base.h>
#include <util/config-file.h>
#include <util/dstr.h>
#include <util/text-lookup.h>

#include <algorithm>

LocaleList ReadLocaleList()
{
    std::string path;
    if (!FindDataFile("locale.ini", path))
        throw "Could not find locale.ini path";
    config_t *config = nullptr;
    if (platform::OpenConfigFile(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
        throw "Could not open locale.ini";
    LocaleList locales;
    const size_t count = config_num_sections(config);
    for (size_t i = 0; i < count; ++i) {
        const char *section = config_get_section(config, i);
        const char *name = config_get_string(config, section, "Name");
        // A section without a Name stays in the list with an empty display name. The strings are
        // copied into the list, so it outlives the config closed below.
        locales.emplace_back(section, name ? name : "");
    }
    platform::CloseConfigFile(config);
    return locales;
}

std::vector<std::string> ListUserUiLanguages()
{
    std::vector<std::string> languages;
    for (QString name : QLocale::system().uiLanguages()) {
        // Qt may give either separator, while the locale names are compared with '-'. The "C"
        // locale names no language and is left out.
        name.replace('_', '-');
        if (name == "C" || name.isEmpty())
            continue;
        languages.push_back(name.toStdString());
    }
    return languages;
}

std::vector<std::string> MapPreferredLocales(const std::vector<std::string> &uiLanguages, const LocaleList &locales)
{
    std::vector<std::string> result;
    for (const std::string &language : uiLanguages) {
        std::string match;
        std::string sameLanguage;
        for (const auto &locale : locales) {
            const std::string &name = locale.first;
            // The whole locale name must begin the UI language. With the locales en-US and de-DE,
            // "en-GB" matches neither that way and takes en-US through its first two letters; a
            // following "en-US" matches exactly but is dropped as a duplicate, so the result is
            // just en-US.
            if (language.compare(0, name.size(), name) == 0) {
                match = name;
                break;
            }
            // Only the first locale of the language is remembered, so the order of locale.ini
            // decides. The loop goes on, as an exact match may still follow.
            if (sameLanguage.empty() && name.compare(0, 2, language, 0, 2) == 0)
                sameLanguage = name;
        }
        if (match.empty())
            match = sameLanguage;
        if (!match.empty() && std::find(result.begin(), result.end(), match) == result.end())
            result.push_back(match);
    }
    return result;
}

std::vector<std::string> ListPreferredLocales()
{
    return MapPreferredLocales(ListUserUiLanguages(), ReadLocaleList());
}

bool IsLocaleName(const std::string &name)
{
    if (name.empty() || name.size() > 32)
        return false;
    // Plain ASCII ranges keep the answer independent of the C locale. Dots and slashes fail, so a
    // value such as "../x" never gets into a file name.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

namespace {

// libobs reads the texts by path: it is given what the guard read, not the path again, where a
// FIFO put in the file's place meanwhile would hold it for good.
lookup_t *createTextsOf(const std::string &path)
{
    // The copy stays in scope until the lookup has been built from its path.
    const platform::ConfigFileCopy file(path);
    return file.access() == platform::FileAccess::Done ? text_lookup_create(file.path().c_str()) : nullptr;
}

bool addTextsOf(lookup_t *texts, const std::string &path)
{
    const platform::ConfigFileCopy file(path);
    return file.access() == platform::FileAccess::Done && text_lookup_add(texts, file.path().c_str());
}

// Adds the data folder's texts of a locale; false when there are none to add.
bool addLocaleTexts(lookup_t *texts, const std::string &locale)
{
    std::string path;
    if (!IsLocaleName(locale) || !FindDataFile(("locale/" + locale + ".ini").c_str(), path))
        return false;
    return addTextsOf(texts, path);
}

} // namespace

lookup_t *LoadLocaleTexts(config_t *global, std::string &locale, std::string &error)
{
    const char *language = config_get_string(global, "General", "Language");
    locale = language ? language : "en-US";
    // config_get_string also returns defaults, so this is what tells a choice of the user from a
    // preset value.
    const bool userSet = config_has_user_value(global, "General", "Language");
    if (!IsLocaleName(locale)) {
        // Only the length is logged: the value may be anything, of any size.
        blog(LOG_WARNING, "global.ini: General/Language (%zu bytes) is no locale name; the default language is used",
             locale.size());
        locale = "en-US";
    }

    std::string englishPath;
    if (!FindDataFile("locale/en-US.ini", englishPath)) {
        error = "Failed to find locale/en-US.ini";
        return nullptr;
    }
    lookup_t *texts = createTextsOf(englishPath);
    if (!texts) {
        error = "Failed to create locale from file '" + englishPath + "'";
        return nullptr;
    }

    const bool isEnglish = astrcmpi(locale.c_str(), "en-US") == 0;
    // An English the user chose is final and the system's languages are not asked. The raw setting
    // is tested again because a rejected name was replaced by "en-US" above and must still follow
    // the system.
    if (isEnglish && userSet && language && IsLocaleName(language))
        return texts;
    if (isEnglish) {
        for (const std::string &preferred : ListPreferredLocales()) {
            // English is already loaded, so reaching it ends the search. A locale whose texts
            // cannot be added is passed over for the next one.
            if (preferred == locale)
                return texts;
            if (addLocaleTexts(texts, preferred)) {
                blog(LOG_INFO, "Using preferred locale '%s'", preferred.c_str());
                locale = preferred;
                return texts;
            }
        }
        return texts;
    }
    // A missing or unreadable file is only logged, and the caller still gets the English texts.
    const std::string name = "locale/" + locale + ".ini";
    std::string path;
    if (!FindDataFile(name.c_str(), path))
        blog(LOG_ERROR, "Could not find locale file '%s'", name.c_str());
    else if (!addTextsOf(texts, path))
        blog(LOG_ERROR, "Failed to add locale file '%s'", path.c_str());
    return texts;
}
