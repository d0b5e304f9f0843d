#include "lecture/classsessionparts.h"

#include "lecture/classlifecycle.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>

#include <QJsonObject>

namespace {

const QString BeginClassBusy = QStringLiteral("BeginClass");

// Stateless: a reply may come after the session that asked (and this object) has gone.
class ApiClassServer : public ClassServer {
public:
    QString EndClass() override
    {
        QString error;
        TQHttpFnc::Instance()->EndClass(GetCurrentPlanId(), error);
        return error;
    }

    bool ClaimBeginClass() override { return TQHttpFnc::Instance()->BeginRequest(BeginClassBusy); }
    void ReleaseBeginClass() override { TQHttpFnc::Instance()->EndRequest(BeginClassBusy); }

    void BeginClass(std::function<void(const QString &)> done) override
    {
        TQHttpFnc::Instance()->BeginClass(GetCurrentPlanId(),
                                          [done](const QJsonObject &, const QString &error) { done(error); });
    }

    void GetPullAddress(std::function<void(const QString &, const QString &)> done) override
    {
        TQHttpFnc::Instance()->GetPlayStream(GetCurrentPlanId(), [done](const QJsonObject &reply, const QString &error) {
            if (!error.isEmpty()) {
                done(QString(), error);
                return;
            }
            done(MakePullAddress(TQHttpFnc::GetResultObject(reply), TQGlobalValue::GetToken(), GetCurrentPlanId()),
                 QString());
        });
    }

    void RestartMessageClock() override { RestartLiveTime(); }
};

} // namespace

std::unique_ptr<ClassServer> CreateApiClassServer() { return std::make_unique<ApiClassServer>(); }
