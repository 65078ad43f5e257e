#pragma once

#include <QWidget>

#include <memory>

namespace Tarnwick {

class Segy;
class SegyDictionary;

// The "Test prestack import" tab of the SEG-Y map editor: a trial of the
// header map on the file's shots and stations. This build holds its page
// only.
// It works on the window's shared file and header map.
class SegyTestImportWidget : public QWidget {
    Q_OBJECT
public:
    SegyTestImportWidget(std::shared_ptr<Segy> segy, std::shared_ptr<SegyDictionary> dictionary);
    ~SegyTestImportWidget() override;

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<SegyDictionary> m_dictionary;
};

}  // namespace Tarnwick
