// What the tests share: where the builds are, the project's programs, and
// the WebAssembly follower run on a feed the way replay runs on a file,
// giving what replay prints (the listing or the events), the PGN and the
// exit status.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const nativeBuild = process.env.MH_BUILD || path.join(root, 'build');
export const webBuild = process.env.MH_WEB_BUILD || path.join(root, 'build-web');

export function scratchDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Boards of a game from the project's generator (tools/game_positions.cpp).
export function gamePositions(args) {
  return execFileSync(path.join(nativeBuild, 'game_positions'), args, { encoding: 'utf8' });
}

// replay's command-line options for a follower's options.
export function replayOptions(options) {
  const args = [];
  if (options.mode === 'live') args.push('--live');
  if (options.mode === 'occupancy') args.push('--live', '--occupancy');
  if (options.mode === 'camera') args.push('--live', '--camera');
  if (options.flip) args.push('--flip');
  if (options.strict) args.push('--strict');
  if (options.start) args.push('--start', options.start);
  if (options.promote) args.push('--promote', options.promote);
  for (const tag of options.tags || []) args.push('--tag', tag);
  return args;
}

// The native replay on a file: its listing (or with form '--events' its
// JSON lines), what it wrote to standard error, its PGN and exit status.
export function replay(file, options, form = null) {
  const dir = scratchDir('mh-replay-');
  try {
    const pgnPath = path.join(dir, 'games.pgn');
    const args = [...replayOptions(options), ...(form ? [form] : []), '--pgn', pgnPath, file];
    const run = spawnSync(path.join(nativeBuild, 'replay'), args, { encoding: 'utf8' });
    const pgn = fs.existsSync(pgnPath) ? fs.readFileSync(pgnPath, 'utf8') : null;
    return { stdout: run.stdout, stderr: run.stderr, status: run.status, pgn };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export async function loadFollower() {
  const require = createRequire(import.meta.url);
  const create = require(path.join(webBuild, 'follower.js'));
  return create();
}

// The follower of the page on a whole feed: every record (the boards', then
// the end's), and what replay would print of them.
export function follow(module, text, options = {}) {
  const mode = options.mode || 'snapshots';
  const follower = new module.Follower(mode, options.start || '', !!options.flip, !!options.strict,
                                       options.promote || '', (options.tags || []).join('\n'));
  try {
    const problem = follower.problem();
    if (problem) return { problem };
    const pushed = follower.push(text);
    follower.finish();
    const records = [];
    for (let i = 0; i < follower.boards(); ++i) records.push(follower.record(i));
    let listing = records.length && records[0].turned_round
      ? "# boards seen from Black's side: turned round\n" : '';
    let events = '';
    let unexplained = 0;
    for (const record of records) {
      for (const event of record.events) {
        listing += event.listing;
        events += event.json;
        const fields = JSON.parse(event.json);
        if (fields.event !== 'summary') continue;
        unexplained = fields.unexplained;
        if (mode !== 'snapshots') {
          listing += `summary: observations ${fields.observations}, ` +
                     `unexplained boards passed over ${fields.passed_over}\n`;
        }
      }
    }
    const passed = [...pushed.passed];
    const status = pushed.error || passed.length ? 2 : unexplained > 0 ? 1 : 0;
    return { records, error: pushed.error, passed, listing, events, pgn: follower.pgn(), status };
  } finally {
    follower.delete();
  }
}
