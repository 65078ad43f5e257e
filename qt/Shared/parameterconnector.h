#pragma once

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;

namespace Tarnwick {

class DataStore;

// Binds one control to a record key with a default for a missing key. A
// binding does not own its control and must not outlive it. A null store
// changes nothing.
class ParameterConnector {
public:
    virtual void load(const std::shared_ptr<DataStore>& store) = 0;
    virtual void save(const std::shared_ptr<DataStore>& store) = 0;
};

// A checkable button, stored as "1" or "0".
class PC_CheckBox : public ParameterConnector {
public:
    PC_CheckBox(QAbstractButton* button, const std::string& key, bool defaultValue);
    void load(const std::shared_ptr<DataStore>& store) override;
    void save(const std::shared_ptr<DataStore>& store) override;

    QAbstractButton* m_button;
    std::string m_key;
    bool m_default;
};

class PC_LE_Text : public ParameterConnector {
public:
    PC_LE_Text(QLineEdit* edit, const std::string& key, const std::string& defaultText);
    void load(const std::shared_ptr<DataStore>& store) override;
    void save(const std::shared_ptr<DataStore>& store) override;

    QLineEdit* m_edit;
    std::string m_key;
    std::string m_default;
};

// The bindings of one panel, loaded and saved in the order added. Loading
// writes the defaults of missing keys into the store.
class ParameterConnector_List {
public:
    void add(std::shared_ptr<ParameterConnector> connector);
    void addCheckBox(QAbstractButton* button, const std::string& key, bool defaultValue);
    void addLineEdit(QLineEdit* edit, const std::string& key, const std::string& defaultText);
    void load(const std::shared_ptr<DataStore>& store);
    void save(const std::shared_ptr<DataStore>& store);

    std::vector<std::shared_ptr<ParameterConnector>> m_list;
};

}  // namespace Tarnwick
