/*
 * Compares two online sessions by speaking, raised hand, thumbs-up and session key, in that order.
 */
#include "rosterrecords.h"

bool SessionComesBefore(const OnlineRecord &a, const StudentRecord &studentA, const OnlineRecord &b,
                        const StudentRecord &studentB)
{
    if (a.speaking)
        return true;
    if (b.speaking)
        return false;
    if (a.handsUp != b.handsUp)
        return a.handsUp;
    // Both hands are in the same state here, so testing one is enough; a hand raised at 100
    // precedes one at 160.
    if (a.handsUp) {
        if (a.handsUpTime != b.handsUpTime)
            return a.handsUpTime < b.handsUpTime;
        return a.uidToken < b.uidToken;
    }
    if (studentA.goodNum != studentB.goodNum)
        return studentA.goodNum > studentB.goodNum;
    return a.uidToken < b.uidToken;
}
