#pragma once
// The change handling of one control of an OBSPropertiesView: writes the control's value into the
// view's settings, lets the object take them (unless the view defers updates), announces the change
// and asks for a rebuild when libobs says the property set changed. Lives for one build of the form;
// the view owns it. GUI thread only.

#include <QObject>

#include <obs.hpp>

class OBSPropertiesView;
class QListWidget;
class QWidget;

// The media engine's text for a key, as the property widgets show it.
QString EngineText(const char *key);

class WidgetInfo : public QObject {
    Q_OBJECT
public:
    WidgetInfo(OBSPropertiesView *view, obs_property_t *prop, QWidget *widget);

public Q_SLOTS:
    void ControlChanged();
    void TogglePasswordText(bool show);
    void EditListAdd();
    void EditListAddText();
    void EditListAddFiles();
    void EditListRemove();
    void EditListEdit();
    void EditListUp();
    void EditListDown();

private:
    void BoolChanged(const char *setting);
    void IntChanged(const char *setting);
    void FloatChanged(const char *setting);
    void TextChanged(const char *setting);
    bool PathChanged(const char *setting);
    void ListChanged(const char *setting);
    bool ColorChanged(const char *setting);
    bool FontChanged(const char *setting);
    void ButtonClicked();
    void EditableListChanged();
    QListWidget *List() const;

    OBSPropertiesView *view;
    obs_property_t *property;
    QWidget *widget;
};
