#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace Tarnwick {

// The builder of the built-in help pages and of the windows' information
// texts: HTML written in code and handed to a read-only rich-text browser.
// Every page starts with one fixed head (the table style: 1-pixel solid black
// collapsed borders, header cells #96D4D4, cell padding 4 pixels) and
// "<body>", and ends with "</body></html>".
//
// Texts are inserted as they are: the pages put their own markup (bold, line
// breaks, a colour tag) into them. Anything that comes from data or from the
// user (file names, merge names, record values) must go through `escaped`
// first.
//
// Tables are collected column by column (three pending lists) or given
// whole; the first row is the header row, and a table of fewer than two rows
// is not written.
class HtmlPage {
public:
    static constexpr const char* kHead =
        "<html><head><style>  table, th, td { border: 1px solid black; border-collapse: collapse; }  th {background-color: #96D4D4;  }  td, th {padding: 4px;  } </style> </head>";

    // "&", "<", ">" and double quotes as entities.
    static QString escaped(const QString& text) { return text.toHtmlEscaped(); }
    static QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

    // Replaces the page with the head, "<body>" and the title as a level-three
    // heading; the pending lists stay.
    void html_begin(const QString& title);
    void html_h1(const QString& text);
    void html_h3(const QString& text);
    void html_paragraph(const QString& text);
    void html_list(const QStringList& items);
    void html_ordered_list(const QStringList& items);
    // "<tag>text</tag>".
    void html_cell(const QString& text, const QString& tag);
    // Over the length of the shortest list; nothing below two rows.
    void html_table3(const QStringList& first, const QStringList& second, const QStringList& third);
    void html_table2(const QStringList& first, const QStringList& second);
    void html_add_row(const QString& first, const QString& second, const QString& third);
    void html_clear_rows();
    void html_flush_table3();
    void html_flush_table2();
    // Appends "</body></html>" and returns the whole page; the builder keeps
    // its text.
    QString html_end();

    QString m_text;
    QStringList m_first;
    QStringList m_second;
    QStringList m_third;

private:
    void list(const QStringList& items, const char* tag);
    void table(const QList<const QStringList*>& columns);
};

// The built-in help pages, each a whole page with an empty title heading.
QString help_batch_jobs_page();
QString help_vertical_profiles_page();
QString help_segy_import_page();
QString help_dataset_storage_page();
QString help_data_directory_page();
QString help_segy_headers_page();
QString help_stack_display_page();
QString help_segy_comparison_page();

}  // namespace Tarnwick
