// SPDX-License-Identifier: MIT
// In the browser the page itself sees the first frame (bench/web.mjs), and
// the program goes on running, as Korvath does there: nothing to print.
// The page is told, as Korvath tells it, once the frame is on screen (the
// toolkit draws it in the browser's next animation frame), and takes away
// what it showed meanwhile.
#include "stamp.h"

#include <emscripten/html5.h>
#include <emscripten/val.h>

namespace {

EM_BOOL sayDrawn(double, void *)
{
    using emscripten::val;
    val::global("document")
        .call<bool>("dispatchEvent", val::global("Event").new_(std::string("korvath-drawn")));
    return EM_FALSE;
}

EM_BOOL frameDrawing(double, void *)
{
    emscripten_request_animation_frame(sayDrawn, nullptr);
    return EM_FALSE;
}

} // namespace

std::string firstFrameStamp()
{
    emscripten_request_animation_frame(frameDrawing, nullptr);
    return {};
}
