#include "shell/locales.h"

#include "shell/platformhelpers.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <util/config-file.h>

#include <algorithm>

LocaleList ReadLocaleList()
{
    std::string path;
    if (!FindDataFile("locale.ini", path))
        throw "Could not find locale.ini path";
    config_t *config = nullptr;
    if (config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS)
        throw "Could not open locale.ini";
    LocaleList locales;
    const size_t count = config_num_sections(config);
    for (size_t i = 0; i < count; ++i) {
        const char *section = config_get_section(config, i);
        const char *name = config_get_string(config, section, "Name");
        locales.emplace_back(section, name ? name : "");
    }
    config_close(config);
    return locales;
}

std::vector<std::string> ListUserUiLanguages()
{
    std::vector<std::string> languages;
    for (QString name : QLocale::system().uiLanguages()) {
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
            if (language.compare(0, name.size(), name) == 0) {
                match = name;
                break;
            }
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
