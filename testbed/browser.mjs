// SPDX-License-Identifier: MIT
// The browser session of the page's tests and bench: a static file server
// on 127.0.0.1 for a page folder, and Debian's own Chromium or Firefox ESR,
// headless, driven with puppeteer-core (testbed/package-lock.json). Every
// test and the bench start and stop them here.
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { brotliCompressSync, constants as zlib } from 'node:zlib';

const require = createRequire(new URL('./package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

export const browsers = {
    chromium: { executablePath: '/usr/bin/chromium', browser: 'chrome' },
    firefox: { executablePath: '/usr/bin/firefox-esr', browser: 'firefox' },
};

// What the page and the tests fetch; .wasm must be application/wasm for the
// browser to compile it while it streams in.
const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm', '.css': 'text/css; charset=utf-8',
    '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
    '.png': 'image/png', '.gif': 'image/gif', '.txt': 'text/plain; charset=utf-8', '.ttf': 'font/ttf',
};

// Serves `folder` at / (or each of `folder`, {'/path/': folder}, at its
// path), and each of `extra` ({'/path': file}) at its own, until close(). Files go brotli-compressed to a browser that accepts it,
// as a web host does: at `quality` 5 by default, as hosts compress on the
// fly; 11 is what a host serving files compressed ahead of time sends, and
// takes half a minute for the program. `served` counts the bytes sent, by
// path. `cut` ({'/path': 'stall' or 'reset'}) sends the first half of a
// file and then nothing more, or then drops the connection, as a link
// that dies midway. `held` ({'/path': promise}, which the caller may
// change meanwhile) answers for a file only once its promise has settled,
// as a slow link delivers it late.
export async function startServer(folder, extra = {}, { quality = 5, cut = {}, held = {} } = {}) {
    const folders = Object.entries(typeof folder === 'string' ? { '/': folder } : folder)
        .sort(([a], [b]) => b.length - a.length);
    const compressed = new Map();
    const served = new Map();
    const server = createServer(async (request, response) => {
        try {
            const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
            let file = extra[path];
            if (!file) {
                const [prefix, root] = folders.find(([prefix]) => path.startsWith(prefix)) ?? [];
                if (!root)
                    throw Object.assign(new Error('outside'), { code: 'ENOENT' });
                const inside = path.slice(prefix.length);
                file = normalize(join(root, inside === '' || inside.endsWith('/') ? `${inside}index.html` : inside));
                if (file !== root && !file.startsWith(root + sep))
                    throw Object.assign(new Error('outside'), { code: 'ENOENT' });
            }
            const about = await stat(file);
            if (!about.isFile())
                throw Object.assign(new Error('folder'), { code: 'ENOENT' });
            const version = `${file} ${about.mtimeMs} ${about.size}`;
            let body = await readFile(file);
            // Browsers may keep what they fetched, but ask again each time;
            // the file's version answers whether it is still the same.
            const etag = `"${about.size}-${Math.round(about.mtimeMs)}"`;
            const headers = {
                'Content-Type': types[extname(file)] ?? 'application/octet-stream',
                'Cache-Control': 'no-cache', ETag: etag,
            };
            if (request.headers['if-none-match'] === etag) {
                response.writeHead(304, headers).end();
                served.set(path, served.get(path) ?? 0);
                return;
            }
            if (/\bbr\b/.test(request.headers['accept-encoding'] ?? '')) {
                if (!compressed.has(version)) {
                    compressed.set(version, brotliCompressSync(body, {
                        params: { [zlib.BROTLI_PARAM_QUALITY]: quality, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
                    }));
                }
                body = compressed.get(version);
                headers['Content-Encoding'] = 'br';
            }
            headers['Content-Length'] = body.length;
            await held[path];
            response.writeHead(200, headers);
            if (cut[path] && request.method !== 'HEAD') {
                const flushed = response.write(body.subarray(0, body.length >> 1));
                if (cut[path] === 'reset') {
                    const drop = () => setTimeout(() => request.socket.destroy(), 200);
                    if (flushed)
                        drop();
                    else
                        response.once('drain', drop);
                }
                return;
            }
            response.end(request.method === 'HEAD' ? undefined : body);
            served.set(path, (served.get(path) ?? 0) + body.length);
        } catch (error) {
            response.writeHead(error.code === 'ENOENT' ? 404 : 500).end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        served,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}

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

export const mapTitle = ' Korvath v.1.0 - Portland';

// Opens Korvath at `url` in a new tab of `browser` whose page is 1280×1024
// CSS pixels at `ratio` device pixels each, and waits for the map window.
// Everything the page logs is kept in `messages`.
export async function openKorvath(browser, url, { ratio = 1, timeout = 60000 } = {}) {
    const page = await browser.newPage();
    const messages = [];
    page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => messages.push(`pageerror: ${error.message}`));
    await page.setViewport({ width: 1280, height: 1024, deviceScaleFactor: ratio });
    await page.goto(url);
    await waitForMapWindow(page, timeout);
    return { page, messages };
}

// Reloads the page opened by `openKorvath` and waits for the map window again.
export async function reloadKorvath(page, { timeout = 60000 } = {}) {
    await page.reload();
    await waitForMapWindow(page, timeout);
}

// A miss says what the page showed instead: its status line and windows.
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
