// SPDX-License-Identifier: MIT
// The browser of the page's tests and bench: Debian's own Chromium or
// Firefox ESR, headless, driven with puppeteer-core
// (testbed/package-lock.json). Every test and the bench start and stop it
// here; the page comes from pageserver.mjs.
import { createRequire } from 'node:module';
import { facts } from './facts.mjs';

const require = createRequire(new URL('./package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

export const browsers = {
    chromium: { executablePath: '/usr/bin/chromium', browser: 'chrome' },
    firefox: { executablePath: '/usr/bin/firefox-esr', browser: 'firefox' },
};

// A headless browser, `name` of `browsers`, speaking `language` first; with
// `display`, a real window on that X display instead.
// `trusting` (a hostCertificate()) makes the web hosts' certificate trusted
// (Firefox's driver can only accept every certificate), and the name
// korvath.test an address of this machine's that is not secure.
// `executablePath` starts it otherwise (in a network namespace: then
// `pipe`, as its own debugging port is not this one's to reach).
export async function launchBrowser(name, { language = 'en-US', trusting, executablePath: own, pipe, display } = {}) {
    const { executablePath, browser } = browsers[name];
    const options = {
        browser, executablePath: own ?? executablePath, headless: !display, defaultViewport: null, pipe,
        env: { ...process.env, LANG: `${language.replace('-', '_')}.UTF-8`, LANGUAGE: language },
    };
    if (display)
        options.env.DISPLAY = display;
    if (browser === 'chrome') {
        // As root (CI) Chromium's sandbox cannot start; the tests load only
        // the project's own page.
        options.args = ['--no-sandbox', `--lang=${language}`, `--accept-lang=${language}`,
                        '--window-size=1280,1024',
                        '--no-first-run', '--no-default-browser-check'];
        if (trusting) {
            options.args.push(`--ignore-certificate-errors-spki-list=${trusting.spki}`,
                              '--host-resolver-rules=MAP korvath.test 127.0.0.1');
        }
    } else {
        options.extraPrefsFirefox = { 'intl.accept_languages': language, 'intl.locale.requested': language };
        if (trusting) {
            options.acceptInsecureCerts = true;
            options.extraPrefsFirefox['network.dns.localDomains'] = 'korvath.test';
        }
    }
    return puppeteer.launch(options);
}

export const { mapTitle } = facts;

// How long a start of the page may take, from the navigation to the map
// window: a first start downloads and compiles the program, and on CI's two
// busy cores that has taken more than 10 s.
export const startLimit = 60000;

// Opens Korvath at `url` in a new tab of `browser` whose page is 1280×1024
// CSS pixels at `ratio` device pixels each, and waits for the map window.
// Everything the page logs is kept in `messages`.
export async function openKorvath(browser, url, { ratio = 1, timeout = startLimit } = {}) {
    const page = await browser.newPage();
    const messages = [];
    page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => messages.push(`pageerror: ${error.message}`));
    // Not a problem in itself (a navigation cancels what the page it leaves
    // still loads), but the context of one.
    page.on('requestfailed', (request) => messages.push(
        `failed request: ${request.url()} (${request.failure()?.errorText ?? 'no reason given'})`));
    messagesOf.set(page, messages);
    await page.setViewport({ width: 1280, height: 1024, deviceScaleFactor: ratio });
    await page.goto(url);
    await waitForMapWindow(page, timeout);
    return { page, messages };
}

// Reloads the page opened by `openKorvath` and waits for the map window again.
export async function reloadKorvath(page, { timeout = startLimit } = {}) {
    await page.reload();
    await waitForMapWindow(page, timeout);
}

// Each page's messages, as openKorvath keeps them.
const messagesOf = new WeakMap();

// A miss says what the page showed instead: its status line and windows,
// and its last messages.
async function waitForMapWindow(page, timeout) {
    try {
        await page.waitForFunction(windowsByTitle, { timeout, polling: 100 }, mapTitle.trim());
    } catch (error) {
        const shown = await page.evaluate(() => ({
            status: document.getElementById('status')?.textContent,
            statusHidden: document.getElementById('status')?.hidden,
            screen: document.querySelector('#screen')?.childElementCount,
        })).catch((cause) => `unreadable (${cause.message})`);
        error.message += `; the page showed ${JSON.stringify(shown)}`;
        const messages = messagesOf.get(page);
        if (messages?.length)
            error.message += `; its last messages:\n${messages.slice(-12).join('\n')}`;
        throw error;
    }
}

// The page's Qt windows, as {frame, client} rectangles in CSS pixels, with
// the map window's (titled `title`) first; undefined while it is missing.
export function windowsByTitle(title) {
    const root = document.querySelector('#screen')?.firstElementChild?.shadowRoot;
    if (!root)
        return undefined;
    const rect = (element) => {
        const r = element.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
    };
    const windows = [...root.querySelectorAll('.qt-window')].map((element) => ({
        title: element.querySelector('.window-name')?.textContent ?? '',
        frame: rect(element),
        client: rect(element.querySelector('.qt-window-content')),
        visible: getComputedStyle(element).display !== 'none',
    })).filter((w) => w.visible && w.client.width > 0);
    const map = windows.findIndex((w) => w.title.trim() === title);
    if (map < 0)
        return undefined;
    return [windows[map], ...windows.filter((_, i) => i !== map)];
}

export async function qtWindows(page) {
    return page.evaluate(windowsByTitle, mapTitle.trim());
}

// Moves the pointer to `point`, CSS pixels in the map window's client area.
export async function pointAt(page, point) {
    const [map] = await qtWindows(page);
    await page.mouse.move(map.client.x + point.x, map.client.y + point.y);
}

// Clicks the map at `point`, as `pointAt` counts.
export async function clickAt(page, point) {
    await pointAt(page, point);
    await page.mouse.down();
    await page.mouse.up();
}
