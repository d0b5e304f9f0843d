#pragma once
// The announcement bar at the top of the chat room: the lesson's announcement on one elided line
// (collapsed) or whole (expanded), with expand, collapse and delete buttons; the height follows
// the state in a short animation. The text is escaped in both views. GUI thread only.

#include <QString>
#include <QWidget>

class QPropertyAnimation;
class QPushButton;
class QTextDocument;

class AnnoucementPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int AnimationMs = 500;
    static constexpr int FlattenAboveHeight = 250;   // taller texts lose their line breaks

    explicit AnnoucementPanel(QWidget *parent = nullptr);
    ~AnnoucementPanel() override;

    void SetText(QString text);
    QString Text() const { return text; }
    bool IsCollapsed() const { return collapsed; }
    // What the collapsed view draws (plain text, "..." when cut); empty when nothing fits.
    QString CollapsedLine() const;
    // How many cut candidates the last new collapsed line laid out (the work a long text costs).
    int CollapsedMeasurements() const { return collapsedCache.measurements; }
    // The running height animation, or null; tests drive its time.
    QPropertyAnimation *HeightAnimation() const { return animation; }

Q_SIGNALS:
    void deleteRequest();

public Q_SLOTS:
    void ChangeCollpasedStatus();
    void on_pushButton_expand_clicked();
    void on_pushButton_collapse_clicked();
    void on_pushButton_remove_clicked();
    void AdjustStatusButton();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceButtons();
    void LayOut(QTextDocument &document) const;   // the expanded view's document
    static QString Markup(const QString &plain);  // escaped, then tabs, line feeds and spaces

    QPushButton *pushButton_expand;
    QPushButton *pushButton_remove;
    QPushButton *pushButton_collapse;
    int margin = 5;
    int spacing = 2;
    QString text;
    QString given;   // as SetText had it, before any flattening
    bool collapsed = true;
    QPropertyAnimation *animation = nullptr;
    // The collapsed line is searched for again only when its text, room or font change.
    mutable struct {
        QString text;
        int room = -1;
        QString font;
        QString line;
        int measurements = 0;
    } collapsedCache;
};
