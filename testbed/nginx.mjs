// SPDX-License-Identifier: MIT
// A real web host for the page's tests: Debian's nginx, serving page
// folders over https with a certificate made for the run, and over plain
// http beside it, set up as the docs tell a site's administrator: the
// folder's nginx.conf copied out of it and included in the location that
// docs/browser.md shows, word for word but for its paths, under a server
// block that holds what real sites' do (headers of its own, a policy of
// its own, a regular-expression location for its static files), with gzip
// on as Debian's nginx.conf has it. Every test that needs it starts and
// stops it here.
import { spawn, execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort } from './processes.mjs';

const brotliModule = '/usr/lib/nginx/modules/ngx_http_brotli_static_module.so';

// The location docs/browser.md gives for the page, with the paths it names.
const documentedLocation = (async () => {
    const docs = await readFile(new URL('../docs/browser.md', import.meta.url), 'utf8');
    const block = docs.match(/```nginx\n(location \^~ \/korvath\/ \{\n[^`]*?\n\})\n```/)?.[1];
    if (!block)
        throw new Error('docs/browser.md shows no nginx location for the page');
    return block;
})();

// The documented location for the page folder `folder` at `path`, with its
// snippet at `snippet`, with the lines `added` at its end; and the headers
// it repeats, which are the server's.
async function locationFor(path, folder, snippet, added) {
    let block = await documentedLocation;
    if (added)
        block = block.replace(/\n\}$/, `\n    ${added}\n}`);
    for (const [written, actual] of [['location ^~ /korvath/ {', `location ^~ ${path} {`],
        ['alias /srv/korvath/;', `alias ${folder}/;`],
        ['include /etc/nginx/snippets/korvath.conf;', `include ${snippet};`]]) {
        if (!block.includes(written))
            throw new Error(`docs/browser.md's nginx location has no "${written}"`);
        block = block.replace(written, actual);
    }
    return block;
}

// The site's own policy, for its own pages, and its rule for its own
// static files, as many a site's server block has them.
export const sitesOwnPolicy = "default-src 'self'";
const sitesOwnRules = [
    `add_header Content-Security-Policy "${sitesOwnPolicy}" always;`,
    'location ~* \\.(css|js|gif|png|svg|wasm|ttf|webmanifest)$ { expires 1y; }',
];

export async function serversOwnHeaders() {
    return (await documentedLocation).split('\n').map((line) => line.trim())
        .filter((line) => line.startsWith('add_header '));
}

// The certificate of every nginx of this run, for 127.0.0.1: made once,
// so that a browser told to trust it trusts every host started after.
let made;
export function hostCertificate() {
    made ??= (async () => {
        const keep = mkdtempSync(join(tmpdir(), 'korvath-certificate-'));
        process.on('exit', () => rmSync(keep, { recursive: true, force: true }));
        const certificate = join(keep, 'certificate.pem');
        const key = join(keep, 'key.pem');
        execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
            '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
            '-keyout', key, '-out', certificate], { stdio: 'ignore' });
        const pem = await readFile(certificate, 'utf8');
        const spki = createHash('sha256').update(new X509Certificate(pem).publicKey
            .export({ type: 'spki', format: 'der' })).digest('base64');
        return { certificate, key, pem, spki };
    })();
    return made;
}

// Starts nginx with each of `folders` ({'/path/': folder}) served at its
// path, and each of `extra` ({'/path': file}) at its own; `directives` go
// into the server's block, as a host's own rules, and `inLocation` into
// each page folder's location, as an administrator may add them (the
// site's policy repeated there, say). Gives the https and http
// addresses (url, and httpPort for the plain one), answers() (what it has
// answered so far: each request's status, path and body bytes), and
// close().
export async function startNginx(folders, extra = {}, { directives = '', inLocation = '' } = {}) {
    const { certificate, key } = await hostCertificate();
    const work = await mkdtemp(join(tmpdir(), 'korvath-nginx-'));
    await mkdir(join(work, 'snippets'));
    const locations = [];
    for (const [index, [path, folder]] of Object.entries(folders).entries()) {
        const snippet = join(work, 'snippets', `korvath-${index}.conf`);
        await copyFile(join(folder, 'nginx.conf'), snippet);
        locations.push(await locationFor(path, folder, snippet, inLocation));
    }
    for (const [path, file] of Object.entries(extra))
        locations.push(`location = ${path} { alias ${file}; }`);
    const own = (await serversOwnHeaders()).join('\n        ');
    for (let attempt = 0; ; ++attempt) {
        const [https, http] = [await freePort(), await freePort()];
        await writeFile(join(work, 'nginx.conf'), `
${existsSync(brotliModule) ? `load_module ${brotliModule};` : ''}
daemon off;
master_process off;
pid ${work}/nginx.pid;
error_log ${work}/error.log warn;
events {}
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    gzip on;
    log_format answers '$status $request_uri $body_bytes_sent';
    access_log ${work}/answers.log answers;
    client_body_temp_path ${work}/body;
    proxy_temp_path ${work}/proxy;
    fastcgi_temp_path ${work}/fastcgi;
    uwsgi_temp_path ${work}/uwsgi;
    scgi_temp_path ${work}/scgi;
    server {
        listen 127.0.0.1:${https} ssl;
        listen 127.0.0.1:${http};
        http2 on;
        ssl_certificate ${certificate};
        ssl_certificate_key ${key};
        ${own}
        ${sitesOwnRules.join('\n        ')}
        ${directives}
        ${locations.join('\n').replaceAll('\n', '\n        ')}
    }
}
`);
        const nginx = spawn('/usr/sbin/nginx', ['-p', work, '-c', join(work, 'nginx.conf')],
            { stdio: ['ignore', 'ignore', 'pipe'] });
        let said = '';
        nginx.stderr.on('data', (data) => { said += data; });
        const ended = new Promise((resolve) => nginx.on('exit', resolve));
        // Up once it answers; a port taken in the meantime ends it at once.
        const up = await Promise.race([ended.then(() => false), (async () => {
            for (let i = 0; i < 100; ++i) {
                try {
                    await fetch(`http://127.0.0.1:${http}/`);
                    return true;
                } catch {
                    await new Promise((resolve) => setTimeout(resolve, 50));
                }
            }
            return false;
        })()]);
        if (!up) {
            nginx.kill();
            const log = await readFile(join(work, 'error.log'), 'utf8').catch(() => '');
            if (attempt < 3 && /Address already in use/.test(log + said))
                continue;
            await rm(work, { recursive: true, force: true });
            throw new Error(`nginx did not start: ${said}${log}`);
        }
        return {
            url: `https://127.0.0.1:${https}/`,
            httpPort: http,
            answers: async () => (await readFile(join(work, 'answers.log'), 'utf8').catch(() => ''))
                .split('\n').filter(Boolean).map((line) => {
                    const [status, path, bytes] = line.split(' ');
                    return { status: Number(status), path, bytes: Number(bytes) };
                }),
            close: async () => {
                if (nginx.exitCode === null && nginx.signalCode === null) {
                    nginx.kill('SIGQUIT');
                    await ended;
                }
                await rm(work, { recursive: true, force: true });
            },
        };
    }
}
