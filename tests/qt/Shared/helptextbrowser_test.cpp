/*
 * Checks that the help browser displays HTML pages while following no links and loading no
 * resources, whether local, remote or relative.
 */
#include "qt/Shared/helptextbrowser.h"

#include "data/Shared/htmlpage.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tarnwick;

TEST(HelpTextBrowser, ShowsAPageButFollowsNoLinkAndLoadsNothingFromOutside)
{
    QTemporaryDir dir;
    const QString image = dir.path() + "/secret.png";
    // The image really exists, so a load that fails below was refused and did not merely miss the
    // file.
    QImage(4, 4, QImage::Format_RGB32).save(image);

    HelpTextBrowser browser;
    EXPECT_TRUE(browser.isReadOnly());
    EXPECT_FALSE(browser.openLinks());
    EXPECT_FALSE(browser.openExternalLinks());
    for (const QUrl& url : {QUrl::fromLocalFile(image), QUrl("http://example.com/a.png"), QUrl(image),
                            QUrl("secret.png")})
        EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, url).isValid()) << url.toString().toStdString();

    // A merge name from data goes through the escaping helper.
    HtmlPage page;
    page.html_begin("Merge " + HtmlPage::escaped(std::string("<img src=\"") + image.toStdString() + "\">"));
    page.html_paragraph("See <a href=\"http://example.com\">the site</a>");
    // With the folder on the search path, a relative image name could be found if the browser
    // looked it up.
    browser.setSearchPaths({dir.path()});
    browser.setHtml(page.html_end());
    EXPECT_TRUE(browser.toPlainText().contains("<img src=")) << "shown as text, not loaded";

    browser.setHtml(help_segy_import_page());
    browser.resize(700, 900);
    EXPECT_TRUE(browser.toPlainText().contains("NOTE: see below for marine surveys"));
    // A picture of the page is saved only when the variable is set and not empty.
    if (const char* shots = std::getenv("VELMORA_SCREENSHOT_DIR"); shots && *shots) {
        browser.show();
        QApplication::processEvents();
        browser.grab().save(QString(shots) + "/help_segy_import.png");
    }
}
