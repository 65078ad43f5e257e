#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace Tarnwick {

class SparseVolume;

// The volume editor's data: the volume read last (none at first) and the
// labels of its samples. `changed` tells every display that the volume was
// replaced. GUI thread only.
class VEW_SharedData : public QObject {
    Q_OBJECT
public:
    VEW_SharedData();
    ~VEW_SharedData() override;

    // One label per sample, "%0.3f" of first - i x interval, from the top
    // down; empty without a volume.
    QStringList sample_labels();

    std::shared_ptr<SparseVolume> m_volume;
    QStringList m_sampleLabels;

Q_SIGNALS:
    void changed();
};

}  // namespace Tarnwick
