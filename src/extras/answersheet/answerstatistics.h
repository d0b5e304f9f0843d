#pragma once
// A tree of how a class answered one question: one row per option (title, head count, an optional
// thumb-up icon) and under it a row with the names of those students. The host sets the titles and
// the names; a press on a thumb-up icon becomes ZanButtonClicked. GUI thread only.

#include <QItemDelegate>
#include <QStringList>
#include <QTreeWidget>

class AnswerStatistics;

class AnswerItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit AnswerItemDelegate(QObject *parent = nullptr);

    void SetView(AnswerStatistics *view) { m_view = view; }
    void SetThumbUpVisible(bool visible) { m_thumbUpVisible = visible; }
    void SetHighlightMode(int mode) { m_highlightMode = mode; }
    // Titles of the option rows drawn without a thumb-up icon.
    void SetPraisedOptions(const QStringList &titles);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the parts of an option row go, for painting and for tests.
    static int CountOffset(const QString &title);   // x offset of the count from the cell's left
    static int NamesRowHeight(int standardHeight, int textWidth, int viewportWidth);

Q_SIGNALS:
    void ZanButtonClicked(int row, QString title);

private:
    AnswerStatistics *m_view = nullptr;
    bool m_thumbUpVisible = false;
    QStringList m_noThumbUp;
    int m_highlightMode = 0;
};

class AnswerStatistics : public QTreeWidget {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        CountRole = Qt::UserRole + 2,
        NamesRole = Qt::UserRole + 3,
        KindRole = Qt::UserRole + 4,
        ExpandedRole = Qt::UserRole + 5,
    };

    explicit AnswerStatistics(QWidget *parent = nullptr);
    // A fixed tree: the rows are built, but it follows no pointer and never emits ZanButtonClicked.
    AnswerStatistics(const QStringList &options, QWidget *parent = nullptr);

    void SetOptions(const QStringList &options);
    QStringList GetOptions() const { return m_options; }
    void SetAnswerDetail(const QString &option, const QStringList &names);
    AnswerItemDelegate *GetItemDelegate() const;

    bool IsPressed() const { return m_pressed; }

public Q_SLOTS:
    void ItemClicked(QTreeWidgetItem *item, int column);
    void ItemButtonClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void AppendOptionRows(const QStringList &options);

    bool m_pressed = false;
    bool m_ignoreNextClick = false;
    QStringList m_options;
};
