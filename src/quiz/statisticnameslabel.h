#pragma once
// The names under a statistics row: rich text that may hold thousands of pupils' names and
// changes with every answer batch. A plain word-wrapped QLabel lays the whole text out several
// times per layout pass (size hint, height for width, paint); this one lays it out once per text
// and width and paints only the lines in view, so a large class does not hold the window.

#include <QLabel>

#include <memory>

class QTextDocument;

class StatisticNamesLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatisticNamesLabel(QWidget *parent = nullptr);
    ~StatisticNamesLabel() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text laid out at a content width; the same text and width reuse the last layout.
    QTextDocument *laidOut(int contentWidth) const;
    int horizontalRoom() const;
    int verticalRoom() const;

    mutable std::unique_ptr<QTextDocument> m_document;
    mutable QString m_documentText;
    mutable int m_documentWidth = -1;
    mutable bool m_documentStale = true;
};
