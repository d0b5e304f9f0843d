#pragma once
// Shared by the tests that stream a class: nginx's RTMP ingest, the stand-in server signed in as
// the demo teacher, and the engine's stream service pointed at the ingest with the teacher's key.

#include <mediatest.h>

#include "lecturetest.h"

#include <programparts.h>

#include <frame/tqbasicframe.h>
#include <lecture/tqlectureview.h>

#include <QTranslator>

namespace lecturetest {

// The program's start-up: the Chinese translation, the program's own parts (lecture page, roster
// loader, quiz panels), the main frame.
inline OBSMainWindow *MakeChineseFrame(const QString &userName, const QString &latestVersion)
{
    static QTranslator translator;
    if (translator.load(":/translate/translate/TQTranslate_zh_CN.qm"))
        qApp->installTranslator(&translator);
    InstallProgramParts();
    return new TQBasicFrame(userName, latestVersion);
}

// False with the reason in error when one of them does not come up.
inline bool StartLiveServices(mediatest::RtmpServer &rtmp, std::unique_ptr<standin::StandinServer> &server,
                              OBSBasic *engine, QString *error)
{
    if (!rtmp.start(error) || !StartStandin(server, rtmp.url(), error))
        return false;
    // The stream service as the sign-in leaves it: the ingest with the teacher's stream key.
    if (!mediatest::WriteServiceJson(QString("{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"%1\",\"key\":\"%2\"}}")
                                         .arg(rtmp.url(), StreamKey)
                                         .toUtf8())) {
        *error = QStringLiteral("the stream service was not written");
        return false;
    }
    if (!engine->InitService()) {
        *error = QStringLiteral("the engine did not take the stream service");
        return false;
    }
    return true;
}

} // namespace lecturetest
