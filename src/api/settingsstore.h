#pragma once
// A settings file as the API client and its holders read and write it (global.ini, basic.ini):
// values by section and key, as the media library's configuration files keep them (a user value
// or else a default), and a save. The program's stores are those configuration files
// (apiconfig: TQGlobalValue::SetGlobalConfig, SetBasicConfig); without a store values read as
// absent and writes go nowhere. GUI thread only.

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The user value, else the default; null when the key has neither. Valid until the next write.
    virtual const char *String(const char *section, const char *key) const = 0;
    virtual bool HasUserValue(const char *section, const char *key) const = 0;
    virtual bool Bool(const char *section, const char *key) const = 0;
    virtual void SetString(const char *section, const char *key, const char *value) = 0;
    virtual void SetBool(const char *section, const char *key, bool value) = 0;
    // Writes the file; false when it could not be written (the old file then stays).
    virtual bool Save() = 0;
};
