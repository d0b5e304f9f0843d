#pragma once
// Draws the rows of the student tree (group rows with their counts; students with avatar, name,
// thumb-up count and state icons) and is where the teacher acts on one student: a press on the
// thumb-up, speaking or raised-hand icon calls the roster tree model's action, and the pointer
// resting on an online pupil's avatar opens the student pop-up menu, which this painter owns.
// GUI thread only.

#include "popmenu.h"

#include <QHash>
#include <QItemDelegate>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

class StudentTreeView;

// Where the parts of a student row go; empty rectangles for parts the row does not show.
struct StudentRowLayout {
    QRect avatar;     // 30 x 30
    QRect name;       // online pupils: 70 wide; others: 150 wide
    QRect thumb;      // 18 x 18
    QRect thumbHot;   // the thumb widened over the count
    QRect count;
    QRect voice;      // speaking (voice) or a passed microphone test (phone)
    QRect platform;
    QRect window;
    QRect hand;
};

class StudentItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // `view` is the tree painted for (its viewport, model and press flag); not owned.
    StudentItemDelegate(QWidget *view, QObject *parent = nullptr);
    ~StudentItemDelegate() override;

    bool IsPopMenuVisible() const;
    PopMenu *GetPopMenu() const { return menu; }

    // The 30-pixel avatar of a row: the cached picture (or the default one), with the chat mask,
    // the roll-call badge, and grey when out of session. Grey avatars are made once per address.
    QPixmap BuildAvatar(const QUrl &url, int ack, bool forbid, bool inSession) const;

    // The row's parts within `rowRect` (the item rectangle; the avatar sits 25 pixels left of it,
    // over the tree's indentation). Online pupils get icons; other rows only avatar and text.
    StudentRowLayout LayoutRow(const QRect &rowRect, const QModelIndex &index, const QFontMetrics &metrics) const;
    // The text of a group row (" title ( shown students )") and of a row that is not an online pupil.
    static QString GroupText(const QModelIndex &group);
    static QString OtherRowText(const QModelIndex &index);
    // The start of `text` that `widthPx` pixels can show: no character is narrower than a pixel,
    // so a row never measures or lays out more of a name than its room holds.
    static QString ShownText(const QString &text, int widthPx);

    // How many addresses have a grey avatar kept (never one for the default picture).
    int GrayAvatarCount() const { return grayAvatars.size(); }

    // Grey level (11 R + 16 G + 5 B) / 32 in all three channels; alpha kept; ARGB32.
    static QImage GrayImage(const QImage &image);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

Q_SIGNALS:
    void HideMenu();
    void MenuRequest(QPoint pos);

public Q_SLOTS:
    void ShowPopMenu(QPoint pos);
    void ThumbUp(QString uid);
    void StopSpeaking(int uid, int token);
    void InviteToSpeak(int uid, int token);

private:
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintStudent(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QPoint pointer() const;   // in viewport coordinates
    void drawIcon(QPainter *painter, const QRect &rect, const QString &path) const;
    bool takePress(const QRect &hotArea, const QPoint &pointer) const;

    QPointer<StudentTreeView> view;
    mutable PopMenuTarget target;   // the online pupil under the pointer's avatar
    PopMenu *menu;
    mutable QMap<QString, QPixmap> grayAvatars;   // only grows
    // Shaped avatars by source picture and state: shaping is the costly part of a row's paint,
    // and a full repaint shows the same few pictures again and again.
    mutable QHash<QString, QPixmap> shapedAvatars;
    mutable QHash<QString, QPixmap> icons;   // read from the resources once: every row draws the same few
    QMap<int, QString> platformIcons;
};
