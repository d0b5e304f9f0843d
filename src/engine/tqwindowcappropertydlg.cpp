#include "engine/tqwindowcappropertydlg.h"

#include "ui_choicecapwindowwidget.h"

#include <QComboBox>
#include <QWidget>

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
        if (!strings) {
            combo->addItem(name);
            continue;
        }
        const QString window = QString::fromUtf8(obs_property_list_item_string(windowProperty, i));
        // The client's own windows are no lesson content: sharing one shows the client to itself.
        bool parsed = false;
        const WId id = window.toULongLong(&parsed, 0);
        if (parsed && QWidget::find(id))
            continue;
        combo->addItem(name, window);
    }
    if (windowProperty && obs_property_list_type(windowProperty) == OBS_COMBO_TYPE_EDITABLE)
        combo->setEditable(true);

    const QString stored = QString::fromUtf8(obs_data_get_string(settings, "window"));
    // Cancel goes back to exactly this, also to no window at all: a value only defaulted would
    // not be written back, and the window tried meanwhile would stay.
    obs_data_set_string(oldSettings, "window", stored.toUtf8().constData());
    const int index = combo->findData(stored, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TQWindowCapPropertyDlg::ListChanged);
    if (index < 0)
        ListChanged();   // none chosen yet, or gone: the first one listed is shown, until Cancel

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
