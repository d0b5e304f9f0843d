/*
 * Fills a grid with labels that each own a movie, play it from pointer enter to leave, and on a
 * press send their picture markup out through the table's signal.
 */
#include "chat/tqemotiontable.h"

#include "chat/emotionhelper.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QMovie>

TQEmotionTable::TQEmotionTable(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(Columns);
    // Rounds up so that a part-filled row still counts: 25 shown give (25 + 4) / 5 = 5 rows, 26
    // would give 6.
    setRowCount((Shown + Columns - 1) / Columns);
    setWindowFlags(windowFlags() | Qt::ToolTip);
    setShowGrid(false);
    setFixedSize(240, 160);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (int column = 0; column < Columns; ++column)
        setColumnWidth(column, 45);
    setSelectionMode(QAbstractItemView::NoSelection);
    for (int j = 0; j < Shown; ++j) {
        const QString path = QStringLiteral(":/emoiton/emotion/%1.gif").arg(EmotionHelper::CodeOf(j));
        setCellWidget(j / Columns, j % Columns, new TQEmotionLabel(path, this));
    }
}

TQEmotionLabel::TQEmotionLabel(const QString &moviePath, TQEmotionTable *table, QWidget *parent)
    : QLabel(parent), movie(new QMovie(moviePath)), table(table)
{
    setAlignment(Qt::AlignCenter);
    setMovie(movie.get());
    movie->start();
    movie->stop();   // the first frame shows until the pointer comes
}

// The movie member is destroyed before the QLabel base, so the base lets go of it first.
TQEmotionLabel::~TQEmotionLabel() { setMovie(nullptr); }

QString TQEmotionLabel::Html() const
{
    // The file name starts with ":/", which only Qt's file classes read; "qrc" in front makes it a
    // URL for the page.
    return EmotionHelper::ImageTemplate.arg(QStringLiteral("qrc") + movie->fileName());
}

void TQEmotionLabel::enterEvent(QEvent *event)
{
    movie->start();
    QLabel::enterEvent(event);
}

void TQEmotionLabel::leaveEvent(QEvent *event)
{
    movie->stop();
    QLabel::leaveEvent(event);
}

void TQEmotionLabel::mousePressEvent(QMouseEvent *event)
{
    if (table)
        emit table->InsertEmoiton(Html());
    QLabel::mousePressEvent(event);
}
