#pragma once

#include <functional>
#include <string>

class QString;
class QWidget;
class QWizard;

namespace Tarnwick {

class HtmlPage;

// The modal wizard that sets up the training of a segmentation picker and
// starts the training job "TorchTraining" as a process of its own. `source`
// is "Velmora" (merges of the data roots) or "Cardovane" (sibling-product
// projects); any other word leaves the first page without a table. The
// wizard trains nothing itself and writes nothing but the job record its
// launch saves. Every run starts from the initial values. A page refuses to
// go on while what it holds cannot be used ("Training data selection"
// without a dataset, "Model description" without a model name the files can
// take) and says why; nothing typed in the wizard is lost by a refusal.
void train_unet_wizard(const std::string& source);

// Appends a page: the content over a help browser, in a vertical splitter;
// with `check`, the wizard goes on from the page only when it passes.
void add_wizard_page(QWizard* wizard, QWidget* content, HtmlPage& help, const QString& title,
                     std::function<bool(QWidget* parent)> check = {});

}  // namespace Tarnwick
