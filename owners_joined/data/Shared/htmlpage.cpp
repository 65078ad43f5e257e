/*
 * Builds HTML as one growing string and composes the fixed help pages of the program with that
 * builder. A page starts by replacing the earlier text, then headings, paragraphs, lists and
 * tables are appended in the order of the calls, and closing it returns the whole text. Rows of a
 * table can first be queued in three parallel lists; a flush writes them at the current end of the
 * page and empties the queue, so it has to come after its rows and before the page is closed. Each
 * help function works on its own local builder, so the pages share no state.
 */
#include "data/Shared/htmlpage.h"

#include <algorithm>

namespace Tarnwick {

// ============================================================================
// HtmlPage
// ============================================================================

void HtmlPage::html_begin(const QString& title)
{
    // An assignment, not an append: whatever the builder held is dropped, so one builder can make
    // several pages in turn. The head is turned into a QString first because two plain C strings
    // cannot be joined with a plus sign.
    m_text = QString(kHead) + "<body>";
    // There is no test for an empty title; it gives an h3 element without text, which still takes
    // its place in the page.
    html_h3(title);
}

void HtmlPage::html_h1(const QString& text) { m_text += "<h1>" + text + "</h1>"; }

void HtmlPage::html_h3(const QString& text) { m_text += "<h3>" + text + "</h3>"; }

void HtmlPage::html_paragraph(const QString& text) { m_text += "<p>" + text + "</p>"; }

// Common body of both list kinds: the tag names the opening and the closing element. An empty item
// list still writes that pair with nothing between, unlike a table, which writes nothing when it
// is too short.
void HtmlPage::list(const QStringList& items, const char* tag)
{
    // The leading QString makes this string concatenation; a literal plus a char pointer would not
    // compile.
    m_text += QString("<") + tag + ">";
    for (const QString& item : items) m_text += "<li>" + item + "</li>";
    m_text += QString("</") + tag + ">";
}

void HtmlPage::html_list(const QStringList& items) { list(items, "ul"); }

void HtmlPage::html_ordered_list(const QStringList& items) { list(items, "ol"); }

// The tag is written twice, in front of the text and in the closing element, so it must be a bare
// element name: an attribute put into it would turn up in the closing element as well.
void HtmlPage::html_cell(const QString& text, const QString& tag)
{
    m_text += "<" + tag + ">" + text + "</" + tag + ">";
}

// Writes the columns side by side as rows. The pointers are borrowed for the duration of the call,
// and the list of columns must not be empty, because the first column gives the starting row
// count; the callers here pass two or three.
void HtmlPage::table(const QList<const QStringList*>& columns)
{
    qsizetype rows = columns.front()->size();
    // The shortest column bounds the row index, since at() needs an index inside the list. Columns
    // of 5, 5 and 3 texts give 3 rows, and the surplus texts are left out.
    for (const QStringList* column : columns) rows = std::min(rows, column->size());
    // The return comes before the opening tag is written, so a table with a header row alone
    // leaves no trace in the page.
    if (rows < 2) return;
    m_text += "<table style=\"width:100%\">";
    for (qsizetype i = 0; i < rows; ++i) {
        m_text += "<tr>";
        // Row 0 becomes header cells, which the style in the page head colours; the later rows
        // become plain cells. Three columns of 6 texts give one header row and 5 data rows.
        for (const QStringList* column : columns) html_cell(column->at(i), i == 0 ? "th" : "td");
        m_text += "</tr>";
    }
    m_text += "</table>";
}

// The addresses are those of the caller's lists, nothing is copied. A flush passes the builder's
// own pending lists here, which works because writing the table changes the page text and not the
// lists.
void HtmlPage::html_table3(const QStringList& first, const QStringList& second, const QStringList& third)
{
    table({&first, &second, &third});
}

void HtmlPage::html_table2(const QStringList& first, const QStringList& second) { table({&first, &second}); }

// One call puts one text into each list, so the same index in all three is one row. This also
// holds for two-column tables, where the third text is simply not written out.
void HtmlPage::html_add_row(const QString& first, const QString& second, const QString& third)
{
    m_first << first;
    m_second << second;
    m_third << third;
}

// All three lists are emptied, also after a two-column table. Texts left in the third list would
// otherwise stand beside the wrong rows of the next three-column table.
void HtmlPage::html_clear_rows()
{
    m_first.clear();
    m_second.clear();
    m_third.clear();
}

// The table is written before the lists are emptied. With fewer than two queued rows nothing
// reaches the page, yet the rows are gone afterwards: a queued header without data does not carry
// over into the next table.
void HtmlPage::html_flush_table3()
{
    html_table3(m_first, m_second, m_third);
    html_clear_rows();
}

// Takes the rows from the first two lists; anything queued as a third text is discarded with the
// rest.
void HtmlPage::html_flush_table2()
{
    html_table2(m_first, m_second);
    html_clear_rows();
}

// Each call appends the closing tags again, so it belongs at the end of a page, once. Queued rows
// are not written here. The returned QString is a value of its own: later additions to the builder
// do not change it.
QString HtmlPage::html_end()
{
    m_text += "</body></html>";
    return m_text;
}

// ============================================================================
// The built-in pages
// ============================================================================

namespace {

// The table of the headers a stacked volume needs.
void segyHeadersTable(HtmlPage& p)
{
    // The first queued row is the header row, so the queue must be empty when this helper is
    // called; a row left over from the caller would take the header's place.
    p.html_add_row("Table", "Column", );
    p.html_add_row("Trace", "Inline", "Required");
    p.html_add_row("Trace", "Crossline", "Required");
    p.html_add_row("Trace", "CdpX", "Required");
    p.html_add_row("Trace", "CdpY", "Required");
    p.html_add_row("Trace", "Elevation", "Strongly recommended");
    // Flushing inside the helper turns the header and the five data rows into one table at the
    // current end of the page and hands the caller an empty queue.
    p.html_flush_table3();
}

}  // namespace

// The page is composed anew at each call; nothing is kept between calls. The sections appear in
// the order of the statements, because the builder can only append.
QString help_batch_jobs_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_h3("Notes");
    p.html_paragraph("Batch jobs run either on the local machine or on a cluster using MPI; the choice is made on the last page of the analysis wizard.");
    p.html_paragraph("More than one inversion may run at a time. The only limit is the hardware.");
    p.html_paragraph("The Cardovane application does not need to be running to start an inversion, and several inversions may run on one Cardovane project at the same time.");
    p.html_paragraph("Port 45454 must be open for the job monitor to work properly. This is not a requirement for the jobs themselves.");
    p.html_h3("Data prep speed");
    p.html_paragraph("Step 1 and step 2 each take roughly 1 minute per hundred million traces.");
    p.html_paragraph("Step 1 is much faster the second time it is run on a given project.");
    p.html_h3("MPI");
    p.html_paragraph("The CentOS 7 build is compiled with OpenMPI 1.10.7, the Ubuntu 22.04 build with OpenMPI 4.1.5.");
    p.html_paragraph("The current version has no limit on the number of compute nodes.");
    p.html_h3("Temporary work directories.");
    p.html_paragraph("The application creates temporary work folders under \".../BrellinHome/TemporaryVelmora\" and deletes them automatically when the job completes. When a job crashes or is halted, its folders are left for the user to delete.");
    return p.html_end();
}

QString help_vertical_profiles_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_h1("Imported Vertical Profiles");
    p.html_paragraph("Vertical profiles may be used to display, for example, well information, and to view and compare profiles from other software packages.");
    p.html_paragraph("The CSV format is very simple, and one file may hold more than one profile location.");
    p.html_paragraph("An example file can be created with \"Analysis\" ==> \"Export profiles to CSV file\" in an open tomography window.");
    p.html_paragraph();
    p.html_paragraph("\"Profile Name\" may be anything, but should not be blank.");
    p.html_paragraph();
    // Two rounds over four lines give 8 paragraphs: the layout of one profile is repeated to show
    // how a second profile follows in the same file.
    for (int copy = 0; copy < 2; ++copy)
        for (const char* line : {"Profile Name,Easting,Northing,Elevation", "Depth,Velocity", "Depth,Velocity",
                                 "(repeat as needed)"})
            p.html_paragraph(line);
    p.html_paragraph();
    return p.html_end();
}

QString help_segy_import_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_paragraph("<b>NOTE: see below for marine surveys</b>");
    p.html_paragraph("The phrases \"header map\" and \"dictionary\" mean the same thing.");
    p.html_paragraph("The SEG-Y files must be sorted in shot plane or in station plane; the application scans all files to determine the sort order.");
    p.html_paragraph("Following the SEG SPS standard, shots and stations are identified by three numbers: LineNumber, PointNumber and PointIndex. Only PointNumber is required.");
    p.html_paragraph("The header map is defined with \"Open SEG-Y dictionary editor\" on the left.");
    p.html_h3("Required headers");
    p.html_add_row("Table", "Column", );
    // Both tables need the same four columns, so the loops queue 2 x 4 = 8 rows, all Shot rows
    // first. A column added to the inner list appears for shots and stations alike.
    for (const char* table : {"Shot", "Station"})
        for (const char* column : {"Easting", "Northing", "Elevation", "PointNumber"})
            p.html_add_row(table, column, );
    // This flush ends the first table. Without it the rows of the optional headers would continue
    // the same queue, and their header row would become an ordinary data row.
    p.html_flush_table2();
    p.html_h3("Optional headers");
    p.html_add_row("Table", "Column", "Notes");
    p.html_add_row("Shot", "LineNumber", "Recommended for 3D");
    p.html_add_row("Shot", "PointIndex", "Usually just FFID");
    p.html_add_row("Shot", "WaterDepth", );
    p.html_add_row("Shot", "Depth", "Depth of charge or airguns");
    p.html_add_row("Station", "LineNumber", "Recommended for 3D");
    p.html_add_row("Station", "PointIndex", "Rarely used");
    p.html_add_row("Station", "WaterDepth", );
    p.html_add_row("Station", "Depth", "Depth of hydrophone/geophone");
    // Nine queued rows, the header and eight columns, become the second table.
    p.html_flush_table3();
    p.html_h3("Marine surveys");
    p.html_paragraph("With the option \"Bin the stations\" the import ignores (Station,LineNumber) and (Station,PointNumber) of the header map.");
    // The line breaks work because paragraphs take their text as markup. By the printed formula, a
    // shift of 1000, a bin size of 25 and a station x of 5000 give line number 1000 + 200 = 1200.
    p.html_paragraph("Instead it generates the station numbers from the station coordinates:<br>LineNumber = Shift + StationX / BinSize<br>PointNumber = Shift + StationY / BinSize<br>where BinSize and Shift are given by the user.");
    p.html_paragraph("The same applies to the shots with \"Bin the shots\", which should very rarely be needed.");
    return p.html_end();
}

QString help_dataset_storage_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_h3("Dataset storage method");
    p.html_paragraph("A \"Dataset\" is all the information extracted from the SEG-Y files, including the shot and receiver tables, the first-break picks and the seismic data.");
    p.html_paragraph("It can be stored in several ways. The Binary and SQLite options store it under the selected VelmoraData folder; the PSQL option needs a PSQL installation.");
    p.html_paragraph("Future versions will add MongoDB and other \"big data\" storage.");
    p.html_h3("Dataset and merge creation options");
    p.html_paragraph("A \"Merge\" is a collection of one or more datasets. It combines their shot and receiver tables consistently, but does not merge their trace tables or seismic data.");
    p.html_paragraph("The first option, the standard Cardovane approach, combines all SEG-Y data into one dataset and builds one merge on it.");
    p.html_paragraph("The second option, much better for large surveys, creates one dataset per SEG-Y file and combines them into one merge. This speeds up the import, the sorting and other processes.");
    p.html_paragraph("The third option will rarely be used.");
    return p.html_end();
}

QString help_data_directory_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_h3("VelmoraData directory");
    p.html_paragraph("The new merge and its datasets are created under the selected VelmoraData folder.");
    p.html_h3("Decimation");
    p.html_paragraph("The picks of very large surveys may be decimated. The third option balances the decimation over all shots and stations.");
    p.html_h3("System recording delay");
    p.html_paragraph("In rare cases, for example OBC data, the start time of the traces must be shifted.");
    p.html_h3("Apply Station/Sensor limits");
    p.html_paragraph("Rarely used: selects a single component from multicomponent data.");
    return p.html_end();
}

QString help_segy_headers_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_h3("SEGY headers");
    // The builder is passed by reference, so the table lands right below the heading just written.
    // The comparison page calls the same helper: a change of the header list shows on both pages.
    segyHeadersTable(p);
    return p.html_end();
}

QString help_stack_display_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_paragraph("<red>WARNiNG!!!!</red> The shot-station delay-time stack display is quite different from the equivalent Cardovane stack display, and can confuse new users.");
    p.html_paragraph("Here's a partial list of the major differences:");
    // The braces make a temporary QStringList that lives until the call ends, long enough because
    // the items are copied into the page text.
    p.html_list({"All refractors are stacked at once, which shortens the stack times of huge surveys.",
                 "Stacking is threaded.",
                 "Users can create one or more delay-time \"stacks\". Each holds a snapshot of the current delay-time solution together with the stacks made with it, so that users can return to an earlier stack and start over.",
                 "The model delay-time field is not updated automatically when picks are made: the user does it once all picks are made.",
                 "Polarities are not switched automatically.",
                 "Several autopickers work on clean data."});
    p.html_paragraph("In general, users will do the following steps one or more times");
    // An ordered list, since these steps build on one another; the numbers come from the viewer
    // and are not part of the texts.
    p.html_ordered_list({"Create a new stack", "Pick the stacks", "Update the model delay times"});
    p.html_h3("Creating a stack");
    p.html_paragraph("The \"New...\" button to the right above the main display creates a stack. It needs a new name, may add RMS and a band-pass filter, and is confirmed with \"OK\". Stacking runs in batch mode, so the rest of the application stays usable.");
    p.html_h3("Pick the stacks");
    p.html_paragraph("Select the right stack and branch above the main display. Manual picking works as in Cardovane.");
    p.html_paragraph("The autopickers are under the third tab from the left. They usually work well only after one or two passes of the stack, pick and update cycle, and their picks can be edited by choosing that pick version above the main display.");
    p.html_h3("Update the model delay times");
    p.html_paragraph("You must do the following for each branch individually.");
    p.html_ordered_list({"Select the second tab from the left", "NOTE - be sure to select the correct pick version!",
                         "Enter the percentage update and click the update button "});
    p.html_paragraph("Be sure to update the polarities if you've made any changes");
    return p.html_end();
}

QString help_segy_comparison_page()
{
    HtmlPage p;
    p.html_begin();
    p.html_paragraph("The two SEG-Y files need not share the processing grid, the sample interval or the elevation of the first sample: the second file is interpolated to match the first.");
    p.html_h3("SEGY headers");
    segyHeadersTable(p);
    return p.html_end();
}

}  // namespace Tarnwick
