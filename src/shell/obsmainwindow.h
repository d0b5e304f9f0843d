#pragma once
// What the application object knows of the main frame: the engine it owns and its main widget.

class OBSBasic;
class QWidget;

class OBSMainWindow {
public:
    virtual ~OBSMainWindow() = default;
    virtual void InitEngine() = 0;   // starts the engine; throws a const char* text on failure

    OBSBasic *GetBasic() const { return m_basic; }
    QWidget *GetMainWidget() const { return m_mainWidget; }
    void SetMainWidget(QWidget *widget) { m_mainWidget = widget; }

protected:
    OBSBasic *m_basic = nullptr;
    QWidget *m_mainWidget = nullptr;
};
