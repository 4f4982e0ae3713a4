// SPDX-License-Identifier: MIT
// Starts Korvath in the page: downloads and compiles the program while a
// progress bar counts its bytes, then hands it to Qt's loader, which runs it
// in #screen. A browser that cannot run it is told why, in words.
'use strict';

(() => {
    const screen = document.getElementById('screen');
    const status = document.getElementById('status');
    const loading = document.getElementById('loading');
    const progress = document.getElementById('progress');
    const failed = document.getElementById('failed');
    const program = screen.dataset.program;

    const fail = (sentence) => {
        loading.hidden = true;
        failed.textContent = sentence;
        failed.hidden = false;
        status.hidden = false;
    };

    // The compiled module, compiled while it streams in. The bytes counted
    // are those of the program itself, whatever compression the server
    // used on the way, so the bar ends exactly full.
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
        return WebAssembly.compileStreaming(
            new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }));
    };

    const start = async () => {
        if (typeof WebAssembly !== 'object' || typeof WebAssembly.compileStreaming !== 'function') {
            fail('Korvath needs WebAssembly, which this browser does not offer. '
                 + 'A current Firefox, Chrome, Edge or Safari has it.');
            return;
        }
        loading.hidden = false;
        try {
            await qtLoad({
                qt: {
                    module: compile(),
                    containerElements: [screen],
                    entryFunction: window[`${program}_entry`],
                    onLoaded: () => { status.hidden = true; },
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

    // After the first visit the page runs from the browser's own copy, also
    // without a network. Only where service workers may run (https, or this
    // machine).
    if ('serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register('service-worker.js').catch((error) => {
            console.warn(`Korvath will not work offline: ${error.message}`);
        });
    }

    start();
})();
