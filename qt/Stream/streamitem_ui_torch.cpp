/*
 * Builds the settings panels of two neural-network stream steps and links each panel to the item
 * that does the work. An editor and its item share one DataStore: editorWidget() loads the widgets
 * from it, applyToItem() writes them back, and the item is given the same store when it is made.
 * The network list depends on the chosen data root, and in the picker also on the model type, so a
 * change of either refills it. While a panel is being built, m_building holds back the slots that
 * would reload lists or report a change.
 */
#include "qt/Stream/streamitem_ui_torch.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream.h"
#include "data/PyTorch/stream_torchgatherfilter.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// The network item of a class, reached through the stream factory, where the
// program's network module (or, in a program linked with the networks, the
// networks themselves) registers it. The item is made when the first gather
// arrives: until then no library is opened. Without a registered maker the
// gather passes unchanged with a message line.
class TorchItemLink : public StreamItem {
public:
    // The three texts are kept as bare pointers and handed on by clone(), so they must outlive the
    // link and its clones. String literals and static class names meet this; the c_str() of a
    // temporary string would not.
    TorchItemLink(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options,
                  const char* className, const char* category, const char* description)
        : StreamItem(shared, options, className, category, description), m_name(className),
          m_categoryText(category), m_descriptionText(description)
    {
    }
    std::shared_ptr<StreamItem> clone() override
    {
        // The copy shares the options but not m_item, so a clone makes its own network item when
        // its first gather arrives.
        return std::make_shared<TorchItemLink>(m_shared, m_options, m_name, m_categoryText, m_descriptionText);
    }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        // m_item stays null when no maker is registered, so the lookup is repeated with the next
        // gather and the message below is added again.
        if (!m_item) m_item = StreamItemSequence::makeItem(m_name, m_shared, m_options);
        if (!m_item) {
            m_messages.push_back(std::string("No network module: ") + m_name + " passed the gather unchanged");
            return gather ? gather : emptyGather();
        }
        // The gather is moved into the network item, so from here on only the result may be used.
        std::shared_ptr<Gather> result = m_item->process(std::move(gather));
        // The rest of the program holds the link, not the network item behind it. The pick flag
        // and pick name have to be copied out after each run, or the link would go on showing its
        // own old values.
        m_picksWritten = m_item->m_picksWritten;
        m_pickName = m_item->m_pickName;
        return result;
    }
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override
    {
        // Answered from the class name, so the pick columns can be listed before any gather has
        // made the network item. The comparison goes through std::string because comparing two
        // const char* would compare addresses, not text.
        if (m_name == std::string(Stream_TorchSegmentationPicker::kClassName))
            picksWrittenFrom("Pick", columns, descriptions);
    }

private:
    const char* m_name;
    const char* m_categoryText;
    const char* m_descriptionText;
    std::shared_ptr<StreamItem> m_item;
};

// Read afresh on each call, so "Reload" shows the path list as it is at that moment.
QStringList dataRoots() { return Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()); }

// Turns the index of the "Model type" list into the approach part of the network folder name. Type
// 1 gives "Atrous123" and 2 gives "QuadAtrous"; anything else, including -1 for no selection,
// falls back to "Segmentation". The order must stay in step with the strings set in the picker's
// editorWidget().
const char* approachOfType(int type) { return type == 1 ? "Atrous123" : type == 2 ? "QuadAtrous" : "Segmentation"; }

// The sort rows and the time range shared by both panels.
void addSortRows(GridLayoutWidget* grid, StreamItem_UI* editor, QCheckBox*& sort, HeaderSelectorWidget_Grid*& first,
                 HeaderSelectorWidget_Grid*& second, QLineEdit*& minTime, QLineEdit*& maxTime)
{
    // The widgets go out through the reference parameters, so the calling editor's members are set
    // here. Rows 0 to 3 of the grid are taken by this function; the picker puts its own rows at 4
    // and 5 of the same grid.
    DataStore& o = *editor->m_options;
    if (auto* g = qobject_cast<QGridLayout*>(grid->layout())) {
        g->setColumnStretch(0, 0);
        g->setColumnStretch(1, 10);
        g->setColumnStretch(2, 10);
    }
    const bool sorted = o.value_get_bool("m_chk_sort", true);
    sort = grid->addCheckBox("Sort input gather", 0, 1, editor, SLOT(handleEditor()));
    sort->setChecked(sorted);
    // The name is the prefix of the option keys: "m_sort1HeaderWidget" gives
    // "m_sort1HeaderWidget_table" and "m_sort1HeaderWidget_column". The table and column here are
    // the defaults for when nothing is stored.
    const struct {
        const char* label;
        const char* name;
        const char* table;
        const char* column;
    } rows[2] = {{"Sort #1", "m_sort1HeaderWidget", "Station", "LineNumber"},
                 {"Sort #2", "m_sort2HeaderWidget", "Station", "PointNumber"}};
    // Addresses of the caller's pointers, in row order, so the loop can fill both through one
    // piece of code.
    HeaderSelectorWidget_Grid** selectors[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        // Row 0 holds the check box, so selector i goes into row i + 1.
        auto* selector = new HeaderSelectorWidget_Grid(*grid, i + 1, rows[i].label, QString(), true);
        selector->setParent(grid);
        selector->setTable(text(o, std::string(rows[i].name) + "_table", rows[i].table));
        selector->setColumn(text(o, std::string(rows[i].name) + "_column", rows[i].column));
        selector->setInUse(true);
        // Connected after the stored table and column are set, so loading them does not count as
        // an edit.
        QObject::connect(selector, SIGNAL(changed()), editor, SLOT(handleEditor()));
        *selectors[i] = selector;
    }
    grid->addLabel("Time range (ms)", 3, 0, Qt::AlignLeft | Qt::AlignVCenter);
    minTime = grid->addLineEdit(text(o, "m_leMinTime", "-400"), 3, 1, editor, SLOT(handleEditor()));
    maxTime = grid->addLineEdit(text(o, "m_leMaxTime", "500"), 3, 2, editor, SLOT(handleEditor()));
    // The range both items read the window with.
    checkNumberOnAccept(minTime, QStringLiteral("Time range start (ms)"), -2000, 0);
    checkNumberOnAccept(maxTime, QStringLiteral("Time range end (ms)"), -1900, 2000);
    // The end must also keep its distance from the start: a start of -400 needs an end of -300 or
    // later. With the lowest start, -2000, this gives -1900, which is the lower limit of the end
    // field itself.
    checkAtLeastAbove(maxTime, QStringLiteral("Time range end (ms)"), minTime, 100,
                      QStringLiteral("the start plus 100 ms"));
}

void writeSortRows(DataStore& o, QCheckBox* sort, HeaderSelectorWidget_Grid* first, HeaderSelectorWidget_Grid* second)
{
    // These keys must match the ones addSortRows() reads, or a saved choice would come back as the
    // default.
    o.value_set_bool("m_chk_sort", sort->isChecked());
    o.value_set("m_sort1HeaderWidget_table", first->tableName().toStdString());
    o.value_set("m_sort1HeaderWidget_column", first->columnName().toStdString());
    o.value_set("m_sort2HeaderWidget_table", second->tableName().toStdString());
    o.value_set("m_sort2HeaderWidget_column", second->columnName().toStdString());
}

// The data-root row and the model row with their "Reload" buttons.
ComboStringList* addRootRow(GridLayoutWidget* grid, StreamItem_UI* editor)
{
    // The slots used here are looked up by name on the editor at run time. Both editor classes
    // must therefore declare handle_velmora_combo() and reload_velmora_combo(); a renamed slot
    // would still compile but no longer be called.
    ComboStringList* roots = grid->addLabeledComboStringList("VelmoraData path", 0);
    roots->setStrings(dataRoots());
    roots->selectText(QString::fromStdString(editor->m_options->value_get_or_error("m_combo_velmora_data")));
    // Connected after the stored root is selected. At that point the caller has not yet made the
    // model list that the slot refills.
    QObject::connect(roots, SIGNAL(currentChanged()), editor, SLOT(handle_velmora_combo()));
    grid->addPushButton("Reload", 0, 2, editor, SLOT(reload_velmora_combo()));
    return roots;
}

void refillModels(ComboStringList* models, ComboStringList* roots, const char* approach)
{
    // The root the user chose.
    const DataRoot root = VelmoraAppData::data_root(roots ? roots->currentText().toStdString() : std::string());
    // Replaces the whole list with the files of one approach folder. A caller that wants the
    // stored network selected has to load that choice afterwards.
    models->setStrings(Tools_Qt::toStringList(torchNetworkFiles(root, approach)));
}

}  // namespace

std::vector<std::string> torchNetworkFiles(const DataRoot& root, const std::string& approach)
{
    std::vector<std::string> names;
    // The approach picks the folder: "Segmentation" leads to "Torch/Unet_Segmentation_3x3" below
    // the root.
    const RootPath folder = root.path().child("Torch", torch_model_name("Unet", approach, 3));
    VelmoraFileSystem::instance().file_list(folder, ".pt", names);
    // Keeps names that end in exactly ".pt": "net.pt" stays, "net.PT" and "net.pt.bak" go. The
    // length is tested first because size() - 3 would wrap around for a shorter name and compare()
    // would then throw.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.size() < 3 || n.compare(n.size() - 3, 3, ".pt"); }),
                names.end());
    // Gives the list a fixed order that does not depend on how the file system returns the names.
    // Capitals come before small letters, so "Zeta.pt" precedes "alpha.pt".
    std::sort(names.begin(), names.end());
    return names;
}

// ---- gather filter --------------------------------------------------------------------------

StreamItem_UI_TorchGatherFilter::StreamItem_UI_TorchGatherFilter(std::shared_ptr<StreamSharedData> sharedData,
                                                                 std::shared_ptr<DataStore> options)
    : StreamItem_UI(std::move(sharedData), std::move(options))
{
    // Uses the base class members, because the constructor's parameters have already been moved
    // from. Passing m_options on is what lets applyToItem() reach the item.
    m_item = std::make_shared<TorchItemLink>(m_sharedData, m_options, Stream_TorchGatherFilter::kClassName,
                                             "Neural network processes", "Neural network gather shaping");
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_TorchGatherFilter::create(const std::shared_ptr<DataStore>& options)
{
    // The new editor works on the given options but keeps the shared data of this one.
    return std::make_shared<StreamItem_UI_TorchGatherFilter>(m_sharedData, options);
}

QWidget* StreamItem_UI_TorchGatherFilter::editorWidget()
{
    // The panel is built once and kept; later calls return the same widget with whatever the user
    // has entered in it.
    if (m_editor) return m_editor;
    m_building = true;
    DataStore& o = *m_options;
    auto* panel = makePanel();
    GridLayoutWidget* files = panel->addGridLayoutWidget(0, 2, 2);
    if (auto* g = qobject_cast<QGridLayout*>(files->layout())) {
        g->setColumnStretch(0, 0);
        g->setColumnStretch(1, 10);
        g->setColumnStretch(2, 0);
    }
    m_combo_velmora_data = addRootRow(files, this);
    m_combo_model_name = files->addLabeledComboStringList("Model name", 1, this, SLOT(handle_model_combo()));
    // The list has to be filled before the stored network is loaded, since the choice is looked up
    // among its entries.
    refillModels(m_combo_model_name, m_combo_velmora_data, "Segmentation");
    comboChoice_load(m_combo_model_name, o, "m_combo_model_name");
    files->addPushButton("Reload", 1, 2, this, SLOT(reload_model_combo()));

    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 2, 2);
    addSortRows(grid, this, m_chk_sort, m_sort1HeaderWidget, m_sort2HeaderWidget, m_leMinTime, m_leMaxTime);
    panel->addSpacing(10);
    // One stored flag drives both radio buttons: true selects the modified data, false the
    // segmentation window. applyToItem() therefore saves only m_rad_data.
    const bool data = o.value_get_bool("m_rad_data", true);
    m_rad_data = panel->addRadioButton("Display modified input data", 0, this, SLOT(handleEditor()));
    m_rad_window = panel->addRadioButton("Display data segmentation window", 0, this, SLOT(handleEditor()));
    (data ? m_rad_data : m_rad_window)->setChecked(true);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    // Set last, once all widgets exist. The methods that test m_editor rely on this and do nothing
    // for a half-built panel.
    m_editor = panel;
    m_building = false;
    return m_editor;
}

void StreamItem_UI_TorchGatherFilter::applyToItem()
{
    // Without a panel the stored options stay as they are, and a panel whose entries are not
    // accepted writes none of its values, so the item never gets a mix of new and old settings.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set_bool("m_rad_data", m_rad_data->isChecked());
    o.value_set("m_combo_velmora_data", m_combo_velmora_data->currentText().toStdString());
    // This panel has no control for the approach or, further down, the filter size, so fixed
    // values are stored. The approach must agree with the one the model list is filled from.
    o.value_set("m_combo_model_approach", "Segmentation");
    // A stored network that is gone stays stored until one is chosen.
    comboChoice_save(m_combo_model_name, o, "m_combo_model_name");
    o.value_set_int("m_combo_filter_size", 0);
    o.value_set("m_leMinTime", m_leMinTime->text().toStdString());
    o.value_set("m_leMaxTime", m_leMaxTime->text().toStdString());
    writeSortRows(o, m_chk_sort, m_sort1HeaderWidget, m_sort2HeaderWidget);
}

void StreamItem_UI_TorchGatherFilter::refreshFromGather()
{
    // The dictionary is missing until a gather has been sent through the sequence, and the
    // selectors exist only once the panel is built.
    if (!m_editor || !m_headerDictionary) return;
    m_sort1HeaderWidget->setHeaderMap(m_headerDictionary);
    m_sort2HeaderWidget->setHeaderMap(m_headerDictionary);
}

void StreamItem_UI_TorchGatherFilter::reload_velmora_combo()
{
    if (m_building || !m_editor) return;
    // The model list follows because the selected root may have changed with the new strings.
    m_combo_velmora_data->setStrings(dataRoots());
    reload_model_combo();
}

void StreamItem_UI_TorchGatherFilter::reload_model_combo()
{
    // Reads the folder again, so networks added or removed since the panel was built show up.
    if (m_building || !m_editor) return;
    refillModels(m_combo_model_name, m_combo_velmora_data, "Segmentation");
}

void StreamItem_UI_TorchGatherFilter::handle_velmora_combo()
{
    if (m_building) return;
    reload_model_combo();
}

void StreamItem_UI_TorchGatherFilter::handle_approach_combo()
{
    if (m_building) return;
    // The list is refilled before the change is reported, so that handleEditor() finds the new
    // entries in place.
    reload_model_combo();
    handleEditor();
}

void StreamItem_UI_TorchGatherFilter::handle_size_combo() { handle_approach_combo(); }

void StreamItem_UI_TorchGatherFilter::handle_model_combo()
{
    if (!m_building) handleEditor();
}

void StreamItem_UI_TorchGatherFilter::handleCombo(int)
{
    if (!m_building) handleEditor();
}

// ---- segmentation picker --------------------------------------------------------------------

StreamItem_UI_TorchSegmentationPicker::StreamItem_UI_TorchSegmentationPicker(
    std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options)
    : StreamItem_UI(std::move(sharedData), std::move(options))
{
    // The class name selects the network item, and it is also what makes TorchItemLink report pick
    // columns for this step.
    m_item = std::make_shared<TorchItemLink>(m_sharedData, m_options, Stream_TorchSegmentationPicker::kClassName,
                                             "Picking", "Oxlark - segmentation picker");
}

std::shared_ptr<StreamItem_UI> StreamItem_UI_TorchSegmentationPicker::create(const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<StreamItem_UI_TorchSegmentationPicker>(m_sharedData, options);
}

QWidget* StreamItem_UI_TorchSegmentationPicker::editorWidget()
{
    if (m_editor) return m_editor;
    m_building = true;
    DataStore& o = *m_options;
    // Same scheme as the filter's panel: build once, load from the options, set m_editor at the
    // end.
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    ColorLabel* note = panel->addColorLabel("", 0, Qt::AlignCenter);
    label_setText_red(note, "NOTE - some type of moveout must be applied");
    o.value_get_int("PickerShotPolygonRequirement", 0);
    o.value_get_int("PickerStationPolygonRequirement", 0);
    // The polygon limits are read from the options by this widget and written back by its save()
    // in applyToItem(), so their keys are not handled here.
    m_polygon = new PolygonPickerLimitWidget(m_options);
    panel->addWidget(m_polygon, 0);
    connect(m_polygon, SIGNAL(changed()), this, SLOT(handleEditor()));

    GridLayoutWidget* files = panel->addGridLayoutWidget(0, 0, 0);
    if (auto* g = qobject_cast<QGridLayout*>(files->layout())) {
        g->setColumnStretch(0, 0);
        g->setColumnStretch(1, 10);
        g->setColumnStretch(2, 0);
    }
    m_combo_velmora_data = addRootRow(files, this);
    const int type = o.value_get_int("m_combo_model_type", 0);
    m_combo_model_type = files->addLabeledComboStringList("Model type", 1);
    m_combo_model_type->setStrings(
        {"Standard UNet", "UNet + atrous convolutions", "UNet + atrous convolutions + quad"});
    // A stored type outside 0 to 2 leaves the list without a selection. approachOfType() treats
    // that case like type 0, so the model list is still filled from the "Segmentation" folder.
    m_combo_model_type->setCurrentIndex(type >= 0 && type <= 2 ? type : -1);
    // Connected after the index is set, so loading the stored type does not start a reload before
    // the model list exists.
    connect(m_combo_model_type, SIGNAL(currentChanged()), this, SLOT(handleModelType()));
    m_combo_model_name = files->addLabeledComboStringList("Model name", 2, this, SLOT(handle_model_combo()));
    // Uses the stored type, so the folder searched fits the network name loaded in the next step.
    refillModels(m_combo_model_name, m_combo_velmora_data, approachOfType(type));
    comboChoice_load(m_combo_model_name, o, "m_combo_model_name");
    files->addPushButton("Reload", 2, 2, this, SLOT(reload_model_combo()));
    m_comboPick = files->addLabeledComboStringList("Pick name", 3);
    m_comboPick->setStrings(pickNames(this));
    // "Pick_AmplitudeOnset" is the choice when no pick name has been stored yet.
    comboChoice_load(m_comboPick, o, "Pick", "Pick_AmplitudeOnset");
    connect(m_comboPick, SIGNAL(currentChanged()), this, SLOT(handleEditor()));

    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 0, 0);
    addSortRows(grid, this, m_chk_sort, m_sort1HeaderWidget, m_sort2HeaderWidget, m_leMinTime, m_leMaxTime);
    const bool brute = o.value_get_bool("m_chk_brute", false);
    m_chk_brute = grid->addCheckBox("Brute stack", 4, 1, this, SLOT(handleEditor()));
    m_chk_brute->setChecked(brute);
    grid->addLabel("Stack trace count", 5, 0);
    m_cmbTraceCount = grid->addComboBox(5, 1);
    // The count is per side and the centre trace is added: n = 2 gives 2 * 2 + 1 = 5, shown as
    // "+/- 2 traces (5 total traces)".
    for (int n = 1; n <= 9; ++n) m_cmbTraceCount->addItem(QString("+/- %1 traces (%2 total traces)").arg(n).arg(2 * n + 1));
    // The option holds the count itself and the list starts at 1, so the index is one less: the
    // default count 2 selects index 1.
    m_cmbTraceCount->setCurrentIndex(o.value_get_int_clamped("m_cmbTraceCount", 2, 1, 10) - 1);
    connect(m_cmbTraceCount, SIGNAL(currentIndexChanged(int)), this, SLOT(handleCombo(int)));

    panel->addSpacing(10);
    m_lePercent = new SliderParameter_Double("Amplitude percent", 50, 1, 100);
    // Set before the connection below, so the stored percentage does not count as an edit.
    m_lePercent->setValue(o.value_get_double("m_lePercent", 50));
    panel->addWidget(m_lePercent, 0);
    connect(m_lePercent, &SliderParameter_Double::valueChanged, this,
            &StreamItem_UI_TorchSegmentationPicker::handleSlider);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    m_building = false;
    return m_editor;
}

void StreamItem_UI_TorchSegmentationPicker::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set("m_combo_velmora_data", m_combo_velmora_data->currentText().toStdString());
    o.value_set("m_combo_model_approach", "Segmentation");
    // A stored network that is gone stays stored until one is chosen.
    comboChoice_save(m_combo_model_name, o, "m_combo_model_name");
    o.value_set_int("m_combo_filter_size", 0);
    // Stored as the list index, the same numbering approachOfType() uses; changing the order of
    // the entries would change the meaning of saved streams.
    o.value_set_int("m_combo_model_type", m_combo_model_type->currentIndex());
    o.value_set("m_leMinTime", m_leMinTime->text().toStdString());
    o.value_set("m_leMaxTime", m_leMaxTime->text().toStdString());
    m_polygon->save(m_options);
    // The panel offers no choice of processor, so these two options get fixed values at every
    // save.
    o.value_set_int("m_combo_gpu_name", -1);
    o.value_set_int("m_gpu_or_cpu_box", 1);
    writeSortRows(o, m_chk_sort, m_sort1HeaderWidget, m_sort2HeaderWidget);
    o.value_set_bool("m_chk_brute", m_chk_brute->isChecked());
    // Turns the index back into the count, the reverse of the load in editorWidget(): index 1 is
    // stored as 2.
    o.value_set_int("m_cmbTraceCount", m_cmbTraceCount->currentIndex() + 1);
    comboChoice_save(m_comboPick, o, "Pick");
    o.value_set_double("m_lePercent", m_lePercent->value());
}

void StreamItem_UI_TorchSegmentationPicker::refreshFromGather()
{
    if (!m_editor || !m_headerDictionary) return;
    m_sort1HeaderWidget->setHeaderMap(m_headerDictionary);
    m_sort2HeaderWidget->setHeaderMap(m_headerDictionary);
}

void StreamItem_UI_TorchSegmentationPicker::handleModelType()
{
    if (m_building) return;
    // Each type has its own network folder, so the list is refilled first: index 2 shows the files
    // of "Unet_QuadAtrous_3x3". Reporting the change before that would apply the new type with the
    // old type's list.
    reload_model_combo();
    handleEditor();
}

void StreamItem_UI_TorchSegmentationPicker::reload_velmora_combo()
{
    if (m_building || !m_editor) return;
    m_combo_velmora_data->setStrings(dataRoots());
    reload_model_combo();
}

void StreamItem_UI_TorchSegmentationPicker::reload_model_combo()
{
    if (m_building || !m_editor) return;
    // Takes the type from the list and not from the options, which may still hold the previous
    // one.
    refillModels(m_combo_model_name, m_combo_velmora_data, approachOfType(m_combo_model_type->currentIndex()));
}

// There is no processor list in this panel to reload.
void StreamItem_UI_TorchSegmentationPicker::reload_gpu_combo() {}

void StreamItem_UI_TorchSegmentationPicker::handle_where() { handleEditor(); }

void StreamItem_UI_TorchSegmentationPicker::handle_velmora_combo()
{
    if (m_building) return;
    // The networks belong to the root, so their list is renewed before the change is reported.
    reload_model_combo();
    handleEditor();
}

void StreamItem_UI_TorchSegmentationPicker::handle_model_combo()
{
    if (!m_building) handleEditor();
}

void StreamItem_UI_TorchSegmentationPicker::handleCombo(int)
{
    if (!m_building) handleEditor();
}

}  // namespace Tarnwick
