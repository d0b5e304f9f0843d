#pragma once
// List rows for libobs sources and scene items: an eye box and the name, following renames and the
// enabled or visible state; a delegate that recolours rows by the view's state; a label that follows
// one source's name; a list that reports focus. libobs reports on its own threads; everything that
// touches a widget runs on the GUI thread. GUI thread only.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <obs.hpp>

class QListWidgetItem;

class VisibilityCheckBox : public QCheckBox {
    Q_OBJECT
public:
    VisibilityCheckBox();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap checkedImage;
    QPixmap uncheckedImage;
};

class VisibilityItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit VisibilityItemWidget(obs_source_t *source);
    explicit VisibilityItemWidget(obs_sceneitem_t *item);
    ~VisibilityItemWidget() override;

    void ApplyRowColors(const QColor &color, bool active, bool selected);
    // Stops listening to the item's scene; once. GUI thread.
    void DropSceneSignals();

    VisibilityCheckBox *CheckBox() const { return vis; }
    QLabel *Label() const { return label; }
    bool SceneSignalsDropped() const { return sceneSignalsDropped; }

public Q_SLOTS:
    void VisibilityClicked(bool visible);
    void SourceEnabled(bool enabled);
    void SourceRenamed(QString name);

private:
    void BuildRow(const char *name, bool checked);
    static void OBSSourceEnabled(void *param, calldata_t *data);
    static void OBSSourceRenamed(void *param, calldata_t *data);
    static void OBSSceneItemVisible(void *param, calldata_t *data);
    static void OBSSceneItemRemove(void *param, calldata_t *data);
    static void OBSSceneRemove(void *param, calldata_t *data);

    OBSSceneItem item;
    OBSSource source;
    OBSSource sceneSource;   // held, so the scene's signals can be dropped whenever the row goes
    QLabel *label = nullptr;
    VisibilityCheckBox *vis = nullptr;
    OBSSignal enabledSignal;
    OBSSignal renamedSignal;
    bool sceneSignalsDropped = false;
    bool active = false;
    bool selected = false;
};

class VisibilityItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VisibilityItemDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

void AttachVisibilityRow(QListWidget *list, QListWidgetItem *item, obs_source_t *source);
void AttachVisibilityRow(QListWidget *list, QListWidgetItem *item, obs_sceneitem_t *sceneItem);

// A label showing one source's name: it follows renames and reports the source's removal and end.
class OBSSourceLabel : public QLabel {
    Q_OBJECT
public:
    explicit OBSSourceLabel(obs_source_t *source, QWidget *parent = nullptr);
    ~OBSSourceLabel() override;

Q_SIGNALS:
    void Renamed(const char *name);
    void Removed();
    void Destroyed();

private Q_SLOTS:
    void ApplyRename(const QByteArray &name);
    void SourceDestroyed();

private:
    static void SourceRenamedHandler(void *data, calldata_t *params);
    static void SourceRemovedHandler(void *data, calldata_t *params);
    static void SourceDestroyedHandler(void *data, calldata_t *params);
    void DisconnectAll();

    OBSSignal renamedSignal;
    OBSSignal removedSignal;
    OBSSignal destroyedSignal;
};

class FocusList : public QListWidget {
    Q_OBJECT
public:
    explicit FocusList(QWidget *parent = nullptr);

Q_SIGNALS:
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
};
