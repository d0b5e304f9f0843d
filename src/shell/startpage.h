#pragma once
// The splash window shown while the client starts: background, a turning indicator and a loading
// text. Its owners show it and remove it (hide, deleteLater). GUI thread only.

#include <QPixmap>
#include <QWidget>

namespace Ui {
class StartPage;
}

namespace TQ {

class StartPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPage(QWidget *parent = nullptr);
    ~StartPage() override;

    // Shows the page in the middle of the primary screen's free area, where the client's windows open.
    void ShowCentred();

    double Angle() const { return m_angle; }
    static constexpr int RotateIntervalMs = 120;

public Q_SLOTS:
    void Rotate();
    void on_pushButton_minimize_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::StartPage *ui;
    QPixmap m_background;
    QPixmap m_indicator;
    QString m_text;
    int m_textWidth = 0;
    double m_angle = 0;
};

} // namespace TQ
