// SPDX-License-Identifier: MIT
// Starts Korvath in the page: downloads and compiles the program while a
// progress bar counts its bytes, then hands it to Qt's loader, which runs it
// in #screen. Whatever keeps it from starting is said in words.
'use strict';

(() => {
    const screen = document.getElementById('screen');
    const status = document.getElementById('status');
    const loading = document.getElementById('loading');
    const progress = document.getElementById('progress');
    const failed = document.getElementById('failed');
    const program = screen.dataset.program;

    // The page's own sentence for scripts that never ran is this script's
    // to take away.
    document.getElementById('stalled').remove();

    // A copy the worker could not keep is said in the page's console too,
    // where whoever looks into a page that reloads slowly looks first. The
    // worker may say it as soon as the page is parsed, even before the
    // program runs.
    if ('serviceWorker' in navigator) {
        navigator.serviceWorker.addEventListener('message', (event) => {
            if (event.data?.korvath === 'not-kept')
                console.warn(event.data.text);
        });
    }

    // The room the map window needs, in CSS pixels at the page's natural
    // scale: its fixed client area and the room the program keeps for a
    // frame (app/launch.cpp), in which the toolkit's frame fits. Given as
    // much, the program keeps its natural scale.
    const mapWindow = { width: 668 + 16, height: 853 + 48 };
    const viewport = document.querySelector('meta[name="viewport"]');
    const footer = document.querySelector('footer');

    // A screen too small for the map window and the line of links shows
    // the whole page smaller, as a phone shows a page made for a desktop:
    // the viewport is made as large as they need, and the browser scales
    // it to the screen. The toolkit draws at the scaled size (its device
    // pixel ratio follows the page's scale), so text stays sharp; the
    // window's own pixels, and so the numbers, stay as they are; and two
    // fingers zoom in as on any page. The screen's size is the viewport's
    // at the natural scale, the page's own at its start; when the phone
    // turns, the page takes that scale back first. Browsers on the desktop
    // size the viewport to their window instead: there the program fits
    // itself.
    const naturalScale = viewport.content;
    const fitToScreen = () => {
        const width = window.innerWidth;
        const height = window.innerHeight;
        const scale = Math.min(1, width / mapWindow.width,
                               height / (mapWindow.height + footer.offsetHeight));
        if (scale < 1)
            viewport.content = `width=${Math.ceil(width / scale)}`;
    };
    const turned = () => {
        viewport.content = naturalScale;
        requestAnimationFrame(() => requestAnimationFrame(fitToScreen));
    };
    fitToScreen();
    if (window.screen.orientation)
        window.screen.orientation.addEventListener('change', turned);
    else
        window.addEventListener('orientationchange', turned);

    const fail = (sentence) => {
        loading.hidden = true;
        failed.textContent = sentence;
        failed.hidden = false;
        status.hidden = false;
    };

    // The compiled module, compiled while it streams in where the browser
    // can. The bytes counted are those of the program itself, whatever
    // compression the server used on the way, so the bar ends exactly full.
    const compile = async () => {
        const response = await fetch(`${program}.wasm`);
        if (!response.ok)
            throw new Error(`the server answered ${response.status} for ${program}.wasm`);
        const reader = response.body.getReader();
        let received = 0;
        const counted = new ReadableStream({
            async pull(controller) {
                const { done, value } = await reader.read();
                if (done) {
                    controller.close();
                    return;
                }
                received += value.byteLength;
                progress.value = received;
                controller.enqueue(value);
            },
        });
        // The type is given here, so the server's does not matter.
        const bytes = new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
        if (typeof WebAssembly.compileStreaming === 'function')
            return WebAssembly.compileStreaming(bytes);
        return WebAssembly.compile(await bytes.arrayBuffer());
    };

    // Why a script the page names did not run: the server's answer for it.
    const missing = async (file) => {
        try {
            const response = await fetch(file, { method: 'HEAD', cache: 'no-store' });
            return response.ok ? `${file} did not run` : `the server answered ${response.status} for ${file}`;
        } catch (error) {
            return `${file} could not be fetched (${error.message})`;
        }
    };

    // After the first visit the page runs from the browser's own copy, also
    // without a network: asked for once the program runs, so that a browser
    // that cannot run it downloads nothing for it, and once the page is
    // idle, so that the worker's download takes nothing from the program's
    // first frame. Only where service workers may run (https, or this
    // machine).
    const keepForOffline = () => {
        if (!('serviceWorker' in navigator && window.isSecureContext))
            return;
        navigator.serviceWorker.register('service-worker.js').catch((error) => {
            console.warn(`Korvath will not work offline: ${error.message}`);
        });
    };

    const start = async () => {
        if (location.protocol === 'file:') {
            fail('Korvath must be served by a web server: a page opened from a file cannot load '
                 + 'its program. Run "bash tools/web run" in Korvath\'s source and open the address '
                 + 'it prints, or put this folder on any web server.');
            return;
        }
        if (typeof WebAssembly !== 'object' || typeof WebAssembly.compile !== 'function') {
            fail('Korvath needs WebAssembly, which this browser does not offer. '
                 + 'A current Firefox, Chrome, Edge or Safari has it.');
            return;
        }
        const entry = window[`${program}_entry`];
        if (typeof qtLoad !== 'function' || typeof entry !== 'function') {
            const why = await missing(typeof qtLoad !== 'function' ? 'qtloader.js' : `${program}.js`);
            fail(`Korvath could not start: ${why}. Reload the page to try again; if this stays, `
                 + 'the page\'s files on the server are incomplete.');
            return;
        }
        loading.hidden = false;
        try {
            await qtLoad({
                qt: {
                    module: compile(),
                    containerElements: [screen],
                    entryFunction: entry,
                    onLoaded: () => {
                        status.hidden = true;
                        if ('requestIdleCallback' in window)
                            requestIdleCallback(keepForOffline, { timeout: 3000 });
                        else
                            setTimeout(keepForOffline, 1000);
                    },
                    onExit: (exit) => {
                        // The program has no way to end in the page: this is
                        // a crash, and the page says so rather than go blank.
                        fail(`Korvath stopped${exit.text ? ` (${exit.text})` : ''}. `
                             + 'Reload the page to start it again.');
                    },
                },
            });
        } catch (error) {
            console.error(error);
            fail(`Korvath could not start: ${error.message}. Reload the page to try again.`);
        }
    };

    start();
})();
