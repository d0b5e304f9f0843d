#include "engine/tqwindowcappropertydlg.h"

#include "ui_choicecapwindowwidget.h"

#include <QComboBox>

TQWindowCapPropertyDlg::TQWindowCapPropertyDlg(OBSBasic *main, OBSSceneItem item)
    : TQCustomPropertyDlg(main, item), windowForm(new Ui::choiceCapWindowWidget)
{
    auto *content = new QWidget(this);
    windowForm->setupUi(content);
    AddContentWidget(content);

    properties = obs_source_properties(source);
    windowProperty = obs_properties_get(properties, "window");
    windowForm->label->setText(tr("Window") + QStringLiteral(":  "));

    QComboBox *combo = windowForm->comboBox;
    const size_t count = obs_property_list_item_count(windowProperty);
    const bool strings = obs_property_list_format(windowProperty) == OBS_COMBO_FORMAT_STRING;
    for (size_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(obs_property_list_item_name(windowProperty, i));
        if (strings)
            combo->addItem(name, QString::fromUtf8(obs_property_list_item_string(windowProperty, i)));
        else
            combo->addItem(name);
    }
    if (windowProperty && obs_property_list_type(windowProperty) == OBS_COMBO_TYPE_EDITABLE)
        combo->setEditable(true);

    const QString stored = QString::fromUtf8(obs_data_get_string(settings, "window"));
    const int index = combo->findData(stored, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TQWindowCapPropertyDlg::ListChanged);
    if (index < 0) {
        // The stored window is gone: show the first one listed, and let Cancel come back to it.
        ListChanged();
        obs_data_apply(oldSettings, settings);
    }
    resize(500, 400);
}

TQWindowCapPropertyDlg::~TQWindowCapPropertyDlg()
{
    obs_properties_destroy(properties);
    delete windowForm;
}

void TQWindowCapPropertyDlg::ListChanged()
{
    QComboBox *combo = windowForm->comboBox;
    if (combo->currentIndex() < 0)
        return;
    const QString window = combo->currentData().toString();
    obs_data_set_string(settings, "window", window.toUtf8().constData());
    obs_source_update(source, settings);
}
