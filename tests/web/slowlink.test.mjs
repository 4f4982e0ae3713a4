// SPDX-License-Identifier: MIT
// The page on a phone's slow link (testbed/slowlink.mjs: the kernel
// limits the rate, the host adds the round trip) from a host that sends
// HTTP/2 answers strictly in the order of the browser's priorities: the
// page's scripts and its map come before its program, the map in the
// window's place and the progress over it show while the program comes,
// and nothing says it failed on the way. One first visit
// for each link, in Chromium, whose priorities the host reads; the figures
// of many visits are tools/web bench's.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, qtWindows } from '../../testbed/browser.mjs';
import { hostCertificate } from '../../testbed/nginx.mjs';
import { links, startSlowLink, watchStates } from '../../testbed/slowlink.mjs';
import { chosen, folder, until } from './pagetesting.mjs';

// (Where Chromium is among the browsers chosen.)
for (const browserName of chosen.filter((name) => name === 'chromium'))
describe(`${browserName}, on a slow link from a host that sends in strict priority order`, () => {
    for (const name of ['slow 4G', '400 kbit/s']) {
        it(`starts over ${name} with its scripts and map first, its progress shown, and no failure said`, async () => {
            const link = await startSlowLink(folder, links[name]);
            let browser;
            try {
                browser = await link.launch(launchBrowser, browserName, { trusting: await hostCertificate() });
                const page = await browser.newPage();
                await page.evaluateOnNewDocument(watchStates);
                await page.goto(link.url);
                await until(async () => (await qtWindows(page))?.length === 1, 'the map window', 120000);
                const seen = await page.evaluate(() => window.korvathSeen);
                assert.equal(seen.failure, undefined, JSON.stringify(seen));
                const program = await page.evaluate(() => performance
                    .getEntriesByName(new URL('korvath.wasm', location.href).href)[0].responseEnd);
                assert.ok(seen.progress < program, `progress at ${seen.progress} ms, the program whole at ${program} ms`);
                assert.ok(seen.map < program, `the map at ${seen.map} ms, the program whole at ${program} ms`);
                // Each of them sent, and sent whole before the program.
                const sent = link.sent().map(({ path }) => path);
                const first = ['/start.js', '/map.gif', '/korvath.js', '/qtloader.js'];
                assert.ok(sent.includes('/korvath.wasm'), sent.join(' '));
                assert.deepEqual(sent.slice(0, sent.indexOf('/korvath.wasm')).filter((path) => first.includes(path))
                    .sort(), [...first].sort(), sent.join(' '));
            } catch (error) {
                // What the host saw of it: its answers, and its errors (a
                // connection it lost, a handshake that failed).
                error.message += `; the host sent ${JSON.stringify(link.sent())} and said ${JSON.stringify(link.said())}`;
                throw error;
            } finally {
                await browser?.close();
                await link.close();
            }
        });
    }
});
