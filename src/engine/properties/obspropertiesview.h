#pragma once
// A vertically scrolling form built from the libobs property set of one object (or one source
// type), editing that object's settings in place. One row per visible property, the control chosen
// by the property's type; the whole form is rebuilt when the property set asks for it. What a change
// of a control does is WidgetInfo's work. GUI thread only; other threads reach it through
// QMetaObject::invokeMethod by slot name.

#include "engine/properties/vscrollarea.h"

#include <obs.hpp>

#include <memory>
#include <string>
#include <vector>

class QColor;
class QFont;
class QFormLayout;
class QLabel;
class WidgetInfo;

// The object's property set, a new one the view takes over; for a view of a type, obj is the type
// id text.
using PropertiesReloadCallback = obs_properties_t *(*)(void *obj);
using PropertiesUpdateCallback = void (*)(void *obj, obs_data_t *settings);

class OBSPropertiesView : public VScrollArea {
    Q_OBJECT
    friend class WidgetInfo;

public:
    OBSPropertiesView(OBSData settings, void *obj, PropertiesReloadCallback reloadCallback,
                      PropertiesUpdateCallback callback, int minSize = 0);
    OBSPropertiesView(OBSData settings, const char *type, PropertiesReloadCallback reloadCallback,
                      int minSize = 0);
    ~OBSPropertiesView() override;

    // Pushes the settings to the object (deferred updates); nothing without an update function.
    void CommitSettings();
    bool DefersUpdate() const { return deferUpdate; }

    obs_data_t *Settings() const { return settings; }
    obs_properties_t *Properties() const { return properties; }

Q_SIGNALS:
    void PropertiesResized();
    void Changed();

public Q_SLOTS:
    void ReloadProperties();
    void RefreshProperties();
    void SignalChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AddProperty(obs_property_t *property, QFormLayout *layout);
    // Registers a control: its signal runs a new record's ControlChanged().
    template <typename Control, typename Signal> QWidget *NewWidget(obs_property_t *prop, Control *control, Signal signal);
    QWidget *AddCheckbox(obs_property_t *prop);
    QWidget *AddText(obs_property_t *prop, QFormLayout *layout, QLabel *&label);
    void AddPath(obs_property_t *prop, QFormLayout *layout, QLabel **label);
    void AddInt(obs_property_t *prop, QFormLayout *layout, QLabel **label);
    void AddFloat(obs_property_t *prop, QFormLayout *layout, QLabel **label);
    QWidget *AddList(obs_property_t *prop, bool &warning);
    void AddEditableList(obs_property_t *prop, QFormLayout *layout, QLabel *&label);
    QWidget *AddButton(obs_property_t *prop);
    void AddColor(obs_property_t *prop, QFormLayout *layout, QLabel *&label);
    void AddFont(obs_property_t *prop, QFormLayout *layout, QLabel *&label);

    QWidget *content = nullptr;   // the form; replaced on every rebuild
    obs_properties_t *properties = nullptr;
    OBSData settings;
    void *obj = nullptr;
    std::string type;
    PropertiesReloadCallback reloadCallback = nullptr;
    PropertiesUpdateCallback callback = nullptr;
    int minSize = 0;
    std::vector<std::unique_ptr<WidgetInfo>> children;
    std::string lastFocused;
    QWidget *lastWidget = nullptr;
    bool deferUpdate = false;
};

// The colour of an integer setting (0xAABBGGRR) and back.
QColor ColorFromSetting(long long value);
long long ColorToSetting(const QColor &color);
// Applies a font setting ("face", "style", "size", "flags": 1 bold, 2 italic, 4 underline, 8 strike-out)
// to font; flags only ever turn attributes on.
void MakeQFont(obs_data_t *fontObj, QFont &font);
// Shows a font on its row's label: "family style" in that face, no taller than twice the label's
// usual size (text sources store sizes up to hundreds of points).
void ShowFontOnLabel(QLabel *label, const QFont &font);
