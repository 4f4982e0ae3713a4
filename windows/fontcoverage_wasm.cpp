// SPDX-License-Identifier: MIT
// The page's Qt embeds its one font, DejaVu Sans, cut down to the letters
// of Western and Central European Latin and what numbers are written with
// (tools/qt-build): the whole font would be a quarter of a first visit's
// download, for scripts few players type into a box of coordinates. The
// whole font waits beside the page, in fonts/, and is fetched the first time
// a text holds a character the embedded one lacks. It then takes the
// embedded font's place under the same name: the embedded letters are the
// whole font's own, drawn the same.
#include "fontcoverage.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QWidget>
#include <emscripten.h>
#include <utility>

namespace {

// Where the web platform keeps the font it embeds.
constexpr char kEmbeddedFont[] = ":/fonts/DejaVuSans.ttf";

bool wholeFontAsked = false;
QByteArray arrivingFont;

bool embeddedFontLacksAny(const QString &text)
{
    static const QRawFont embedded = [] {
        QFile file(QString::fromLatin1(kEmbeddedFont));
        return file.open(QIODevice::ReadOnly) ? QRawFont(file.readAll(), 12) : QRawFont();
    }();
    if (!embedded.isValid())
        return false;
    for (const char32_t character : text.toUcs4()) {
        if (QChar::isPrint(character) && !embedded.supportsCharacter(character))
            return true;
    }
    return false;
}

// The font is copied into memory the program sets aside for it; the view of
// the program's memory is taken after that, since setting aside may have
// grown the memory and left an older view empty.
// (The body is JavaScript, which clang-format would break.)
// clang-format off
EM_JS(void, korvath_fetch_whole_font, (), {
    fetch('fonts/DejaVuSans.ttf').then((response) => {
        if (!response.ok)
            throw new Error('the server answered ' + response.status);
        return response.arrayBuffer();
    }).then((body) => {
        const bytes = new Uint8Array(body);
        const into = _korvath_whole_font_memory(bytes.length);
        HEAPU8.set(bytes, into);
        _korvath_whole_font_arrived();
    }).catch((error) => {
        console.warn('Korvath could not load the rest of its font: ' + error.message);
        _korvath_whole_font_failed();
    });
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char *korvath_whole_font_memory(int size)
{
    arrivingFont.resize(size);
    return arrivingFont.data();
}

// The next text that needs the font asks for it again: the network may be
// back by then.
extern "C" EMSCRIPTEN_KEEPALIVE void korvath_whole_font_failed()
{
    wholeFontAsked = false;
    arrivingFont.clear();
}

extern "C" EMSCRIPTEN_KEEPALIVE void korvath_whole_font_arrived()
{
    if (QFontDatabase::addApplicationFontFromData(std::exchange(arrivingFont, {})) < 0)
        return;
    // Qt forgets the fonts it had looked up, but a text already laid out,
    // the typed one among them, keeps the glyphs it was laid out with until
    // its widget lays it out anew, as it does when its font changes.
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        QEvent changed(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &changed);
        widget->update();
    }
}

void coverCharactersOf(const QString &text)
{
    if (wholeFontAsked || !embeddedFontLacksAny(text))
        return;
    wholeFontAsked = true;
    korvath_fetch_whole_font();
}
