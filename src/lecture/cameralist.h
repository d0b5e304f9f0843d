#pragma once
// The side panel that lists the cameras the camera manager knows: the major camera (the default
// camera) and the sub cameras, each with a check box to switch it on or off and a menu for its
// properties or to make it the major camera. The panel owns no camera: every request goes to the
// camera manager, and the rows change only when the manager reports back. GUI thread only.

#include <QString>
#include <QWidget>

class CameraManage;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

struct CameraInfo {
    QString displayName;   // the name part of the id
    QString id;
    bool opened = false;
};

class CameraListItem : public QWidget {
    Q_OBJECT
public:
    CameraListItem(const CameraInfo &info, bool major, QWidget *parent = nullptr);

    CameraInfo cameraInfo() const { return info; }
    bool isMajor() const { return major; }
    bool isChecked() const;
    void setChecked(bool on);   // without a request
    void setMajor(bool on) { major = on; }

Q_SIGNALS:
    void switchToMajorRequest(QString id);
    void conifgRequest(QString id);
    void cameraOpenRequest(QString id, bool open);

public Q_SLOTS:
    void checkBoxToggled();
    void switchToMajarTrigered();
    void configTrigered();
    void menuTigered();

private:
    CameraInfo info;
    QCheckBox *checkBox;
    bool major = false;
};

class CameraList : public QWidget {
    Q_OBJECT
public:
    // manager: the camera manager (not owned) whose cameras the list shows.
    explicit CameraList(CameraManage *manager, QWidget *parent = nullptr);

    // Rows of a section, in order (for the window and tests).
    QList<CameraListItem *> majorItems() const;
    QList<CameraListItem *> subItems() const;

    // No narrower than its widest row with the list's margins: a camera's name is read whole, not
    // scrolled sideways. The window's side panels give way down to this.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void switchToMajorHandle(QString id);
    void configHandle(QString id);
    void cemeraOpenHandle(QString id, bool open);
    void on_pushButton_callpase_clicked();
    void on_pushButton_expand_clicked();
    void deviceArrival(QString id);
    void deviceRemove(QString id);
    void cameraOpened(QString id);
    void cameraClosed(QString id);
    void defaultCameraChanged();

private:
    void addItems(const QList<CameraInfo> &infos);
    void removeItems(QString id);
    bool setMajorCamera(QString id);
    void setCameraChecked(QString id, bool on);
    void connectItem(CameraListItem *item);
    CameraInfo infoOf(const QString &id) const;

    CameraManage *manager;
    QStackedWidget *stackedWidget;
    QScrollArea *scrollArea;
    QWidget *page;
    QWidget *page_2;
    QVBoxLayout *verticalLayout_major;
    QVBoxLayout *verticalLayout_sub;
};
