#pragma once
// The self-painted widgets of the detection pages (page button, level bar, speed gauge,
// device-state line) and the system check's probes. Widgets: GUI thread only. Probes: any thread.

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <vector>

class DetectionPushButton : public QPushButton {
    Q_OBJECT
public:
    DetectionPushButton();
    // The fill colour for a state (hovered or checked: the pressed look).
    static QColor FillColour(bool hovered, bool checked);
protected:
    void paintEvent(QPaintEvent *event) override;
};

class DetectionProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit DetectionProgressBar(QWidget *parent = nullptr);
    // Width of the filled part for a track width and value.
    static int FillWidth(int trackWidth, int value, int minimum, int maximum);
protected:
    void paintEvent(QPaintEvent *event) override;
};

class NetDetection : public QWidget {
public:
    explicit NetDetection(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void SetValue(float value);   // share of the arc; repaints at once
    void SetText(const QString &text);
    void SetUnit(int unit) { m_unit = unit; }   // 1 Mb, else Kb
    int Unit() const { return m_unit; }
    void SetMaxValue(int value) { m_maxValue = value; }
    int MaxValue() const { return m_maxValue; }
    float Value() const { return m_value; }
    QString Text() const { return m_text; }

    // Clears the bytes of a bpl x rows 32-bit image that the value hides (the arc's mask).
    static void MaskArc(std::vector<uchar> &bytes, int bpl, int rows, float value);
    // The three scale labels: "0Mb", half scale, full scale.
    QStringList ScaleLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_value = 0.0f;
    std::vector<uchar> m_mask;
    QImage m_circle;
    QPixmap m_background;
    QString m_text = QStringLiteral("0");
    int m_maxValue = 2;
    int m_unit = 1;
};

class DetectionLabel : public QLabel {
public:
    explicit DetectionLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    void SetDeviceNormal(bool normal) { m_normal = normal; }
    bool DeviceNormal() const { return m_normal; }
    void SetPaintMode(int mode) { m_mode = mode; }
    int PaintMode() const { return m_mode; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    bool m_normal = false;
    int m_mode = -1;
};

// A plain painted panel: draws what QWidget draws (its style sheet, an auto-filled background)
// and nothing of its own.
class Detection : public QWidget {
    Q_OBJECT
public:
    explicit Detection(QWidget *parent = nullptr);
protected:
    void paintEvent(QPaintEvent *event) override;
};

// Total physical memory in MB; 0 on failure.
float GetPhysMemorySize();
// Names of libobs's graphics adapters, or the OpenGL renderer's name when it lists none.
QStringList EnumGraphicsAdapters();
// Whether the office suite the document converter drives is installed (a lookup only).
bool IsOfficeInstalled();
