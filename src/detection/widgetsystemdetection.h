#pragma once
// The system check: memory, graphics adapters and the office suite, probed on a worker thread
// while the caption animates. GUI thread, except DetectTask::run.

#include "detection/pageinterface.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// The probes the worker runs; tests give their own values.
struct SystemProbes {
    std::function<float()> memoryMb;
    std::function<bool()> officeInstalled;
    std::function<QStringList()> adapters;
    static SystemProbes Real();
};

class DetectTask : public QThread {
    Q_OBJECT
public:
    explicit DetectTask(QObject *parent, SystemProbes probes = SystemProbes::Real());
    ~DetectTask() override;   // asks the worker to stop and waits for it

    void RequestStop();
    void Resume() { keepGoing = true; }

    // Results; read on the GUI thread after `finished`.
    float MemorySize() const;
    QStringList AdapterNames() const;
    bool OfficeInstalled() const;

protected:
    void run() override;

private:
    SystemProbes m_probes;
    std::atomic<bool> keepGoing{true};
    mutable QMutex m_mutex;   // guards the three results
    float m_memorySize = 0.0f;
    QStringList m_adapterNames;
    bool m_officeInstalled = false;
};

class WidgetSystemDetection : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetSystemDetection(QWidget *parent = nullptr, SystemProbes probes = SystemProbes::Real());
    ~WidgetSystemDetection() override;

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;
    void Redetection() override;

    void StartDetection();
    // The two fragments from a set of results.
    QString OnPageFragment(float memoryGb, const QStringList &adapters, bool office) const;
    QString ReportFragment(float memoryGb, const QStringList &adapters, bool office) const;
    DetectTask *Task() const { return task; }

    QLabel *labelAnimation;
    QLabel *labelDesc;

public Q_SLOTS:
    void Animation();
    void ThreadComplete();

private:
    QString Fragment(const QString &tmpl, const QStringList &labels, const QStringList &texts, float memoryGb,
                     const QStringList &adapters, bool office) const;

    QTimer *timer;
    DetectTask *task;
    int dots = 0;
    bool oneKey = false;
    QLabel *labelPicture;
    QPushButton *pushButtonBack;
};
