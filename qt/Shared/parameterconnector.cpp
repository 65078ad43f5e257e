/*
 * Copies values between controls and a DataStore, each binding under its own key, so that a panel
 * can load or save all its settings with one call on the list. Each binding checks the store and
 * its control for null itself, and the list simply passes the store on.
 */
#include "qt/Shared/parameterconnector.h"

#include "data/Shared/datastore.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace Tarnwick {

PC_CheckBox::PC_CheckBox(QAbstractButton* button, const std::string& key, bool defaultValue)
    : m_button(button), m_key(key), m_default(defaultValue)
{
}

void PC_CheckBox::load(const std::shared_ptr<DataStore>& store)
{
    if (!store || !m_button) return;
    // A missing key gets the default stored under it.
    m_button->setChecked(store->value_get_bool(m_key, m_default));
}

void PC_CheckBox::save(const std::shared_ptr<DataStore>& store)
{
    if (!store || !m_button) return;
    store->value_set_bool(m_key, m_button->isChecked());
}

PC_LE_Text::PC_LE_Text(QLineEdit* edit, const std::string& key, const std::string& defaultText)
    : m_edit(edit), m_key(key), m_default(defaultText)
{
}

void PC_LE_Text::load(const std::shared_ptr<DataStore>& store)
{
    if (!store || !m_edit) return;
    // setText() emits textChanged() when the text differs, so slots connected to that signal also
    // run during a load.
    m_edit->setText(QString::fromStdString(store->value_get(m_key, m_default)));
}

void PC_LE_Text::save(const std::shared_ptr<DataStore>& store)
{
    if (!store || !m_edit) return;
    store->value_set(m_key, m_edit->text().toStdString());
}

void ParameterConnector_List::add(std::shared_ptr<ParameterConnector> connector)
{
    // Null connectors are dropped here because load() and save() dereference each entry unchecked.
    if (connector) m_list.push_back(std::move(connector));
}

void ParameterConnector_List::addCheckBox(QAbstractButton* button, const std::string& key, bool defaultValue)
{
    // make_shared records the concrete type, so the binding is destroyed correctly although
    // ParameterConnector has no virtual destructor.
    add(std::make_shared<PC_CheckBox>(button, key, defaultValue));
}

void ParameterConnector_List::addLineEdit(QLineEdit* edit, const std::string& key, const std::string& defaultText)
{
    add(std::make_shared<PC_LE_Text>(edit, key, defaultText));
}

void ParameterConnector_List::load(const std::shared_ptr<DataStore>& store)
{
    for (const auto& c : m_list) c->load(store);
}

// If two bindings share a key, the one added last decides the stored value.
void ParameterConnector_List::save(const std::shared_ptr<DataStore>& store)
{
    for (const auto& c : m_list) c->save(store);
}

}  // namespace Tarnwick
