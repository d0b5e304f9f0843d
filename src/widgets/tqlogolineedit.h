#pragma once
// A line edit with a small logo at its left end, a grey separator with an arrow after it, a thin
// translucent border and a cyan glow while it has focus. Inside a combo box it leaves border and
// glow to the combo box. GUI thread only.

#include <QLineEdit>
#include <QPixmap>

class QPainter;

class TQLogoLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQLogoLineEdit(QWidget *parent = nullptr);

    // Keeps the logo; a non-null one moves the text right of it (46 px inside a combo box at this
    // moment, else 49 px).
    void SetLogo(const QPixmap &logo);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_logo;
};

// The three rings of the focus glow, shared with TQComboBox.
void PaintFocusGlow(QPainter &painter, const QRect &rect);
