#pragma once

#include <QByteArray>
#include <QString>

// The legal pages on the maker's site, as plain text.
namespace LegalText {

inline constexpr int kFetchTimeoutMs = 10000;
// The most of a page the dialog shows, in characters and in lines; a longer
// one ends in "…". Far more than any real policy, small enough for the view
// to take at once.
inline constexpr qsizetype kMaxShownLength = 100000;
inline constexpr int kMaxShownLines = 10000;
// A line past this many characters is broken, at a blank near its end
// where there is one: one line of a letter and its combining marks takes
// the view seconds to lay out.
inline constexpr qsizetype kMaxShownLineLength = 2000;

// "<origin>/index.php/home/web/<page>?lang=<en|zh>" in the saved language;
// empty when no service is configured.
QString legalPageUrl(const QString &page);
// The page as plain text, or empty on any failure. Waits in a local event
// loop (the GUI keeps running) for at most `timeoutMs`.
QString fetchLegalText(const QString &address, int timeoutMs = kFetchTimeoutMs);
// Runs the HTML reader on a worker and waits for it in a local event loop.
QString htmlToPlainText(const QByteArray &html);
// Fills `cache` from `address` when it is blank; the text to show.
QString resolveLegalText(QString &cache, const QString &address);
QString noContentText();
// What the dialog shows of a page's text: within the bounds above.
QString shownText(const QString &text);

} // namespace LegalText
