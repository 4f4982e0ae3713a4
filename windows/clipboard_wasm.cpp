// SPDX-License-Identifier: MIT
// In the browser the page's clipboard belongs to the browser, which may
// refuse it: to a page that is not https or localhost, without the user's
// click, or when the user has denied the permission. Qt's own clipboard
// only logs such a refusal and keeps its copy, so reading back would report
// success; the browser's API itself is asked instead, while the click that
// led here is still being handled, which is what the browser requires.
#include "clipboard.h"
#include "failurereport.h"

#include <QApplication>
#include <emscripten.h>

namespace {

constexpr char kRefused[] = "Could not copy to the clipboard: the browser did not allow it. "
                            "Please click the map again.";
// Where no click could ever copy, the user is told why, not to try again.
constexpr char kNotSecure[] = "Could not copy to the clipboard: browsers let a page copy only "
                              "when it is opened over https, or from this machine. Open Korvath "
                              "at an https address to copy.";
constexpr char kNoClipboard[] = "Could not copy to the clipboard: this browser offers the page "
                                "no clipboard.";

enum class Write : int { Asked = 0, NotSecure = 1, NoClipboard = 2 };

// The browser answers later: a refusal arrives once the click has been
// handled and is reported then, over whichever window has the keyboard.
// (The body is JavaScript, which clang-format would break.)
// clang-format off
EM_JS(int, korvath_write_browser_clipboard, (const char *text), {
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.writeText !== 'function')
        return window.isSecureContext ? 2 : 1;
    clipboard.writeText(UTF8ToString(text)).catch(() => _korvath_browser_clipboard_refused());
    return 0;
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void korvath_browser_clipboard_refused()
{
    showFailure(QApplication::activeWindow(), QString::fromUtf8(kRefused));
}

void writeToSystemClipboard(const QString &text)
{
    switch (static_cast<Write>(korvath_write_browser_clipboard(text.toUtf8().constData()))) {
    case Write::Asked:
        return;
    case Write::NotSecure:
        throw ClipboardError(kNotSecure);
    case Write::NoClipboard:
        throw ClipboardError(kNoClipboard);
    }
    throw ClipboardError(kNoClipboard);
}
