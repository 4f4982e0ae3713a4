// SPDX-License-Identifier: MIT
// The files of a page folder as the test bed's own hosts (pageserver.mjs,
// slowhost.mjs) serve them: the type each is sent as, and the file a path
// asks for.
import { stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

// .wasm must be application/wasm for the browser to compile it while it
// streams in.
const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm', '.css': 'text/css; charset=utf-8',
    '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
    '.png': 'image/png', '.gif': 'image/gif', '.txt': 'text/plain; charset=utf-8', '.ttf': 'font/ttf',
};

export const typeOf = (file) => types[extname(file)] ?? 'application/octet-stream';

const notFound = (why) => Object.assign(new Error(why), { code: 'ENOENT' });

// `file` and what stat() says of it, where it is a file; else an ENOENT
// error, which a host answers with 404.
export async function fileOf(file) {
    const about = await stat(file);
    if (!about.isFile())
        throw notFound('folder');
    return { file, about };
}

// The file that `inside`, a URL's path below the folder `root`'s own,
// names in it: a folder's index.html, nothing outside the folder.
export async function fileFor(root, inside) {
    if (!root)
        throw notFound('outside');
    const file = normalize(join(root, inside === '' || inside.endsWith('/') ? `${inside}index.html` : inside));
    if (file !== root && !file.startsWith(root + sep))
        throw notFound('outside');
    return fileOf(file);
}
