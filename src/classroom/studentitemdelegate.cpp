/*
 * Paints the roster rows and, within the same paint, turns the pointer position and press flag
 * held by the tree view into actions. For a student row LayoutRow first fixes the rectangles;
 * paintStudent then draws into them and tests the pointer against them, so what is seen and what
 * can be clicked stay in step. The hovered student is kept in target, which painting writes and
 * ShowPopMenu reads later through a queued signal. Pictures and icons come from caches that const
 * painting code fills, hence the mutable members.
 */
#include "studentitemdelegate.h"

#include "sqltreemodel.h"
#include "studenttreeview.h"

#include <platform/imagecache/tqimagehelper.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int AvatarSize = 30;
constexpr int IconSize = 20;
constexpr int ThumbSize = 18;

// Sets x as given and centres vertically, rounding down: a 30-pixel avatar in a 45-pixel row has 7
// pixels above it and 8 below.
QRect centred(const QRect &r, int x, int w, int h) { return QRect(x, r.top() + (r.height() - h) / 2, w, h); }

} // namespace

// If the widget is not a StudentTreeView the cast gives null; rows are still painted, but
// pointer() then reports (-1, -1) and takePress refuses.
StudentItemDelegate::StudentItemDelegate(QWidget *view, QObject *parent)
    : QItemDelegate(parent), view(qobject_cast<StudentTreeView *>(view)), menu(new PopMenu(nullptr))
{
    // A hover menu: a tool-tip window takes neither the pointer nor the keyboard.
    menu->setWindowFlags((menu->windowFlags() & ~Qt::Popup) | Qt::ToolTip);
    // Type 0 has an empty path, the same answer value() gives for a number not in the map, so both
    // mean no icon and no room taken in the row.
    platformIcons = {{0, QString()},
                     {1, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/h5.png")},
                     {2, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/weixin.png")},
                     {3, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/ios.png")},
                     {4, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/android.png")},
                     {5, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/pad.png")},
                     {6, QStringLiteral(":/student-tree-view/tq_lecture/student-tree-view/pc.png")}};
    // Queued: the menu opens or hides after the paint that decided it.
    connect(this, &StudentItemDelegate::MenuRequest, this, &StudentItemDelegate::ShowPopMenu, Qt::QueuedConnection);
    connect(this, &StudentItemDelegate::HideMenu, menu, &QWidget::hide, Qt::QueuedConnection);
}

// The menu was made without a parent, so no QObject tree deletes it.
StudentItemDelegate::~StudentItemDelegate() { delete menu; }

bool StudentItemDelegate::IsPopMenuVisible() const { return menu->isVisible(); }

// The signal carries just the position. The student is read from target when the slot runs, so if
// another avatar was hovered meanwhile, the latest one counts.
void StudentItemDelegate::ShowPopMenu(QPoint pos)
{
    // The request is queued: a paint in between may have hidden the menu from the painter
    // (uid -1), and a menu for that "student" would act on nobody.
    if (target.uid < 0)
        return;
    // A resting pointer sends a new request with each repaint of the row; returning here keeps the
    // open menu from being set up and moved again.
    if (menu->isVisible() && menu->GetTarget() == target)
        return;
    // The student is set before the menu is shown, so it does not appear with the previous one.
    menu->SetTarget(target);
    menu->move(pos);
    menu->show();
}

void StudentItemDelegate::ThumbUp(QString uid) { SqlTreeModel::Instance()->ThumbUp(uid.toInt(), true); }

void StudentItemDelegate::StopSpeaking(int uid, int token) { SqlTreeModel::Instance()->StopSpeaking(uid, token); }

void StudentItemDelegate::InviteToSpeak(int uid, int token) { SqlTreeModel::Instance()->InviteToSpeak(uid, token); }

QImage StudentItemDelegate::GrayImage(const QImage &image)
{
    // In this format a pixel is one QRgb with colours not multiplied by alpha, which the cast
    // below relies on. The work is done on a copy; the caller's image stays as it was.
    QImage gray = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < gray.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(gray.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 32, so white stays 255 (8160 / 32) and the result cannot
            // overflow a channel; pure red gives 2805 / 32 = 87.
            const int level = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            line[x] = qRgba(level, level, level, qAlpha(p));
        }
    }
    return gray;
}

// Picks the source picture, then looks for a finished avatar in the caches before shaping a new
// one. An ack other than 1 or 2 gets no badge.
QPixmap StudentItemDelegate::BuildAvatar(const QUrl &url, int ack, bool forbid, bool inSession) const
{
    QString badge;
    if (ack == 1)
        badge = QStringLiteral(":/lecture/tq_lecture/no_anserwer.png");
    else if (ack == 2)
        badge = QStringLiteral(":/lecture/tq_lecture/answered.png");

    QPixmap image = TQImageHelper::GetCatchLogoByUrl(url, true);
    // A missing picture, and one whose download failed, show the default one.
    const QPixmap defaultImage = TQImageHelper::GetDefaultImage();
    // cacheKey compares the identity of the pixmap data, not its pixels, so an equal-looking but
    // separately loaded picture does not count as the default.
    const bool isDefault = image.isNull() || image.cacheKey() == defaultImage.cacheKey();
    if (isDefault)
        image = defaultImage;

    const QString key = url.toString();
    if (!inSession) {
        // Looked up by address alone, without ack or forbid. That is enough because paintStudent
        // passes 0 and false for rows out of session.
        const auto cached = grayAvatars.constFind(key);
        if (cached != grayAvatars.constEnd())
            return cached.value();
    }
    // The picture's cacheKey is part of the key, so when a new picture arrives for an address a
    // new avatar is shaped. An online pupil with ack 2 and chat allowed gives "<cacheKey>/2/0/1".
    const QString shapeKey = QStringLiteral("%1/%2/%3/%4").arg(image.cacheKey()).arg(ack).arg(forbid).arg(inSession);
    QPixmap avatar = shapedAvatars.value(shapeKey);
    if (avatar.isNull()) {
        avatar = TQImageHelper::TrimLogo(image, 1, AvatarSize, QColor("#ffffff"));
        if (forbid)
            TQImageHelper::AddMask(avatar, QPixmap(QStringLiteral(":/lecture/tq_lecture/forbid_chat.png")));
        if (!badge.isEmpty())
            TQImageHelper::AddStatus(avatar, QPixmap(badge));
        // Greying comes last, so it would cover a mask or badge as well.
        if (!inSession)
            avatar = QPixmap::fromImage(GrayImage(avatar.toImage()));
        shapedAvatars.insert(shapeKey, avatar);
    }
    // A default picture stands in for one still missing: it is not kept for the address, so the
    // real one replaces it.
    if (!inSession && !isDefault)
        grayAvatars.insert(key, avatar);
    return avatar;
}

QSize StudentItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    // Only the height is fixed here; the width remains the base class's.
    size.setHeight(index.data(IsGroupRole).toBool() ? 35 : 45);
    return size;
}

// Returning null means no editor opens, so the two editor data methods below have nothing to do.
QWidget *StudentItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}

void StudentItemDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

void StudentItemDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

void StudentItemDelegate::drawIcon(QPainter *painter, const QRect &rect, const QString &path) const
{
    // The pixmap is stored even if loading failed, so a path is read once. Drawing scales it to
    // the given rectangle.
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QPixmap(path));
    painter->drawPixmap(rect, it.value());
}

QPoint StudentItemDelegate::pointer() const { return view ? view->PointerPos() : QPoint(-1, -1); }

bool StudentItemDelegate::takePress(const QRect &hotArea, const QPoint &pointer) const
{
    // A press outside the area is left untouched, so icons or rows painted later can still claim
    // it.
    if (!view || !view->IsPressed() || !hotArea.contains(pointer))
        return false;
    view->ClearPressed();   // one action per press
    return true;
}

void StudentItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(IsGroupRole).toBool())
        paintGroup(painter, option, index);
    else
        paintStudent(painter, option, index);
}

QString StudentItemDelegate::GroupText(const QModelIndex &group)
{
    // Rows are counted in the index's own model; with a filter proxy that gives the students left
    // after filtering.
    return QStringLiteral(" %1 ( %2 )").arg(group.data(GroupTitleRole).toString()).arg(group.model()->rowCount(group));
}

QString StudentItemDelegate::OtherRowText(const QModelIndex &index)
{
    const QString name = index.data(NameRole).toString();
    // Role type 1 shows the name followed by the telephone, or the "Tourist" text when there is no
    // name; other types show the name alone.
    if (index.data(RoleTypeRole).toInt() != 1)
        return name;
    return name.isEmpty() ? tr("Tourist") : name + QLatin1Char(' ') + index.data(TelephoneRole).toString();
}

QString StudentItemDelegate::ShownText(const QString &text, int widthPx)
{
    // One more than fits, so that eliding still sees that the text goes on.
    const int most = qMax(0, widthPx) + 1;
    // A width of 70 keeps at most 71 characters; a zero or negative width still keeps one.
    return text.size() <= most ? text : text.left(most);
}

// Works with a strip r whose left edge moves right as parts are placed. Parts not placed keep a
// null rectangle, which paintStudent tests before drawing the platform, window and hand icons.
StudentRowLayout StudentItemDelegate::LayoutRow(const QRect &rowRect, const QModelIndex &index,
                                                const QFontMetrics &metrics) const
{
    StudentRowLayout layout;
    QRect r = rowRect.adjusted(-25, 0, 0, 0);
    layout.avatar = centred(r, r.left(), AvatarSize, AvatarSize);
    // The avatar is 30 wide, so this leaves a 5-pixel gap before the name.
    r.setLeft(r.left() + 35);
    if (!(index.data(InSessionRole).toBool() && index.data(RoleTypeRole).toInt() == 0)) {
        layout.name = QRect(r.left(), r.top(), 150, r.height());
        return layout;
    }
    // The name takes the room the icons after it leave (70 at least): elided only when the row
    // is full, not beside free space.
    const QString count = QStringLiteral("(%1)").arg(index.data(GoodNumRole).toInt());
    const int windowState = index.data(WindowStateRole).toInt();
    // This sum must mirror the steps taken further down: 20 for the thumb, the count and 2, then
    // 22 for an icon. The hand adds just its own width, as nothing follows it. If a step changes
    // in one place only, the name gets the wrong room.
    int icons = 20 + metrics.horizontalAdvance(count) + 2;
    if (index.data(SpeakingRole).toBool() || index.data(HaveMicRole).toBool())
        icons += 22;
    if (!platformIcons.value(index.data(DeviceIconRole).toInt()).isEmpty())
        icons += 22;
    if (windowState == 1 || windowState == 2)
        icons += 22;
    if (index.data(HandsUpRole).toBool())
        icons += IconSize;
    // With 234 pixels left and 86 needed for icons, room is 234 - 5 - 86 = 143: a name measuring
    // 40 gets 70, one of 100 gets 100 and one of 200 gets 143. In a very narrow row 70 wins, and
    // qBound's limits stay in order.
    const int room = qMax(70, r.width() - 5 - icons);
    const int nameWidth = qBound(70, metrics.horizontalAdvance(ShownText(index.data(NameRole).toString(), room)), room);
    layout.name = QRect(r.left(), r.top(), nameWidth, r.height());
    r.setLeft(r.left() + nameWidth + 5);
    layout.thumb = centred(r, r.left(), ThumbSize, ThumbSize);
    // Widened from 18 to 48 pixels, so a press on the number counts as one on the thumb.
    layout.thumbHot = layout.thumb.adjusted(0, 0, 30, 0);
    r.setLeft(r.left() + 20);
    // The rectangle is a fixed 50 wide, but the strip moves on by the measured text, so the next
    // icon sits close behind the number.
    layout.count = QRect(r.left(), r.top(), 50, r.height());
    r.setLeft(r.left() + metrics.horizontalAdvance(count) + 2);
    // Speaking and a passed microphone test share one slot; paintStudent chooses the icon.
    if (index.data(SpeakingRole).toBool() || index.data(HaveMicRole).toBool()) {
        layout.voice = centred(r, r.left(), IconSize, IconSize);
        r.setLeft(r.left() + 22);
    }
    if (!platformIcons.value(index.data(DeviceIconRole).toInt()).isEmpty()) {
        layout.platform = centred(r, r.left(), IconSize, IconSize);
        r.setLeft(r.left() + 22);
    }
    if (windowState == 1 || windowState == 2) {
        layout.window = centred(r, r.left(), IconSize, IconSize);
        r.setLeft(r.left() + 22);
    }
    if (index.data(HandsUpRole).toBool())
        layout.hand = centred(r, r.left(), IconSize, IconSize);
    return layout;
}

void StudentItemDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setPen(QColor("#666"));
    // The base class paints first, so that the title lands on top of its background.
    QItemDelegate::paint(painter, option, index);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, GroupText(index));
    painter->restore();
}

void StudentItemDelegate::paintStudent(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setPen(QColor("#666"));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->fillRect(option.rect, QColor(0, 0, 0, 0));
    // Measured with the painter's own font, so the widths laid out here agree with the text drawn
    // below.
    const StudentRowLayout layout = LayoutRow(option.rect, index, painter->fontMetrics());

    const bool inSession = index.data(InSessionRole).toBool();
    const bool forbid = inSession && index.data(ForbidChatRole).toBool();
    const int ack = inSession ? index.data(AckStateRole).toInt() : 0;
    painter->drawPixmap(layout.avatar, BuildAvatar(QUrl(index.data(ThumbRole).toString()), ack, forbid, inSession));

    // Leaves before the pointer is looked at: rows without icons open no menu, take no press and
    // do not touch target.
    if (!(inSession && index.data(RoleTypeRole).toInt() == 0)) {
        painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(ShownText(OtherRowText(index), layout.name.width()), Qt::ElideRight,
                                                            layout.name.width()));
        painter->restore();
        return;
    }

    const QPoint at = pointer();
    const int uid = index.data(UidRole).toInt();
    const int token = index.data(TokenRole).toInt();
    // Painting is const, while the signals and action slots are not.
    auto *self = const_cast<StudentItemDelegate *>(this);

    // The menu opens while the pointer rests on the avatar, and hides when it moves along the
    // row off the avatar without going onto the menu.
    if (layout.avatar.contains(at)) {
        // Filled again from the model on each paint under the pointer, ahead of the queued
        // request, so a menu about to open gets the current state.
        target.uid = uid;
        target.token = token;
        target.valid = true;
        target.forbidChat = index.data(ForbidChatRole).toBool();
        target.speaking = index.data(SpeakingRole).toBool();
        target.answerFlag = index.data(AnswerYesRole).toInt() != 0 ? 1 : 0;
        target.kind = 0;
        // The menu's corner lies inside the avatar, so the pointer can move onto the menu without
        // crossing a gap. An avatar at (15, 7) ends at (44, 36), which puts the corner at (34,
        // 24).
        const QPoint corner = layout.avatar.bottomRight() - QPoint(10, 12);
        emit self->MenuRequest(view ? view->viewport()->mapToGlobal(corner) : corner);
    } else if (target.uid == uid && target.token == token) {
        // Only while this row is still the one last hovered: a row painted after another
        // avatar was hovered must not hide (or clear the student of) the menu that opens there.
        const PopMenuTarget shown = menu->GetTarget();
        // Both the menu's geometry, as a top-level window, and QCursor::pos() are in global
        // coordinates, unlike the viewport position in at.
        if (shown.token == token && shown.uid == uid && menu->isVisible() && !menu->geometry().contains(QCursor::pos())) {
            // Makes a menu request still waiting in the queue do nothing, as ShowPopMenu returns
            // on a negative uid.
            target.uid = -1;
            emit self->HideMenu();
        }
    }

    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(ShownText(index.data(NameRole).toString(), layout.name.width()),
                                                        Qt::ElideRight, layout.name.width()));

    drawIcon(painter, layout.thumb,
             layout.thumbHot.contains(at) ? QStringLiteral(":/lecture/tq_lecture/class/thumb_up_hover.png")
                                          : QStringLiteral(":/lecture/tq_lecture/class/thumb_up.png"));
    // The first icon to ask for the press; once taken it is cleared, so nothing painted afterwards
    // acts on it too.
    if (takePress(layout.thumbHot, at))
        self->ThumbUp(QString::number(uid));
    painter->drawText(layout.count, Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("(%1)").arg(index.data(GoodNumRole).toInt()));

    // Speaking comes before the microphone test when both are set, and just the speaking icon
    // reacts to a press.
    if (index.data(SpeakingRole).toBool()) {
        drawIcon(painter, layout.voice, QStringLiteral(":/lecture/tq_lecture/class/voice.png"));
        if (takePress(layout.voice, at))
            self->StopSpeaking(uid, token);
    } else if (index.data(HaveMicRole).toBool()) {
        drawIcon(painter, layout.voice, QStringLiteral(":/lecture/tq_lecture/class/phone.png"));
    }

    // The rectangle is set only when the type has a path, so drawIcon is not given an empty one.
    if (!layout.platform.isNull())
        drawIcon(painter, layout.platform, platformIcons.value(index.data(DeviceIconRole).toInt()));

    // A window rectangle exists for states 1 and 2 alone, so anything other than 2 here is 1.
    if (!layout.window.isNull())
        drawIcon(painter, layout.window,
                 index.data(WindowStateRole).toInt() == 2 ? QStringLiteral(":/lecture/tq_lecture/class/full_video.png")
                                                          : QStringLiteral(":/lecture/tq_lecture/class/full_webpage.png"));

    if (!layout.hand.isNull()) {
        drawIcon(painter, layout.hand, QStringLiteral(":/lecture/tq_lecture/class/hands_up.png"));
        const QPoint tipAt = view ? view->viewport()->mapToGlobal(layout.hand.topLeft()) + QPoint(0, 3) : layout.hand.topLeft();
        if (layout.hand.contains(at)) {
            // A press invites the student in place of showing the tip; without one, hovering
            // explains the icon.
            if (takePress(layout.hand, at))
                self->InviteToSpeak(uid, token);
            else
                QToolTip::showText(tipAt, tr("Allowed to speak, speaking was allowed after button clicked."));
        } else {
            // An empty text makes QToolTip hide the tip that is showing.
            QToolTip::showText(tipAt, QString());
        }
    }
    painter->restore();
}
