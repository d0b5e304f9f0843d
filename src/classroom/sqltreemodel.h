#pragma once
// The student tree: four group rows (Online, Offline, Assistant, Tourist), each holding the rows of
// one of the roster store's lists. It keeps no copy of the roster: every data() call reads the
// store, and the store's row notifications arrive as direct calls, so each begin happens before
// the store changes a list and each end after. GUI thread only.

#include "sqlbasemodel.h"

#include <QMap>

// Item roles of the student tree; other parts compare against these values.
enum StudentItemRole {
    UidRole = 257,
    RoleTypeRole = 258,
    NameRole = 259,
    ThumbRole = 260,
    NicknameRole = 261,
    TelephoneRole = 262,
    TokenRole = 263,
    HandsUpRole = 264,
    SpeakingRole = 265,
    NameClassRole = 266,
    ForbidChatRole = 267,
    HaveMicRole = 268,
    HandsUpTimeRole = 269,
    GoodNumRole = 270,
    AnswerYesRole = 271,
    WindowStateRole = 273,
    DeviceIconRole = 274,
    AckStateRole = 275,
    FilterKeyRole = 276,
    InSessionRole = 277,
    RecessStateRole = 278,
    SortKeyRole = 279,   // a StudentSortKey: what the student list orders sessions by, in one call
    GroupTitleRole = 513,
    IsGroupRole = 514,
};

// What the student list orders a row by (StudentFilterModel::lessThan). A sort compares rows many
// times over; one data() call for all of it keeps a resort of a large group cheap.
struct StudentSortKey {
    bool handsUp = false;
    bool speaking = false;
    int goodNum = 0;
    int uid = 0;
    int token = 0;
};
Q_DECLARE_METATYPE(StudentSortKey)

// Matched by every filter, so group rows are never filtered out.
inline const QString GroupFilterKey = QStringLiteral("d50e2bd0-b457-11e5-9f22-ba0be0483c18");

class SqlTreeModel : public SqlBaseModel {
    Q_OBJECT
public:
    static constexpr quintptr OnlineGroup = 256;
    static constexpr quintptr OfflineGroup = 512;
    static constexpr quintptr AssistantGroup = 768;
    static constexpr quintptr TouristGroup = 1024;

    explicit SqlTreeModel(QObject *parent = nullptr, SqlUtil *store = nullptr);

    static SqlTreeModel *Instance();   // the process-wide tree, created on first use

    // Connects the store's list notifications to this model (once).
    void InitConnections();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

public Q_SLOTS:
    void ResetAll();
    void OnBeginInsertOnline(int first, int last);
    void OnBeginRemoveOnline(int first, int last);
    void OnBeginMoveOnline(int first, int last, int destination);
    void OnUpdateOnline(int first, int last);
    void OnBeginInsertOffline(int first, int last);
    void OnBeginRemoveOffline(int first, int last);
    void OnBeginMoveOffline(int first, int last, int destination);
    void OnUpdateOffline(int first, int last);
    void OnBeginInsertTourist(int first, int last);
    void OnBeginRemoveTourist(int first, int last);
    void OnBeginMoveTourist(int first, int last, int destination);
    void OnUpdateTourist(int first, int last);

private:
    QModelIndex groupIndex(quintptr group) const;
    QString groupTitle(quintptr group) const;

    QMap<int, int> deviceIcons;   // device type -> platform icon number
};
