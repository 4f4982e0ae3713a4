// SPDX-License-Identifier: MIT
// Korvath's page on a real web host: its folder holds every file it names,
// and nginx, configured as the docs tell hosts, serves it over https to
// Debian's Chromium and Firefox ESR, compressed ahead of time, installable,
// offline and through updates; over plain http the page says why it cannot
// copy.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { cp, mkdtemp, readdir, readFile, rm, stat, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { request } from 'node:https';
import { join } from 'node:path';
import { clickAt, launchBrowser, openKorvath } from '../../testbed/browser.mjs';
import { hostCertificate, serversOwnHeaders, sitesOwnPolicy, startNginx } from '../../testbed/nginx.mjs';
import {
    checkCopyRepair, checkFontThroughUpdate, checkOfflineLife, checkOpenThroughUpdate, chosen, enableScreenReader, extra,
    folder, newVersion, noProblems, readTexts, until, startShown, updateInPage, windowsShown,
} from './pagetesting.mjs';

describe('the page folder', () => {
    it('holds and keeps every file the page, its manifest and its worker name', async () => {
        const page = await readFile(join(folder, 'index.html'), 'utf8');
        const manifest = JSON.parse(await readFile(join(folder, 'manifest.webmanifest'), 'utf8'));
        const worker = await readFile(join(folder, 'service-worker.js'), 'utf8');
        const kept = Object.fromEntries([...worker.matchAll(/^ {4}'([^']+)': '([0-9a-f]{64})',$/gm)]
            .map(([, file, digest]) => [file, digest]));
        const named = [
            ...[...page.matchAll(/\b(?:src|href)="([^"]+)"/g)].map(([, file]) => file),
            ...manifest.icons.map((icon) => icon.src),
        ];
        assert.ok(named.length > 10, named.join());
        for (const file of named)
            assert.ok(file in kept, `${file} is kept`);
        // The folder's own address, which the manifest starts, is the page.
        assert.equal(manifest.start_url, './');
        assert.ok('index.html' in kept);
        for (const [file, digest] of Object.entries(kept)) {
            const bytes = await readFile(join(folder, file));
            assert.equal(createHash('sha256').update(bytes).digest('hex'), digest, file);
        }
        assert.ok(existsSync(join(folder, 'service-worker.js')));
    });
});

describe('the page\'s notices', () => {
    it('name every library that the Qt linked in bundled, with their licence texts', async () => {
        // The Qt it was built with, as tools/web records it beside the page.
        const qt = (await readFile(join(folder, '..', 'korvath-qt'), 'utf8')).trim();
        const bundled = (await readdir(join(qt, 'lib')))
            .map((file) => /^libQt6Bundled(.+)\.a$/.exec(file)?.[1].toLowerCase())
            .filter(Boolean);
        assert.ok(bundled.length > 0, `no bundled library in ${qt}/lib`);
        const notices = join(folder, 'licenses/qt/3rdparty');
        const list = await readFile(join(notices, 'README.txt'), 'utf8');
        // An entry's heading: "Name (id)", the id perhaps with a suffix.
        for (const library of bundled)
            assert.match(list, new RegExp(`^\\S.* \\(${library}[-a-z0-9]*\\)$`, 'm'), library);
        const texts = [...list.matchAll(/^ {2}Licence text here: (.+)$/gm)].flatMap(([, files]) => files.split(', '));
        assert.ok(texts.length >= bundled.length, texts.join());
        for (const file of texts)
            assert.ok((await stat(join(notices, file))).size > 0, file);
    });
});

describe('nginx, as the docs configure it', () => {
    let host;
    before(async () => { host = await startNginx({ '/': folder }); });
    after(async () => { await host?.close(); });

    // The host's answer for `path`, asking for `encoding`.
    const fetchFromHost = async (path, encoding, headers = {}) => {
        const { pem } = await hostCertificate();
        return new Promise((resolve, reject) => {
            const asked = request(new URL(path, host.url), {
                ca: pem, headers: { 'Accept-Encoding': encoding, ...headers },
            }, (response) => {
                let length = 0;
                response.on('data', (chunk) => { length += chunk.length; });
                response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, length }));
            });
            asked.on('error', reject);
            asked.end();
        });
    };

    // The headers the site's server block adds for every page of its own
    // reach the page's folder too.
    const hasServersOwnHeaders = async (answer, file) => {
        const own = await serversOwnHeaders();
        assert.ok(own.length > 0);
        for (const line of own) {
            const [, name, value] = line.match(/^add_header (\S+) "([^"]*)" always;$/);
            assert.equal(answer.headers[name.toLowerCase()], value, `${name} for ${file}`);
        }
    };

    it('sends the files compressed ahead of time, with their types, the site\'s headers and those a page cannot set', async () => {
        const size = async (file) => (await stat(join(folder, file))).size;
        // The program, and the rest of its font that it fetches when a text
        // needs it.
        const compressedAhead = [['korvath.wasm', 'application/wasm'], ['fonts/DejaVuSans.ttf', 'font/ttf']];
        const encodings = [['br, gzip', 'br', '.br'], ['gzip', 'gzip', '.gz'], ['identity', undefined, '']];
        for (const [file, type] of compressedAhead) {
            for (const [encoding, sent, suffix] of encodings) {
                const answer = await fetchFromHost(file, encoding);
                assert.equal(answer.status, 200, file);
                assert.equal(answer.headers['content-encoding'], sent, `${file} ${encoding}`);
                assert.equal(answer.length, await size(`${file}${suffix}`), `${file} ${encoding}`);
                assert.equal(answer.headers['content-type'], type);
                assert.equal(answer.headers['cache-control'], 'no-cache');
                assert.equal(answer.headers['x-content-type-options'], 'nosniff');
                assert.equal(answer.headers['content-security-policy'], "frame-ancestors 'none'");
                assert.match(answer.headers.vary ?? '', /Accept-Encoding/, `${file} ${encoding}`);
                await hasServersOwnHeaders(answer, file);
                const again = await fetchFromHost(file, encoding, { 'If-None-Match': answer.headers.etag });
                assert.equal(again.status, 304, `${file} ${encoding}`);
            }
        }
        for (const [file, type] of [['', 'text/html; charset=utf-8'], ['korvath.js', 'text/javascript; charset=utf-8'],
            ['manifest.webmanifest', 'application/manifest+json; charset=utf-8'], ['icons/korvath.svg', 'image/svg+xml'],
            ['map.gif', 'image/gif']]) {
            const answer = await fetchFromHost(file, 'br, gzip');
            assert.equal(answer.status, 200, file);
            assert.equal(answer.headers['content-type'], type, file);
            await hasServersOwnHeaders(answer, file);
        }
    });

    // The server block has a regular-expression location for its own
    // static files, and a policy of its own: neither reaches the page.
    it('sends every file the page loads through its own location, whatever the site\'s rules', async () => {
        const loaded = ['', 'index.html', 'start.js', 'korvath.js', 'qtloader.js', 'korvath.wasm', 'map.gif',
                        'page.css', 'manifest.webmanifest', 'service-worker.js', 'icons/korvath.svg',
                        'fonts/DejaVuSans.ttf'];
        const answers = {};
        for (const file of loaded) {
            const answer = await fetchFromHost(file, 'br, gzip');
            answers[file] = {
                status: answer.status, cache: answer.headers['cache-control'], expires: answer.headers.expires,
                policy: answer.headers['content-security-policy'],
            };
        }
        const expected = { status: 200, cache: 'no-cache', expires: undefined, policy: "frame-ancestors 'none'" };
        assert.deepEqual(answers, Object.fromEntries(loaded.map((file) => [file, expected])));
    });

    it('sends nothing of the folder but the page: no listing, not its files for the host', async () => {
        const statuses = {};
        for (const path of ['nginx.conf', 'retired/', 'retired/index.html', 'retired/service-worker.js', 'icons/',
                            'licenses/'])
            statuses[path] = (await fetchFromHost(path, 'identity')).status;
        assert.deepEqual(statuses, {
            'nginx.conf': 404, 'retired/': 404, 'retired/index.html': 404, 'retired/service-worker.js': 404,
            'icons/': 403, 'licenses/': 403,
        });
    });
});

describe('nginx, with a symbolic link in the page\'s folder', () => {
    it('follows no symbolic link', async () => {
        const work = await mkdtemp(join(tmpdir(), 'korvath-linked-'));
        const copy = join(work, 'page');
        await cp(folder, copy, { recursive: true });
        await writeFile(join(work, 'secret.txt'), 'not for the web\n');
        await symlink(join(work, 'secret.txt'), join(copy, 'secret.txt'));
        const host = await startNginx({ '/': copy });
        try {
            const { pem } = await hostCertificate();
            const status = (path) => new Promise((resolve, reject) => {
                request(new URL(path, host.url), { ca: pem }, (response) => {
                    response.resume();
                    resolve(response.statusCode);
                }).on('error', reject).end();
            });
            assert.deepEqual({ link: await status('secret.txt'), page: await status('index.html') },
                             { link: 403, page: 200 });
        } finally {
            await host.close();
            await rm(work, { recursive: true, force: true });
        }
    });
});

for (const browserName of chosen) {
    describe(`${browserName}, on nginx`, () => {
        let host;
        let browser;
        before(async () => {
            host = await startNginx({ '/': folder }, extra);
            browser = await launchBrowser(browserName, { trusting: await hostCertificate() });
        });
        after(async () => {
            await browser?.close();
            await host?.close();
        });

        // The mistake the docs warn of: the site's own policy repeated in
        // the page's location, enforced beside the page's, without
        // 'wasm-unsafe-eval'.
        it('says so where the server sends its own Content-Security-Policy for the page', async () => {
            const own = await startNginx({ '/': folder }, {},
                { inLocation: `add_header Content-Security-Policy "${sitesOwnPolicy}" always;` });
            try {
                const page = await browser.newPage();
                await page.goto(own.url);
                const sentence = await page.waitForFunction(() => {
                    const failed = document.getElementById('failed');
                    return !failed.hidden && failed.textContent;
                }, { timeout: 30000, polling: 100 });
                assert.equal(await sentence.jsonValue(), 'Korvath could not start: the web server sends a '
                    + 'Content-Security-Policy that does not allow its program to run (its script-src lacks '
                    + '\'wasm-unsafe-eval\'). The page brings its own policy: the server\'s should not be sent for '
                    + 'the page\'s files.');
                await page.close();
            } finally {
                await own.close();
            }
        });

        it('starts from the program compressed ahead of time, and is installable', async () => {
            const { page, messages } = await openKorvath(browser, host.url);
            const program = await page.evaluate(() => {
                const [entry] = performance.getEntriesByName(new URL('korvath.wasm', location.href).href);
                return { encoded: entry.encodedBodySize, decoded: entry.decodedBodySize };
            });
            assert.deepEqual(program, {
                encoded: (await stat(join(folder, 'korvath.wasm.br'))).size,
                decoded: (await stat(join(folder, 'korvath.wasm'))).size,
            });
            // The browser's own judgement, once the worker has the page
            // (Chromium's; Firefox offers no installing of pages).
            await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker', 60000);
            if (browserName === 'chromium') {
                const session = await page.createCDPSession();
                const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
                await session.detach();
                assert.deepEqual(installabilityErrors, []);
            }
            noProblems(messages);
            await page.close();
        });

        it('works offline after the first visit, keeps to its own copy, and takes only whole versions', async () => {
            await checkOfflineLife(browser, (folders) => startNginx(folders, extra));
        });

        it('sends the players of a retired folder on, and leaves nothing of it behind', async () => {
            const old = await mkdtemp(join(tmpdir(), 'korvath-page-'));
            const moved = await mkdtemp(join(tmpdir(), 'korvath-page-'));
            let own;
            try {
                await cp(folder, old, { recursive: true });
                await cp(folder, moved, { recursive: true });
                own = await startNginx({ '/old/': old, '/new/': moved });
                const [before, after] = [new URL('old/', own.url).href, new URL('new/', own.url).href];
                const { page, messages } = await openKorvath(browser, before);
                await until(() => page.evaluate(async (scope) => navigator.serviceWorker.controller !== null
                    && (await caches.keys()).some((name) => name.startsWith(`korvath ${scope} `)
                        && name !== `korvath ${scope} pages`), before),
                'the old folder\'s copy', 60000);

                // The old folder holds only what a retired one serves, the new
                // address written in.
                await rm(old, { recursive: true, force: true });
                await cp(join(folder, 'retired'), old, { recursive: true });
                const moving = await readFile(join(old, 'index.html'), 'utf8');
                await writeFile(join(old, 'index.html'), moving.replaceAll('https://korvath.example.org/', after));
                await page.evaluate(async (scope) => (await navigator.serviceWorker.getRegistration(scope)).update(),
                    before);
                await until(() => page.url() === after, 'the player to be sent on', 60000);
                await startShown(page, 'the map window at the new address');
                assert.deepEqual(await page.evaluate(async (scope) => [
                    (await caches.keys()).filter((name) => name.startsWith(`korvath ${scope} `)),
                    (await navigator.serviceWorker.getRegistration(scope))?.scope ?? null,
                ], before), [[], null]);
                noProblems(messages);
                await page.close();
            } finally {
                await own?.close();
                await rm(old, { recursive: true, force: true });
                await rm(moved, { recursive: true, force: true });
            }
        });

        it('keeps nothing of a version it has no room for, and says so', { skip: browserName !== 'chromium' }, async () => {
            // A site of its own, whose room Chromium's DevTools set, short of
            // the page's megabytes.
            const own = await startNginx({ '/': folder });
            try {
                const page = await browser.newPage();
                const messages = [];
                page.on('console', (message) => messages.push(`${message.type()}: ${message.text()}`));
                page.on('pageerror', (error) => messages.push(`pageerror: ${error.message}`));
                const session = await page.createCDPSession();
                await session.send('Storage.overrideQuotaForOrigin',
                    { origin: new URL(own.url).origin, quotaSize: 1024 * 1024 });
                await page.goto(own.url);
                await startShown(page, 'the map window');
                await until(() => messages.find((message) =>
                    /^warn(ing)?: Korvath could not keep this version for use offline: .*quota/i.test(message)),
                'the page to say it has no room', 60000);
                assert.deepEqual(await page.evaluate(async () => (await caches.keys())
                    .filter((name) => name.startsWith('korvath'))), []);
                noProblems(messages);
                await session.detach();
                await page.close();
            } finally {
                await own.close();
            }
        });

        // The rest of the font goes over to a new version where there is
        // room for it; where there is room for the version alone, the
        // version is kept without it.
        it('keeps a new version without the rest of the font where it has no room for both', { skip: browserName !== 'chromium' }, async () => {
            const copy = await mkdtemp(join(tmpdir(), 'korvath-page-'));
            const font = 'fonts/DejaVuSans.ttf';
            let own;
            try {
                await cp(folder, copy, { recursive: true });
                own = await startNginx({ '/': copy });
                const { page, messages } = await openKorvath(browser, own.url);
                const copies = () => page.evaluate(async (scope) => {
                    const registration = await navigator.serviceWorker.getRegistration(scope);
                    if (!navigator.serviceWorker.controller || registration?.installing || registration?.waiting)
                        return undefined;
                    const kept = {};
                    for (const name of await caches.keys()) {
                        if (name.startsWith(`korvath ${scope} `) && name !== `korvath ${scope} pages`) {
                            kept[name.slice(`korvath ${scope} `.length)] = (await (await caches.open(name)).keys())
                                .map((request) => request.url.slice(scope.length)).filter((file) => file.startsWith('fonts/'));
                        }
                    }
                    return kept;
                }, own.url);
                await until(async () => Object.keys((await copies()) ?? {}).length === 1, 'the first copy', 60000);
                await page.evaluate(async (file) => (await fetch(file)).arrayBuffer(), font);
                const [built] = Object.keys(await until(async () => {
                    const kept = await copies();
                    return kept && Object.values(kept).some((files) => files.includes(font)) && kept;
                }, 'the font to be kept', 60000));
                // Room for this version and the next one's files, not for the
                // next one's font too.
                const { usage } = await page.evaluate(() => navigator.storage.estimate());
                const size = (await stat(join(copy, font))).size;
                const session = await page.createCDPSession();
                await session.send('Storage.overrideQuotaForOrigin',
                    { origin: new URL(own.url).origin, quotaSize: 2 * usage - Math.round(size / 2) });
                const css = await readFile(join(copy, 'page.css'), 'utf8');
                await newVersion(copy, 'next', { 'page.css': `${css}\n/* next */\n` });
                assert.equal(await page.evaluate(updateInPage, own.url), 'activated');
                await until(() => messages.find((message) => /^warn(ing)?: Korvath kept this version for use offline without fonts\/DejaVuSans\.ttf, which it fetches again when needed: .*quota/i.test(message)),
                            'the page to say it kept the version without the font', 30000);
                await page.reload();
                await startShown(page, 'the map window of the next version');
                assert.deepEqual(await until(async () => {
                    const kept = await copies();
                    return kept && !(built in kept) && kept;
                }, 'the next version alone', 60000), { next: [] });
                noProblems(messages, (message) => /without fonts\/DejaVuSans\.ttf/.test(message));
                await session.detach();
                await page.close();
            } finally {
                await own?.close();
                await rm(copy, { recursive: true, force: true });
            }
        });

        it('keeps a page open through an update in another tab on the version it started with', async () => {
            await checkOpenThroughUpdate(browser, (folders) => startNginx(folders, extra));
        });

        for (const [how, fontChanged] of [['left as it was', false], ['changed', true]]) {
            it(`gives a page open through an update its own version's font, the font ${how}`, async () => {
                await checkFontThroughUpdate(browser, (folders) => startNginx(folders, extra), fontChanged);
            });
        }

        it('keeps its copy whole through a rewritten worker, lost files and a new version, with the host\'s headers', async () => {
            await checkCopyRepair(browser, (folders) => startNginx(folders, extra));
        });

        // Hosts with rules of their own for the folder's address: the
        // worker keeps index.html all the same, and answers the folder's
        // address from it.
        for (const [tag, directives, opened] of [
            ['without a directory index', 'index none.html;', 'index.html'],
            ['redirecting index.html to the folder', 'if ($request_uri = /index.html) { return 301 /; }', ''],
        ]) {
            it(`works offline on a host ${tag}`, async () => {
                const own = await startNginx({ '/': folder }, {}, { directives });
                try {
                    const { page, messages } = await openKorvath(browser, new URL(opened, own.url).href);
                    await until(() => page.evaluate(async () => navigator.serviceWorker.controller !== null
                        && (await caches.keys()).some((name) => name.startsWith('korvath ') && !name.endsWith(' pages'))),
                    'the worker', 60000);
                    await own.close();
                    for (const address of ['', 'index.html']) {
                        await page.goto(new URL(address, own.url).href);
                        await startShown(page, `the map window at /${address}`);
                    }
                    noProblems(messages);
                    await page.close();
                } finally {
                    await own.close();
                }
            });
        }

        // The worker keeps what the page has just downloaded, and the
        // program takes the map the page has shown: a first visit sends
        // each of the page's scripts, its map and its program once, from a host
        // that confirms a copy by its ETag as from one that answers no
        // conditional requests, which would send them all again.
        for (const [tag, directives] of [
            ['that confirms copies by their ETag', ''],
            ['that answers no conditional requests', 'etag off; if_modified_since off;'],
        ]) {
            it(`sends each file once on a first visit, from a host ${tag}`, async () => {
                const own = await startNginx({ '/': folder }, {}, { directives });
                try {
                    const { page, messages } = await openKorvath(browser, own.url);
                    await until(() => page.evaluate(async () => navigator.serviceWorker.controller !== null
                        && (await caches.keys()).some((name) => name.startsWith('korvath ') && !name.endsWith(' pages'))),
                    'the worker', 60000);
                    const bodies = {};
                    const answers = await own.answers();
                    for (const { status, path } of answers) {
                        if (status === 200)
                            bodies[path] = (bodies[path] ?? 0) + 1;
                    }
                    const files = ['/korvath.wasm', '/korvath.js', '/qtloader.js', '/start.js', '/page.css', '/map.gif'];
                    assert.deepEqual(Object.fromEntries(files.map((file) => [file, bodies[file]])),
                        Object.fromEntries(files.map((file) => [file, 1])),
                        `bodies sent: ${JSON.stringify(bodies)}; all that ${own.url} answered: `
                        + answers.map(({ status, path }) => `${status} ${path}`).join(', '));
                    noProblems(messages);
                    await page.close();
                } finally {
                    await own.close();
                }
            });
        }

        it('says why it cannot copy on a page that is not secure', async () => {
            const address = `http://korvath.test:${host.httpPort}/`;
            const { page, messages } = await openKorvath(browser, address);
            assert.equal(await page.evaluate(() => window.isSecureContext), false);
            await enableScreenReader(page);
            await clickAt(page, { x: 300, y: 160 });
            await windowsShown(page, 2, 'the failure');
            const text = await until(async () => (await readTexts(page, browserName))
                .find((t) => t.value.startsWith('Could not copy'))?.value, 'the failure\'s text');
            assert.equal(text, 'Could not copy to the clipboard: browsers let a page copy only when it is opened '
                + 'over https, or from this machine. Open Korvath at an https address to copy.');
            noProblems(messages);
            await page.close();
        });
    });
}
