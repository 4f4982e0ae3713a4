// SPDX-License-Identifier: MIT
// The worked answers of tests/worked.tsv, by name: a position in the map
// window's own pixels and the texts shown and copied for it, in a point
// locale (point: [X, Y, pair]) and in a comma locale (comma: [X, Y, pair]).
import { readFileSync } from 'node:fs';

const rows = readFileSync(new URL('../worked.tsv', import.meta.url), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split('\t'));
const answers = new Map(rows.map(([name, x, y, ...texts]) =>
    [name, { x: Number(x), y: Number(y), point: texts.slice(0, 3), comma: texts.slice(3, 6) }]));

export function worked(name) {
    const answer = answers.get(name);
    if (!answer)
        throw new Error(`tests/worked.tsv has no answer named "${name}"`);
    return answer;
}
