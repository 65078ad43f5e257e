#pragma once

#include <memory>

namespace Tarnwick {

class Gather;

// Where the geometry parser hands a displayed shot for neural-network picking.
// The picking service runs outside this program and the program holds no
// connection to it, so the default link does nothing: no socket is opened
// and nothing leaves the process. A link that reaches a service answers by
// calling the window's `addModels` with its model names, filling the window's
// `m_picks` table of each model, keyed by IndexInFile, with (time, metric)
// pairs, and calling `picksFinished`.
class PickServiceLink {
public:
    virtual ~PickServiceLink();
    virtual void sendShot(const std::shared_ptr<Gather>& gather);
};

}  // namespace Tarnwick
