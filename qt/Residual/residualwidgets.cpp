/*
 * Builds two modal windows in code: one edits paths held in a caller's options record, the other
 * shows a help text. The options dialog fills its line edits from the record, runs, and copies the
 * texts back after acceptance, so a cancelled dialog leaves the record untouched. Neither function
 * keeps state between calls; the record carries the values from one use to the next.
 */
#include "qt/Residual/residualwidgets.h"

#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick::ResidualWidgets {

bool show_joint_dialog(const std::shared_ptr<DataStore>& options, bool joint)
{
    // A null record gives neither defaults to show nor a place for the answers, so the result is
    // the same false as for a cancel.
    if (!options) return false;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    FileSelectorWidget_Grid* outpath = nullptr;
    // In the joint form outpath stays null. The null test after the dialog relies on this to leave
    // the key "outpath" as it was.
    if (!joint) {
        outpath = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Results output path"), false);
        // Making the grid the parent ties the selector's lifetime to the grid under Qt's ownership
        // rule.
        outpath->setParent(grid);
        outpath->m_lePath->setObjectName("outpath");
        outpath->m_lePath->setText(QString::fromStdString(options->value_get("outpath", "")));
    }
    // The SEG-Y files (one line of paths separated by ";") and the header map.
    QLineEdit* files = grid->addLabeledLineEdit(QStringLiteral("SEG-Y files"),
                                                QString::fromStdString(options->value_get("fileWidget", "")), 1);
    files->setObjectName("fileWidget");
    auto* dictionary = new FileSelectorWidget_Grid(grid, 2, QStringLiteral("Header dictionary"), true);
    dictionary->setParent(grid);
    dictionary->m_lePath->setObjectName("dictFile");
    dictionary->m_lePath->setText(QString::fromStdString(options->value_get("dictFile", "")));
    panel->addSpacing(30);
    WidgetDialog dialog(nullptr, QStringLiteral("Residual statics"), panel);
    dialog.exec();
    // The texts are read below while dialog is still in scope, so the panel's line edits are still
    // there after exec returns.
    if (!dialog.m_accepted) return false;
    if (outpath) options->value_set("outpath", outpath->text().toStdString());
    options->value_set("fileWidget", files->text().toStdString());
    options->value_set("dictFile", dictionary->text().toStdString());
    std::cout << "ResidualWidgets::show_joint_dialog( ) done" << std::endl;
    return true;
}

void show_joint_help()
{
    HtmlPage page;
    page.html_begin(QStringLiteral("VNS tomography - residual statics joint inversion"));
    page.html_ordered_list({QStringLiteral("Choose the SEG-Y files and their header dictionary in the residual "
                                           "statics dialog."),
                            QStringLiteral("Set the offsets, times and cross-correlation options of the residual "
                                           "statics."),
                            QStringLiteral("Run the VNS model update: each iteration updates the velocities, then "
                                           "the residual statics from the SEG-Y data."),
                            QStringLiteral("Inspect the new model and its residual statics in the model window.")});
    auto* browser = new QTextBrowser;
    browser->setHtml(page.html_end());
    browser->setMinimumSize(600, 600);
    Tools_Qt::adjustFontSize(browser, 2, false);
    WidgetDialog dialog(nullptr, QStringLiteral("Joint inversion explanation"), browser);
    dialog.exec();
}

}  // namespace Tarnwick::ResidualWidgets
