// The follower compiled to WebAssembly gives what the native replay gives on
// the same feeds: the listing, the events, the PGN and the exit status; and
// each board's record holds the board as the feed gave it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { follow, gamePositions, loadFollower, replay, root, scratchDir } from './follow.mjs';

const module = await loadFollower();
const scratch = scratchDir('mh-wasm-');
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// The follower's options from a case's arguments; null when the case asks
// for something other than following in.txt (help, standard input, ...).
function caseOptions(args) {
  const options = { mode: 'snapshots', tags: [] };
  let live = false;
  let occupancy = false;
  let camera = false;
  let input = false;
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === 'in.txt') input = true;
    else if (arg === '--live') live = true;
    else if (arg === '--occupancy') occupancy = true;
    else if (arg === '--camera') camera = true;
    else if (arg === '--flip' || arg === '--strict') options[arg.slice(2)] = true;
    else if (arg === '--start' || arg === '--promote') options[arg.slice(2)] = args[++i];
    else if (arg === '--tag') options.tags.push(args[++i]);
    else if (arg === '--pgn') ++i;
    else if (!['--uci', '--records', '--events', '--positions'].includes(arg)) return null;
  }
  if (!input || ((occupancy || camera) && !live)) return null;
  options.mode = occupancy ? 'occupancy' : camera ? 'camera' : live ? 'live' : 'snapshots';
  return options;
}

function e2eCases() {
  const dir = path.join(root, 'tests/e2e/replay_cases');
  const cases = [];
  for (const name of fs.readdirSync(dir).sort()) {
    const folder = path.join(dir, name);
    const has = (file) => fs.existsSync(path.join(folder, file));
    if (!has('in.txt') || has('prepare.sh') || has('stdin_from')) continue;
    const args = has('argv')
      ? fs.readFileSync(path.join(folder, 'argv'), 'utf8').split('\n').filter((a) => a !== '')
      : has('args') ? fs.readFileSync(path.join(folder, 'args'), 'utf8').trim().split(/\s+/) : ['in.txt'];
    const options = caseOptions(args);
    if (options) cases.push({ name, file: path.join(folder, 'in.txt'), options });
  }
  return cases;
}

// Feeds of the games in tests/games in every form the generator writes.
function generatedCases() {
  const cases = [];
  const games = fs.readdirSync(path.join(root, 'tests/games')).filter((f) => f.endsWith('.san')).sort();
  const forms = [
    { form: 'position texts', args: [], options: { mode: 'snapshots' } },
    { form: 'FEN', args: ['--fen'], options: { mode: 'snapshots' } },
    { form: 'every change', args: ['--placement', '--changes', '--seed', '3'], options: { mode: 'live' } },
    { form: 'every change from Black\'s side', args: ['--placement', '--changes', '--flip'], options: { mode: 'live', flip: true } },
    { form: 'occupancy', args: ['--occupancy', '--changes', '--seed', '5'], options: { mode: 'occupancy' } },
    { form: 'camera frames', args: ['--camera', '--seed', '4'], options: { mode: 'camera' } },
    { form: 'camera frames, misread and annotated',
      args: ['--camera', '--misread', '0.1', '--annotate', '--square-error', '0.05', '--seed', '6'],
      options: { mode: 'camera' } },
  ];
  for (const game of games) {
    for (const { form, args, options } of forms) {
      const file = path.join(scratch, `${game}.${cases.length}.txt`);
      fs.writeFileSync(file, gamePositions([...args, path.join(root, 'tests/games', game)]));
      cases.push({ name: `${game}, ${form}`, file, options });
    }
  }
  return cases;
}

function agree(t, { file, options }) {
  const native = replay(file, options);
  if (native.status !== 0 && native.status !== 1) {
    t.skip(`replay exits ${native.status}`);
    return;
  }
  const wasm = follow(module, fs.readFileSync(file, 'utf8'), options);
  assert.equal(wasm.listing, native.stdout, 'listing');
  assert.equal(wasm.events, replay(file, options, '--events').stdout, 'events');
  assert.equal(wasm.pgn, native.pgn, 'PGN');
  assert.equal(wasm.status, native.status, 'exit status');
}

test('the end-to-end cases of replay that follow a file', async (t) => {
  const cases = e2eCases();
  assert.ok(cases.length >= 30, `only ${cases.length} cases`);
  for (const c of cases) await t.test(c.name, (t) => agree(t, c));
});

test('the games of tests/games in every form of feed', async (t) => {
  for (const c of generatedCases()) await t.test(c.name, (t) => agree(t, c));
});

test('each record holds the board as the feed gave it and the game after it', () => {
  const score = path.join(root, 'tests/games/opera.san');
  // Settled boards: each board is the game's position.
  const fens = gamePositions(['--fen', score]).trim().split('\n');
  const settled = follow(module, fens.join('\n'), { mode: 'snapshots' });
  const boardsOf = (run) => run.records.filter((r) => !r.end);
  assert.deepEqual(boardsOf(settled).map((r) => r.fen), fens);
  assert.deepEqual(boardsOf(settled).map((r) => r.board), fens.map((f) => f.split(' ')[0]));
  // Every change, as placements: the board is the line; in occupancy, its cells.
  const placements = gamePositions(['--placement', '--changes', score]).trim().split('\n');
  const live = follow(module, placements.join('\n'), { mode: 'live' });
  assert.deepEqual(boardsOf(live).map((r) => r.board), placements);
  const cells = gamePositions(['--occupancy', '--changes', score]).trim().split('\n');
  const occupancy = follow(module, cells.join('\n'), { mode: 'occupancy' });
  const boards = boardsOf(occupancy);
  assert.deepEqual(boards.map((r) => r.board), cells.map((c) => c.replaceAll('/', '')));
  assert.ok(boards.every((r) => r.occupancy));
  // The game's position in occupancy mode is what replay's events say
  // after the last move.
  const moves = occupancy.events.trim().split('\n').map((l) => JSON.parse(l)).filter((e) => e.event === 'move');
  assert.equal(boards[boards.length - 1].fen, moves[moves.length - 1].fen);
});

test('a feed pushed a line at a time gives what the whole feed gives', () => {
  const feed = gamePositions(['--placement', '--changes', path.join(root, 'tests/games/immortal.san')]);
  const whole = follow(module, feed, { mode: 'live' });
  const follower = new module.Follower('live', '', false, false, '', '');
  for (const line of feed.split('\n')) follower.push(line);
  follower.finish();
  let events = '';
  for (let i = 0; i < follower.boards(); ++i) for (const e of follower.record(i).events) events += e.json;
  assert.equal(follower.pgn(), whole.pgn);
  follower.delete();
  assert.equal(events, whole.events);
});

test('options the follower cannot take say why, and a bad line is passed over where replay passes over it', () => {
  const problems = [
    [{ mode: 'video' }, 'no such mode: video'],
    [{ start: '8/8/8 w - - 0 1' }, /^start position: /],
    [{ promote: 'k' }, 'pawns promote to q, r, b or n'],
    [{ tags: ['Result=1-0'] }, /^tag /],
  ];
  for (const [options, problem] of problems) {
    const { problem: said } = follow(module, '', options);
    if (problem instanceof RegExp) assert.match(said, problem);
    else assert.equal(said, problem);
  }
  const fens = gamePositions(['--fen', path.join(root, 'tests/games/opera.san')]).split('\n');
  fens.splice(5, 0, 'rnbqkbnr/pppppppp/8/8 w KQkq - 0 1');
  const file = path.join(scratch, 'malformed.txt');
  fs.writeFileSync(file, fens.join('\n'));
  const native = replay(file, {});
  const wasm = follow(module, fens.join('\n'), {});
  assert.equal(native.status, 2);
  assert.equal(wasm.status, 2);
  assert.equal(wasm.error, null);
  assert.equal(wasm.passed.length, 1);
  assert.equal(native.stderr, `replay: ${file}: line ${wasm.passed[0].line}: ${wasm.passed[0].reason}\n`);
  assert.equal(wasm.listing, native.stdout);
  assert.equal(wasm.pgn, native.pgn);
  // Strict: following ends at the bad line, as replay --strict ends it.
  const strictNative = replay(file, { strict: true });
  const strict = follow(module, fens.join('\n'), { strict: true });
  assert.equal(strictNative.stderr, `replay: ${file}: line ${strict.error.line}: ${strict.error.reason}\n`);
  assert.equal(strict.records.filter((r) => !r.end).length, 5);
  assert.equal(strict.listing, strictNative.stdout);
  assert.equal(strict.pgn, strictNative.pgn);
});
