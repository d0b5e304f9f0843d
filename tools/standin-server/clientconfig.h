#pragma once
// A client's global.ini pointed at a running stand-in: the run command's clients and the benchmarks'.

#include <QString>

namespace standin {

class StandinServer;

// Sets HttpUrl's host, scheme, ports and paths, the salt, the speed test's host and the update
// manifest's address to this server's (and, when it serves TLS, the engine's update feed with
// tlsCertificate as its authority), keeping the file's other keys. The file is written
// owner-only, its folder made when missing. False with the reason in error.
bool ConfigureClient(const QString &path, const StandinServer &server, const QString &tlsCertificate, QString *error);

} // namespace standin
