#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace qs::ui {

// The maker's page for this program: site, "/HOME/default.asp", "?frompg=" and
// the program's software code.
QUrl webLinkUrl();
// The address as the link labels show it: the site's host name.
QString webLinkText();

// Hands the page to the desktop's browser; a failure goes unreported.
void openWebLink();

// Replaces the desktop's browser (an empty opener restores it) and returns
// the opener it replaces, so tests never start a browser.
using UrlOpener = std::function<void(const QUrl&)>;
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace qs::ui
