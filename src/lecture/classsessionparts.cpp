/*
 * Carries a class's server calls to the HTTP client and turns its JSON replies into the plain
 * strings that callers handle. Each call reads the current plan id when it is made. The claim and
 * release pairs use named requests of the client as slots; no call here claims or releases one
 * itself, so the caller must do both around it.
 */
#include "lecture/classsessionparts.h"

#include "lecture/classlifecycle.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>

#include <QJsonObject>

namespace {

// Claim and release must pass the same key, or the slot stays held.
const QString BeginClassBusy = QStringLiteral("BeginClass");
const QString CopyLinkBusy = QStringLiteral("CopyLinkRequest");

// A reply may come after the session that asked (and this object) has gone: the callbacks hold
// nothing of it.
class ApiClassServer : public ClassServer {
public:
    explicit ApiClassServer(TQHttpFnc *api) : api(api) {}

    QString EndClass() override
    {
        QString error;
        api->EndClass(GetCurrentPlanId(), error);
        return error;
    }

    bool ClaimBeginClass() override { return api->BeginRequest(BeginClassBusy); }
    void ReleaseBeginClass() override { api->EndRequest(BeginClassBusy); }

    void BeginClass(std::function<void(const QString &)> done) override
    {
        api->BeginClass(GetCurrentPlanId(), [done](const QJsonObject &, const QString &error) { done(error); });
    }

    void GetPullAddress(std::function<void(const QString &, const QString &)> done) override
    {
        api->GetPlayStream(GetCurrentPlanId(), [done](const QJsonObject &reply, const QString &error) {
            // Leaves before the result is read, so an error always comes with an empty address.
            if (!error.isEmpty()) {
                done(QString(), error);
                return;
            }
            done(MakePullAddress(TQHttpFnc::GetResultObject(reply), TQGlobalValue::GetToken(), GetCurrentPlanId()),
                 QString());
        });
    }

    void RestartMessageClock() override { RestartLiveTime(); }

    bool ClaimWatchLink() override { return api->BeginRequest(CopyLinkBusy); }
    void ReleaseWatchLink() override { api->EndRequest(CopyLinkBusy); }

    void GetWatchLink(std::function<void(const QString &, const QString &)> done) override
    {
        // Taken once, so the link is built for the lesson that was asked about even if the current
        // plan changes before the reply.
        const int planId = GetCurrentPlanId();
        api->GetCopyUrl(planId, [done, planId](const QJsonObject &reply, const QString &error) {
            done(error.isEmpty() ? MakeWatchLink(TQHttpFnc::GetResultObject(reply), planId) : QString(), error);
        });
    }

private:
    TQHttpFnc *api;
};

} // namespace

std::unique_ptr<ClassServer> CreateApiClassServer(TQHttpFnc *api) { return std::make_unique<ApiClassServer>(api); }
