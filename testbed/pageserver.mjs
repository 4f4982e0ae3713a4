// SPDX-License-Identifier: MIT
// The static web host of the page's tests, its bench and `tools/web run`:
// a page folder over HTTP on 127.0.0.1, at a free port, as a web host
// serves it (with the ways a link fails, for the tests). The slow link's
// host (slowhost.mjs) and nginx (nginx.mjs) are the other two hosts.
//
// Usage: node testbed/pageserver.mjs FOLDER
// serves FOLDER until interrupted, and prints its address first.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { fileFor, fileOf, typeOf } from './pagefiles.mjs';
import { taken } from './processes.mjs';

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
            const [prefix, root] = folders.find(([prefix]) => path.startsWith(prefix)) ?? [];
            const { file, about } = extra[path] ? await fileOf(extra[path])
                : await fileFor(root, path.slice(prefix?.length ?? 0));
            const version = `${file} ${about.mtimeMs} ${about.size}`;
            let body = await readFile(file);
            // Browsers may keep what they fetched, but ask again each time;
            // the file's version answers whether it is still the same.
            const etag = `"${about.size}-${Math.round(about.mtimeMs)}"`;
            const headers = {
                'Content-Type': typeOf(file),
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
    taken(server.address().port);
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        served,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const [folder] = process.argv.slice(2);
    if (!folder) {
        console.error('usage: node testbed/pageserver.mjs FOLDER');
        process.exit(2);
    }
    const { url } = await startServer(resolve(folder));
    console.log(`Korvath: ${url}`);
}
