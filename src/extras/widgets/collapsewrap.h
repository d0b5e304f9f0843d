#pragma once
// Small widgets: a frameless wrapper that takes a widget over for one closing or opening animation
// and hands it back; a handle that sticks to its parent's right edge; a button whose text and icon
// follow an integer status; and a filter that swallows mouse events unless their kinds are allowed.
// GUI thread only.

#include <QEvent>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class CollapseWrap : public QWidget {
    Q_OBJECT
public:
    static constexpr int CollapseMs = 800;
    static constexpr int ExpandMs = 1;

    explicit CollapseWrap(QWidget *widget);
    QWidget *Wrapped() const { return m_widget; }

public Q_SLOTS:
    void Collpase();
    void Expand();
    void ExpandFinished();
    void CollapseFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void HandBack();

    QPointer<QWidget> m_widget;
    Qt::WindowFlags m_widgetFlags;
};

class TQCollapseHandle : public QPushButton {
    Q_OBJECT
public:
    explicit TQCollapseHandle(QWidget *parent);
    void SetSide(Qt::Alignment side);

public Q_SLOTS:
    void AdjustPostion();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

class TQStatusPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit TQStatusPushButton(QWidget *parent = nullptr);
    void AddStatus(int status, const QString &text, const QIcon &icon);
    void SetStatus(int status);
    int GetStatus() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Entry {
        QString text;
        QIcon icon;
    };
    QMap<int, Entry> m_table;
    int m_status = 0;
};

class PreviewEventFilter : public QObject {
    Q_OBJECT
public:
    struct Allowance {
        QObject *object = nullptr;
        QList<QEvent::Type> types;
    };

    explicit PreviewEventFilter(QObject *parent = nullptr);

    // The object whose ordinary mouse events SetMouseBlocked lets through or not.
    void SetTarget(QObject *target) { m_target = target; }
    QObject *Target() const { return m_target; }
    void AllowEvents(const Allowance &allowance);
    void DisallowEvents(const Allowance &allowance);
    void SetMouseBlocked(bool blocked);
    int AllowanceCount() const { return m_allowed.size(); }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Allowance> m_allowed;
    QObject *m_target = nullptr;
};
