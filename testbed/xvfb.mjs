// SPDX-License-Identifier: MIT
// The X server of the page's tests that need a real window (WebKit's
// MiniBrowser, Chromium's window zoomed as a user zooms it): Xvfb on a
// display of its own, which -displayfd picks free, so that two runs never
// meet. Every such test starts and stops it here.
import { fileURLToPath } from 'node:url';
import { started } from './processes.mjs';

// An Xvfb display of its own (./xvfb picks a free one and says which).
export async function startXvfb(width, height) {
    const xvfb = started(fileURLToPath(new URL('./xvfb', import.meta.url)), [`${width}x${height}`],
        process.env);
    const display = await Promise.race([
        new Promise((resolve) => xvfb.stdout.on('data', () => {
            const number = xvfb.printed.match(/^(\d+)\n/m);
            if (number)
                resolve(`:${number[1]}`);
        })),
        xvfb.failed.then((error) => { throw new Error(`Xvfb could not start (is xvfb installed?): ${error.message}`); }),
        xvfb.ended.then(() => { throw new Error(`Xvfb ended: ${xvfb.printed}`); }),
        new Promise((_, reject) => setTimeout(() => reject(new Error('Xvfb named no display')), 10000)),
    ]);
    return { xvfb, display };
}

