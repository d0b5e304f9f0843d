/*
 * Presents the roster store as a two-level tree, with fixed group rows on top and students or
 * sessions below. An index carries its group in the internal id and its list position in the row,
 * so parent() and data() work from the index alone. data() goes from the row to a key, then to the
 * session and student records. Changes come the other way: store signals enter the slots, which
 * turn list positions into row operations under the right group. InitConnections must run before
 * any of these signals can reach the model.
 */
#include "sqltreemodel.h"

#include "sqlutil.h"

#include <QCoreApplication>

#include <memory>

#include <util/base.h>

namespace {

std::unique_ptr<SqlTreeModel> g_tree;

void releaseTree() { g_tree.reset(); }

// The low byte of an internal id tells a group from a student; the bits above it hold the group.
constexpr quintptr GroupMask = ~quintptr(0xff);

// 256 is a group row, 257 a row inside it. An invalid index has id 0 and would pass as a group, so
// callers test isValid first.
bool isGroup(const QModelIndex &index) { return (index.internalId() & 0xff) == 0; }

} // namespace

SqlTreeModel::SqlTreeModel(QObject *parent, SqlUtil *store) : SqlBaseModel(parent, store)
{
    // Device types not listed here get icon 0 from the look-up in data().
    deviceIcons = {{0, 0}, {10, 6}, {20, 1}, {30, 5}, {41, 4}, {42, 3}, {43, 2}};
}

SqlTreeModel *SqlTreeModel::Instance()
{
    if (!g_tree) {
        g_tree = std::make_unique<SqlTreeModel>();
        // Qt runs post routines in reverse order of registration. Building the tree has already
        // called SqlUtil::Instance, so the store's routine was registered earlier and the tree is
        // released before the store it points to.
        qAddPostRoutine(&releaseTree);
    }
    return g_tree.get();
}

void SqlTreeModel::InitConnections()
{
    // A second call would connect everything twice, and one store change would then begin and end
    // its row operation twice. Both signals here replace the whole roster, so the model resets
    // instead of moving rows.
    connect(store, &SqlUtil::clearAll, this, &SqlTreeModel::ResetAll, Qt::DirectConnection);
    connect(store, &SqlUtil::loadInfo, this, &SqlTreeModel::ResetAll, Qt::DirectConnection);

    connect(store, &SqlUtil::beginInsertOnline, this, &SqlTreeModel::OnBeginInsertOnline, Qt::DirectConnection);
    connect(store, &SqlUtil::beginRemoveOnline, this, &SqlTreeModel::OnBeginRemoveOnline, Qt::DirectConnection);
    connect(store, &SqlUtil::beginMoveOnline, this, &SqlTreeModel::OnBeginMoveOnline, Qt::DirectConnection);
    connect(store, &SqlUtil::endInsertOnline, this, [this] { endInsertRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::endRemoveOnline, this, [this] { endRemoveRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::endMoveOnline, this, [this] { endMoveRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::updateOnline, this, &SqlTreeModel::OnUpdateOnline, Qt::DirectConnection);

    connect(store, &SqlUtil::beginInsertOffline, this, &SqlTreeModel::OnBeginInsertOffline, Qt::DirectConnection);
    connect(store, &SqlUtil::beginRemoveOffline, this, &SqlTreeModel::OnBeginRemoveOffline, Qt::DirectConnection);
    connect(store, &SqlUtil::beginMoveOffline, this, &SqlTreeModel::OnBeginMoveOffline, Qt::DirectConnection);
    connect(store, &SqlUtil::endInsertOffline, this, [this] { endInsertRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::endRemoveOffline, this, [this] { endRemoveRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::updateOffline, this, &SqlTreeModel::OnUpdateOffline, Qt::DirectConnection);

    connect(store, &SqlUtil::beginInsertTourist, this, &SqlTreeModel::OnBeginInsertTourist, Qt::DirectConnection);
    connect(store, &SqlUtil::beginRemoveTourist, this, &SqlTreeModel::OnBeginRemoveTourist, Qt::DirectConnection);
    connect(store, &SqlUtil::beginMoveTourist, this, &SqlTreeModel::OnBeginMoveTourist, Qt::DirectConnection);
    connect(store, &SqlUtil::endInsertTourist, this, [this] { endInsertRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::endRemoveTourist, this, [this] { endRemoveRows(); }, Qt::DirectConnection);
    connect(store, &SqlUtil::updateTourist, this, &SqlTreeModel::OnUpdateTourist, Qt::DirectConnection);
}

// hasIndex checks row and column against the live counts, so a position outside the list gives an
// invalid index.
QModelIndex SqlTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // Group row 0 gets id 256 and row 3 gets 1024, matching the group constants.
    if (!parent.isValid())
        return createIndex(row, column, quintptr(row + 1) * 256);
    // All rows of a group share one id, such as 257 under Online; only the row number tells them
    // apart.
    return createIndex(row, column, parent.internalId() + 1);
}

QModelIndex SqlTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || isGroup(child))
        return QModelIndex();
    // Undoes index(): id 1025 is masked to 1024, and 1024 / 256 - 1 gives group row 3.
    const quintptr group = child.internalId() & GroupMask;
    return createIndex(int(group / 256) - 1, 0, group);
}

QModelIndex SqlTreeModel::groupIndex(quintptr group) const { return index(int(group / 256) - 1, 0); }

int SqlTreeModel::rowCount(const QModelIndex &parent) const
{
    // Must agree with the group constants, as index() derives a group's id from its row.
    if (!parent.isValid())
        return 4;
    // Student rows are leaves, and by Qt's convention only column 0 has children.
    if (parent.column() > 0 || !isGroup(parent))
        return 0;
    switch (parent.internalId()) {
    case OnlineGroup: return store->GetOnlineCount();
    case OfflineGroup: return store->GetOfflineCount();
    case AssistantGroup: return store->GetAssistantCount();
    case TouristGroup: return store->GetTouristCount();
    default: return 0;
    }
}

int SqlTreeModel::columnCount(const QModelIndex &) const { return 1; }

bool SqlTreeModel::hasChildren(const QModelIndex &parent) const { return SqlBaseModel::hasChildren(parent); }

QString SqlTreeModel::groupTitle(quintptr group) const
{
    switch (group) {
    case OnlineGroup: return tr("Online");
    case OfflineGroup: return tr("Offline");
    case AssistantGroup: return tr("Assistant");
    default: return tr("Tourist");
    }
}

QVariant SqlTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (isGroup(index)) {
        switch (role) {
        case FilterKeyRole: return GroupFilterKey;
        case GroupTitleRole: return groupTitle(index.internalId());
        case IsGroupRole: return true;
        default: return QVariant();
        }
    }
    // These two roles are answered before the store look-ups because they do not depend on the
    // student.
    if (role == GroupTitleRole)
        return QString();
    if (role == IsGroupRole)
        return false;
    // Turns away Qt's built-in roles, which lie below 256, before the costlier look-ups; views ask
    // for them often.
    if (role < 256 || role > 514)
        return QVariant();

    const quintptr group = index.internalId() & GroupMask;
    OnlineRecord session;
    StudentRecord student;
    switch (group) {
    case OnlineGroup:
        session = store->GetOnlineRecord(store->GetOnlineKeyAt(index.row()));
        student = store->GetStudentRecord(session.uidToken.Uid());
        break;
    // An offline student has no session, so the session roles answer from a default OnlineRecord.
    case OfflineGroup:
        student = store->GetStudentRecord(store->GetOfflineUidAt(index.row()));
        break;
    case TouristGroup:
        session = store->GetOnlineRecord(store->GetTouristKeyAt(index.row()));
        student = store->GetStudentRecord(session.uidToken.Uid());
        break;
    default:
        break;
    }
    // A default StudentRecord has uid -1, which is how a stale row or a session without a student
    // record is noticed; such a row gives no data for any role.
    if (student.uid == -1) {
        blog(LOG_DEBUG, "%s(%d)-<%s>: no data! QueryType = %x", "sqltreemodel.cpp", 170, "SqlTreeModel::data",
             unsigned(group));
        return QVariant();
    }

    switch (role) {
    case UidRole: return student.uid;
    case RoleTypeRole: return student.roleType;
    case NameRole: return student.name;
    case ThumbRole: return student.thumb;
    case NicknameRole: return student.nickname;
    case TelephoneRole: return student.telephoneNum;
    case TokenRole: return session.uidToken.Token();
    case HandsUpRole: return session.handsUp;
    case SpeakingRole: return session.speaking;
    case NameClassRole: return session.nameClass;
    case ForbidChatRole: return student.forbidChat;
    case HaveMicRole: return session.haveMic;
    case HandsUpTimeRole: return session.handsUpTime;
    case GoodNumRole: return student.goodNum;
    case AnswerYesRole: return session.answerYes;
    case WindowStateRole: return session.windowState;
    case DeviceIconRole: return deviceIcons.value(session.deviceType, 0);
    case AckStateRole: return session.ackState;
    case FilterKeyRole: return student.name;
    case InSessionRole: return group == OnlineGroup || group == TouristGroup;
    case RecessStateRole: return session.recessState;
    // Packs the sort fields into one value, so a comparison needs one pass through the look-ups
    // above instead of five.
    case SortKeyRole:
        return QVariant::fromValue(
            StudentSortKey{session.handsUp, session.speaking, student.goodNum, student.uid, session.uidToken.Token()});
    default: return QVariant();
    }
}

void SqlTreeModel::ResetAll()
{
    // Nothing happens between the two calls because rows are read from the store, which has
    // already changed; views drop their old indexes and ask again.
    beginResetModel();
    endResetModel();
}

// Both ends are inclusive and equal the store's list positions, so they need no conversion to
// child rows.
void SqlTreeModel::OnBeginInsertOnline(int first, int last) { beginInsertRows(groupIndex(OnlineGroup), first, last); }
void SqlTreeModel::OnBeginRemoveOnline(int first, int last) { beginRemoveRows(groupIndex(OnlineGroup), first, last); }

void SqlTreeModel::OnBeginMoveOnline(int first, int last, int destination)
{
    const QModelIndex group = groupIndex(OnlineGroup);
    // The destination goes to Qt unchanged and so must follow its rule: the row before which the
    // block lands, counted before the move. Moving row 2 down by one needs destination 4, not 3.
    beginMoveRows(group, first, last, group, destination);
}

void SqlTreeModel::OnUpdateOnline(int first, int last)
{
    const QModelIndex group = groupIndex(OnlineGroup);
    // No roles are named, so views refresh all of them. Both rows must already be in the store's
    // list, or index() returns an invalid index.
    emit dataChanged(index(first, 0, group), index(last, 0, group));
}

void SqlTreeModel::OnBeginInsertOffline(int first, int last) { beginInsertRows(groupIndex(OfflineGroup), first, last); }
void SqlTreeModel::OnBeginRemoveOffline(int first, int last) { beginRemoveRows(groupIndex(OfflineGroup), first, last); }
// Left empty to match InitConnections, which connects no end signal for offline moves; a begin
// here would leave the model in the middle of a move.
void SqlTreeModel::OnBeginMoveOffline(int, int, int) {}

void SqlTreeModel::OnUpdateOffline(int first, int last)
{
    const QModelIndex group = groupIndex(OfflineGroup);
    emit dataChanged(index(first, 0, group), index(last, 0, group));
}

void SqlTreeModel::OnBeginInsertTourist(int first, int last) { beginInsertRows(groupIndex(TouristGroup), first, last); }
void SqlTreeModel::OnBeginRemoveTourist(int first, int last) { beginRemoveRows(groupIndex(TouristGroup), first, last); }
// Empty for the same reason as the offline move: no matching end is connected.
void SqlTreeModel::OnBeginMoveTourist(int, int, int) {}

void SqlTreeModel::OnUpdateTourist(int first, int last)
{
    const QModelIndex group = groupIndex(TouristGroup);
    emit dataChanged(index(first, 0, group), index(last, 0, group));
}
