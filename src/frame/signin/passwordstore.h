#pragma once
// Where remembered passwords are kept: the desktop secret store, one entry per account. The
// settings store of the remembered logins holds names and options only. GUI thread only.

#include <QString>

#include <memory>

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // False when no secret store answers (no session bus, no Secret Service): passwords are then
    // not remembered at all.
    virtual bool isAvailable() = 0;
    // The account's password; empty when none is kept or the store fails.
    virtual QString read(const QString &account) = 0;
    virtual bool write(const QString &account, const QString &password) = 0;
    // Removing an account that has no entry succeeds.
    virtual bool remove(const QString &account) = 0;
};

// The desktop secret store through QtKeychain (Secret Service, KWallet), entries under the given
// service name. Every call blocks in a nested event loop until the store answers or timeoutMs
// passes; availability is probed once, on the first call that needs it.
std::unique_ptr<PasswordStore> createKeychainPasswordStore(const QString &service, int timeoutMs = 10000);
