/*
 * Lets the user pick the monitor a capture source shows and applies each choice to the source
 * immediately. The constructor fills the combo box from the source's own "monitor" property,
 * selects the stored value and then lets ListChanged write every later change.
 */
#include "scenes/modes/monitorpropertydlg.h"

#include "scenes/modes/monitorpropertypan.h"

#include <QComboBox>

MonitorPropertyDlg::MonitorPropertyDlg(OBSBasic *main, OBSSceneItem item) : TQCustomPropertyDlg(main, item)
{
    panel = new MonitorPropertyPan(this);
    AddContentWidget(panel);

    // This object owns the property set, and monitorProperty points into it, so both are valid
    // until the destructor destroys the set.
    properties = obs_source_properties(source);
    monitorProperty = obs_properties_get(properties, "monitor");

    QComboBox *combo = panel->comboBox();
    combo->addItem(QStringLiteral("空白"), -1);
    const size_t count = obs_property_list_item_count(monitorProperty);
    const bool integers = obs_property_list_format(monitorProperty) == OBS_COMBO_FORMAT_INT;
    for (size_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(obs_property_list_item_name(monitorProperty, i));
        if (integers)
            combo->addItem(name, int(obs_property_list_item_int(monitorProperty, i)));
        else
            combo->addItem(name);
    }
    if (monitorProperty && obs_property_list_type(monitorProperty) == OBS_COMBO_TYPE_EDITABLE)
        combo->setEditable(true);

    const int stored = int(obs_data_get_int(settings, "monitor"));
    // Without a match the index is -1 and the box stays on its first entry, whose value is -1.
    const int index = combo->findData(stored, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    // An unlisted monitor falls back to "空白" at once; Cancel still restores the stored value.
    ListChanged();
    // Connected last, because filling the box and selecting the stored entry also change the index
    // and would overwrite the setting.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MonitorPropertyDlg::ListChanged);
    resize(500, 400);
}

MonitorPropertyDlg::~MonitorPropertyDlg() { obs_properties_destroy(properties); }

void MonitorPropertyDlg::ListChanged()
{
    QComboBox *combo = panel->comboBox();
    if (combo->currentIndex() < 0)
        return;
    obs_data_set_int(settings, "monitor", combo->currentData().toInt());
    obs_source_update(source, settings);
}
