/*
 * Builds the page address from the program's constants and opens it through a replaceable opener,
 * falling back to the desktop's browser while none is set.
 */
#include "shell/WebLink.h"

#include "AppInfo.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include <utility>

namespace qs::ui {
namespace {

UrlOpener& openerSlot()
{
    // Created at the first call, so setUrlOpener works even during static initialisation; it
    // starts empty, which selects the desktop's browser.
    static UrlOpener opener;
    return opener;
}

} // namespace

QUrl webLinkUrl()
{
    QUrl url(QString::fromLatin1(app::kHomePage));
    url.setPath(QStringLiteral("/HOME/default.asp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("frompg"), QString::fromLatin1(app::kSoftwareCode));
    url.setQuery(query);
    return url;
}

QString webLinkText()
{
    return QUrl(QString::fromLatin1(app::kHomePage)).host();
}

void openWebLink()
{
    const QUrl url = webLinkUrl();
    // An empty std::function tests false here.
    if (const UrlOpener& opener = openerSlot()) {
        opener(url);
        return;
    }
    QDesktopServices::openUrl(url); // no browser, no message: the link is a courtesy
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(openerSlot(), std::move(opener));
}

} // namespace qs::ui
