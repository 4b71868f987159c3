// What docs/web.md says of the page as built.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { root, webBuild } from './follow.mjs';

test('docs/web.md gives the size of the page as built, to within 5%', () => {
  const doc = fs.readFileSync(path.join(root, 'docs/web.md'), 'utf8');
  const stated = doc.match(/one page of about (\d+) KB/);
  assert.ok(stated, 'docs/web.md names no size ("one page of about N KB")');
  const size = fs.statSync(path.join(webBuild, 'index.html')).size;
  const said = Number(stated[1]) * 1000;
  assert.ok(Math.abs(size - said) <= 0.05 * said,
            `the page is ${size} bytes; docs/web.md says about ${stated[1]} KB`);
});
