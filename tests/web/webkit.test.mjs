// SPDX-License-Identifier: MIT
// Korvath's page in WebKit, the engine of Safari and of every browser on an
// iPhone or iPad: Debian's WebKitGTK MiniBrowser through WebKitWebDriver
// (testbed/webkit.mjs). The first frame, the click table in both kinds
// of locale (the boxes read through Qt's accessible elements), About and its
// " X", the Tab order, what the page hands the clipboard, and its copy for
// use offline: kept, started from without the host, and kept through an
// update it cannot keep whole. WebDriver gives no device pixel ratio, touch
// or console to a test (so what the page says of a refused update is not
// read here), and the mouse only in whole CSS pixels: the rows of the
// click table at ratio 1 run here.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { mapTitle, windowsByTitle } from '../../testbed/browser.mjs';
import { startServer } from '../../testbed/pageserver.mjs';
import { launchWebKit, webkitKeys } from '../../testbed/webkit.mjs';
import { worked } from './worked.mjs';
import {
    about, aboutX, accessibleElementTexts, assertProgressOver, assertTakesPlace, boxesIn, clickTable, controls,
    extra, focusRingsInPage, folder, newVersion, placeShown, recordWritesInPage, startHoldingServer, tabOrder,
    tabSteps, until, updateInPage, watchHandoff, webkitChosen,
} from './pagetesting.mjs';

// (WebDriver gives null for what the page's function left undefined.)
const qtWindows = async (webkit) => (await webkit.run(windowsByTitle, mapTitle.trim())) ?? undefined;

// Opens the page and waits for the map window; the program's clipboard
// writes are recorded from then on, with the browser's answer.
async function openKorvath(webkit, url) {
    await webkit.goto(url);
    await until(() => qtWindows(webkit), 'the map window', 60000);
    await webkit.run(recordWritesInPage);
}

// The map window's client area pixel `point`, in the page.
async function inPage(webkit, point) {
    const [map] = await qtWindows(webkit);
    return { x: map.client.x + point.x, y: map.client.y + point.y };
}

const writes = (webkit) => webkit.run(() => window.korvathWrites);

// The page's windows once they stay where they are.
function steadyWindows(webkit) {
    let last;
    return until(async () => {
        const now = JSON.stringify(await qtWindows(webkit));
        const same = now === last;
        last = now;
        await new Promise((resolve) => setTimeout(resolve, 200));
        return same && JSON.parse(now);
    }, 'the map window to settle');
}

describe('WebKit (WebKitGTK MiniBrowser, through WebKitWebDriver)', { skip: !webkitChosen }, () => {
    let server;
    before(async () => { server = await startServer(folder, extra); });
    after(async () => { await server?.close(); });

    describe('in English', () => {
        let webkit;
        before(async () => { webkit = await launchWebKit({ language: 'en-US' }); });
        after(async () => { await webkit?.close(); });

        it('shows the map window at its natural size, whole, in the toolkit\'s style', async () => {
            await openKorvath(webkit, server.url);
            const [map, ...others] = await qtWindows(webkit);
            assert.equal(others.length, 0);
            assert.equal(map.title, mapTitle);
            assert.deepEqual([map.client.width, map.client.height], [668, 853]);
            // The progress goes once the window's first frame is on screen,
            // and no failure is said.
            await until(() => webkit.run(() => document.getElementById('status').hidden), 'the progress to go');
            const page = await webkit.run(() => ({
                width: innerWidth, height: innerHeight,
                links: document.querySelector('footer').getBoundingClientRect().top,
                title: document.querySelector('title').textContent,
                sheets: [...document.querySelector('#screen').firstElementChild.shadowRoot.styleSheets]
                    .map((sheet) => sheet.cssRules.length),
            }));
            assert.ok(map.frame.x >= 0 && map.frame.y >= 0 && map.frame.x + map.frame.width <= page.width
                && map.frame.y + map.frame.height <= page.links, JSON.stringify({ map, page }));
            assert.equal(page.title, mapTitle);
            // The toolkit's style sheet, which the page's policy allows by
            // its hash, took effect.
            assert.ok(page.sheets.some((rules) => rules > 10), JSON.stringify(page.sheets));
        });

        it('shows the window\'s place while its program comes, and the window takes it', async () => {
            const host = await startHoldingServer();
            try {
                await webkit.goto(host.url);
                const place = await until(async () => (await webkit.run(placeShown)) ?? undefined,
                                          'the window\'s place', 30000);
                assertProgressOver(place);
                await webkit.run(watchHandoff);
                host.release();
                const handoff = await until(async () => (await webkit.run(() => window.korvathHandoff)) ?? undefined,
                                            'the window to take its place', 60000);
                assert.deepEqual(handoff, { drawn: true, progressGone: true });
                const [map] = await until(() => qtWindows(webkit), 'the map window', 60000);
                assertTakesPlace(map, place);
            } finally {
                await host.close();
            }
        });

        // The browser's window made narrower, shorter, and back: the map
        // window takes the scale at which it fits, and clicks copy the
        // window's own pixels at it. (The window's sizes are the page's
        // and the MiniBrowser's bars.)
        it('fits its window again when the browser\'s window is resized', async () => {
            await openKorvath(webkit, server.url);
            const shown = [];
            for (const [width, height] of [[520, 1024], [1280, 700], [1280, 1024]]) {
                await webkit.setWindowRect({ width, height });
                const [map] = await steadyWindows(webkit);
                const page = await webkit.run(() => ({
                    width: innerWidth, links: document.querySelector('footer').getBoundingClientRect().top,
                }));
                assert.ok(map.frame.x >= 0 && map.frame.y >= 0 && map.frame.x + map.frame.width <= page.width
                    && map.frame.y + map.frame.height <= page.links, JSON.stringify({ map, page }));
                // (WebKit gives the scaled canvas a fraction of a pixel.)
                shown.push([Math.round(map.client.width), Math.round(map.client.height)]);
                if (width === 520) {
                    // (At a scale whose pixel (300, 160) is a whole CSS pixel.)
                    const scale = map.client.width / 668;
                    const point = worked('a point just below zero');
                    await webkit.pointer({ x: map.client.x + point.x * scale, y: map.client.y + point.y * scale },
                                         { click: true });
                    const written = await until(async () => {
                        const all = await writes(webkit);
                        return all.length === 1 && all[0].answer !== 'pending' && all;
                    }, 'the copy');
                    assert.deepEqual(written, [{ text: point.point[2], answer: 'written' }]);
                }
            }
            assert.deepEqual(shown, [[501, 640], [461, 589], [668, 853]]);
        });

        it('opens About by its button and closes it by " X"', async () => {
            await openKorvath(webkit, server.url);
            await webkit.pointer(await inPage(webkit, about), { click: true });
            const [map, aboutWindow] = await until(async () => {
                const windows = await qtWindows(webkit);
                return windows.length === 2 && windows;
            }, 'the About window');
            assert.deepEqual([aboutWindow.frame.x, aboutWindow.frame.y], [map.frame.x, map.frame.y]);
            await webkit.pointer({ x: aboutWindow.client.x + aboutX.x, y: aboutWindow.client.y + aboutX.y },
                                 { click: true });
            await until(async () => (await qtWindows(webkit)).length === 1, 'About to close by " X"');
            assert.deepEqual(await writes(webkit), []);
        });

        it('moves the keyboard focus X, Y, "X, Y", About with Tab', async () => {
            await openKorvath(webkit, server.url);
            const rings = async () => {
                const [map] = await qtWindows(webkit);
                const shot = await webkit.screenshot();
                const shown = controls.map(([x, y, width, height]) => [
                    Math.round(map.client.x) + x, Math.round(map.client.y) + y, width, height]);
                return webkit.run(focusRingsInPage, shot, shown);
            };
            assert.deepEqual(await tabSteps(() => webkit.keys(webkitKeys.tab), rings), tabOrder);
        });

        it('hands the clipboard the copy, and the page may not read it back', async () => {
            await openKorvath(webkit, server.url);
            const inner = worked('an inner point');
            await webkit.pointer(await inPage(webkit, { x: inner.x, y: inner.y }), { click: true });
            const written = await until(async () => {
                const all = await writes(webkit);
                return all.length === 1 && all[0].answer !== 'pending' && all;
            }, 'the copy');
            assert.deepEqual(written, [{ text: inner.point[2], answer: 'written' }]);
            // WebKit lets a page read the clipboard only on a user's paste
            // gesture; a test's script gets a refusal.
            const read = await webkit.run(() => navigator.clipboard.readText().then(
                (text) => ({ text }), (error) => ({ refused: error.name })));
            assert.deepEqual(read, { refused: 'NotAllowedError' });
        });

        it('keeps a copy for use offline, starts from it without the host, and keeps it through an update it cannot keep whole', async () => {
            const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
            let own;
            try {
                await cp(folder, copy, { recursive: true });
                own = await startServer(copy, extra);
                await openKorvath(webkit, own.url);
                // This folder's copies, once its worker controls the page and
                // no install is under way.
                // (WebDriver gives null for undefined.)
                const copies = async () => (await webkit.run(async (scope) => {
                    const registration = await navigator.serviceWorker.getRegistration(scope);
                    if (!navigator.serviceWorker.controller || !registration || registration.installing
                        || registration.waiting)
                        return undefined;
                    return (await caches.keys()).filter((name) => name.startsWith(`korvath ${scope} `)
                        && name !== `korvath ${scope} pages`);
                }, own.url)) ?? undefined;
                const [kept] = await until(async () => (await copies())?.length === 1 && copies(),
                    'the copy for use offline', 60000);

                // A version whose page.css is not the one its worker names.
                const css = await readFile(join(copy, 'page.css'), 'utf8');
                await newVersion(copy, 'stale', { 'page.css': `${css}\n/* stale */\n` }, { digests: false });
                // Its worker installs, and gives up.
                assert.equal(await webkit.run(updateInPage, own.url), 'redundant');
                assert.deepEqual(await until(() => copies(), 'the copy after the update'), [kept]);

                await own.close();
                await openKorvath(webkit, own.url);
                assert.equal(await webkit.run(async () => (await (await fetch('page.css')).text())
                    .includes('stale')), false);
            } finally {
                await own?.close();
                await rm(copy, { recursive: true, force: true });
            }
        });
    });

    for (const [language, rows] of Object.entries(clickTable)) {
        describe(`the click table in ${language}`, () => {
            let webkit;
            before(async () => { webkit = await launchWebKit({ language }); });
            after(async () => { await webkit?.close(); });

            for (const [tag, ratio, point, [x, y]] of rows) {
                if (ratio !== 1)
                    continue;
                it(`shows and copies the coordinates: ${tag}`, async () => {
                    await openKorvath(webkit, server.url);
                    assert.equal(await webkit.run(() => navigator.language), language);
                    await webkit.run(() => document.querySelector('#screen').firstElementChild.shadowRoot
                        .querySelector('button.hidden-visually-read-by-screen-reader').click());
                    const at = await inPage(webkit, point);
                    await webkit.pointer(at);
                    const pair = `${x}, ${y}`;
                    assert.deepEqual(await until(async () => {
                        const boxes = boxesIn(await webkit.run(accessibleElementTexts));
                        return boxes?.[2] === pair && boxes;
                    }, `the boxes to show ${pair}`).catch(async () => boxesIn(await webkit.run(accessibleElementTexts))),
                    [x, y, pair]);
                    await webkit.pointer(at, { click: true });
                    const written = await until(async () => {
                        const all = await writes(webkit);
                        return all.length === 1 && all[0].answer !== 'pending' && all;
                    }, 'the copy');
                    assert.deepEqual(written, [{ text: pair, answer: 'written' }]);
                });
            }
        });
    }
});
