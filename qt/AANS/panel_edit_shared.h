#pragma once

// The edit dialogs the AANS and VNS analysis panels share. Included only by
// their two edit sources; W is either panel. Each body ends in the call its
// caller gives (the model kind's tool or array save, true when written); the
// panel's signals that differ between the two kinds are the caller's. A save
// that fails is told under "Model not saved". A typed number that does not
// read or lies outside its range is refused on OK under its field, the
// dialog kept as typed.

#include "qt/AANS/aans_analysiswidget.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QRadioButton>

#include <memory>
#include <string>

namespace Tarnwick {

// "Set blending function to a constant": the percent given (0 to 100) as
// the fraction in every node; save(model) writes the blending array.
template <class W, class Save>
void panelEdit_blendConstant(W& w, Save save)
{
    if (!w.m_model) return;
    PanelEditDialog d(&w, nullptr);
    const QString label = QStringLiteral("Blending percent");
    QLineEdit* lePercent = d.m_grid->addLabeledLineEdit(label, QStringLiteral("0.0"), 0);
    checkNumberOnAccept(lePercent, label, 0, 100);
    if (!d.run(QStringLiteral("Set blending function to a constant"))) return;
    const float fraction = static_cast<float>(acceptedNumber(lePercent)) * 0.01f;
    w.m_model->threeD_Get(Hdr::BlendFunction)->fill(fraction);
    modelSaveLanded(&w, *w.m_model, save(*w.m_model) && w.m_model->save());
    Q_EMIT w.dataModified();
}

// "Set water column velocity": stores the velocity in the description of
// the model updated and resets its water column; save(model) writes the
// arrays.
template <class W, class Save>
void panelEdit_setWaterColumn(W& w, Save save)
{
    if (!w.m_model) return;
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("WaterColumn")));
    const QString label = QStringLiteral("Water velocity");
    QLineEdit* leVelocity = d.m_grid->addLabeledLineEdit(label, QStringLiteral("1510"), 0);
    checkNumberOnAccept(leVelocity, label, 100, 100000);
    if (!d.run(QStringLiteral("Set water column velocity"))) return;
    const auto target = w.modelForUpdate();
    if (!target) return;
    const double v = acceptedNumber(leVelocity);
    if (const std::shared_ptr<DataStore> description = target->dataStore())
        description->value_set_double(Hdr::WaterVelocity, v);
    const bool described = target->description_save();
    target->water_set();
    modelSaveLanded(&w, *target, described && save(*target));
    Q_EMIT w.reloadModelList();
}

// "Modify velocity of selected layers": update(target, top layer, top
// velocity, bottom layer, bottom velocity). True when it ran.
template <class W, class Update>
bool panelEdit_setLayerVelocity(W& w, Update update)
{
    if (!w.m_model) return false;
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("SetLayer")));
    const QStringList layers = Tools_Qt::toStringList(w.m_model->layer_names());
    const PanelLayerRows lr(d.m_grid, 0, layers, QStringLiteral("Velocity at top"), QStringLiteral("3000"),
                            QStringLiteral("Velocity at bottom"), QStringLiteral("7000"));
    lr.checkNumbers(100, 100000);
    if (!d.run(QStringLiteral("Modify velocity of selected layers"))) return false;
    const auto target = w.modelForUpdate();
    if (!target) return false;
    const double vt = acceptedNumber(lr.valueTop);
    const double vb = acceptedNumber(lr.valueBottom);
    const bool saved = update(target, lr.top->currentIndex(), vt, lr.bottom->currentIndex(), vb);
    userSaveLanded(&w, target->saveFailure(), saved);
    Q_EMIT w.reloadModelList();
    return true;
}

// "Modify attribute of selected layers": update(target, inside polygon
// only, polygon, attribute, top layer, top value, bottom layer, bottom
// value). True when it ran.
template <class W, class Update>
bool panelEdit_setLayers(W& w, Update update)
{
    if (!w.m_model) return false;
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("SetLayer")));
    const PanelAttributeLayerRows rows(d.m_grid, *w.m_model, w.m_merge, QStringLiteral("Only modify inside polygon"),
                                       QStringLiteral("Value at top"), QStringLiteral("3000"),
                                       QStringLiteral("Value at bottom"), QStringLiteral("7000"));
    rows.layers.checkNumbers(-10000000, 1000000);
    if (!d.run(QStringLiteral("Modify attribute of selected layers"))) return false;
    const auto target = w.modelForUpdate();
    if (!target) return false;
    const double vt = acceptedNumber(rows.layers.valueTop);
    const double vb = acceptedNumber(rows.layers.valueBottom);
    const bool saved = update(target, rows.rows.insideChecked(), rows.rows.polygon, rows.attributeName(),
                              rows.layers.top->currentIndex(), vt, rows.layers.bottom->currentIndex(), vb);
    userSaveLanded(&w, target->saveFailure(), saved);
    Q_EMIT w.reloadModelList();
    return true;
}

// "Smooth selected layers" horizontally: update(target, inside polygon
// only, polygon, attribute, top layer, top radius, bottom layer, bottom
// radius), the radii in nodes. True when it ran.
template <class W, class Update>
bool panelEdit_smoothH(W& w, Update update)
{
    if (!w.m_model) return false;
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("SmoothH")));
    const PanelAttributeLayerRows rows(d.m_grid, *w.m_model, w.m_merge, QStringLiteral("Only smooth inside polygon"),
                                       QStringLiteral("Smooth radius at top (nodes)"), QStringLiteral("5"),
                                       QStringLiteral("Smooth radius at bottom (nodes)"), QStringLiteral("5"));
    rows.layers.checkCounts(0, 100);
    if (!d.run(QStringLiteral("Smooth selected layers"))) return false;
    const auto target = w.modelForUpdate();
    if (!target) return false;
    const auto rt = static_cast<int>(acceptedCount(rows.layers.valueTop));
    const auto rb = static_cast<int>(acceptedCount(rows.layers.valueBottom));
    const bool saved = update(target, rows.rows.insideChecked(), rows.rows.polygon, rows.attributeName(),
                              rows.layers.top->currentIndex(), rt, rows.layers.bottom->currentIndex(), rb);
    userSaveLanded(&w, target->saveFailure(), saved);
    Q_EMIT w.reloadModelList();
    return true;
}

// "Smooth selected layers" vertically: update(target, inside polygon only,
// polygon, attribute, top layer, bottom layer, radius in nodes). True when
// it ran.
template <class W, class Update>
bool panelEdit_smoothV(W& w, Update update)
{
    if (!w.m_model) return false;
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("SmoothV")));
    PanelAttributeRows rows(d.m_grid, Tools_Qt::toStringList(w.m_model->threeD_names()), w.m_merge,
                            QStringLiteral("Only smooth inside polygon"));
    const QStringList layers = Tools_Qt::toStringList(w.m_model->layer_names());
    const int r = rows.next;
    ComboStringList* top = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Top layer"), r, layers);
    ComboStringList* bottom = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Bottom layer"), r + 1, layers);
    const QString radiusLabel = QStringLiteral("Smooth radius (nodes)");
    QLineEdit* leRadius = d.m_grid->addLabeledLineEdit(radiusLabel, QStringLiteral("2"), r + 2);
    checkCountOnAccept(leRadius, radiusLabel, 1, 100);
    if (!d.run(QStringLiteral("Smooth selected layers"))) return false;
    const auto target = w.modelForUpdate();
    if (!target) return false;
    const auto radius = static_cast<int>(acceptedCount(leRadius));
    const bool saved = update(target, rows.insideChecked(), rows.polygon, rows.attribute->currentText().toStdString(),
                              top->currentIndex(), bottom->currentIndex(), radius);
    userSaveLanded(&w, target->saveFailure(), saved);
    Q_EMIT w.reloadModelList();
    return true;
}

// The polygon edit of an attribute, inside or outside the merge's polygon
// ("No polygon defined" under "Cannot edit" without one); with `layerRows`
// between a top and a bottom layer ("Edit selected layers using polygon"),
// otherwise the whole column ("Edit using polygon", the layers given as -1).
// update(target, inside, outside, polygon, attribute, top layer, bottom layer).
template <class W, class Update>
void panelEdit_polygonEdit(W& w, bool layerRows, Update update)
{
    if (!w.m_model || !w.m_merge) return;
    if (!w.m_merge->polygon_valid()) {
        AskUser::instance().critical(&w, QStringLiteral("Cannot edit"), QStringLiteral("No polygon defined"));
        return;
    }
    PanelEditDialog d(&w, w.newModelOptionsBox(QStringLiteral("PolygonEdit")));
    ComboStringList* attribute = d.m_grid->addLabeledComboStringListItems(
        QStringLiteral("Attribute"), 0, Tools_Qt::toStringList(w.m_model->threeD_names()));
    ComboStringList* top = nullptr;
    ComboStringList* bottom = nullptr;
    if (layerRows) {
        const QStringList layers = Tools_Qt::toStringList(w.m_model->layer_names());
        top = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Top layer"), 1, layers);
        bottom = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Bottom layer"), 2, layers);
    }
    BoxLayoutWidget* row = d.m_box->addHBoxLayoutWidget(0, 3, 3);
    QRadioButton* inside = row->addRadioButton(QStringLiteral("Edit inside polygon"), 0);
    QRadioButton* outside = row->addRadioButton(QStringLiteral("Edit outside polygon"), 0);
    inside->setChecked(true);
    d.m_box->addStretch(10);
    if (!d.run(layerRows ? QStringLiteral("Edit selected layers using polygon") : QStringLiteral("Edit using polygon")))
        return;
    const auto target = w.modelForUpdate();
    if (!target) return;
    const bool saved = update(target, inside->isChecked(), outside->isChecked(), w.m_merge->polygon(),
                              attribute->currentText().toStdString(), top ? top->currentIndex() : -1,
                              bottom ? bottom->currentIndex() : -1);
    userSaveLanded(&w, target->saveFailure(), saved);
    Q_EMIT w.reloadModelList();
}

}  // namespace Tarnwick
