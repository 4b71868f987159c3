// The page in Chromium, opened from disk: feeds pasted and followed as a
// person would, checked against the native replay on the same feeds.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { gamePositions, replay, root, scratchDir, webBuild } from './follow.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const scratch = scratchDir('mh-page-');
const games = path.join(root, 'tests/games');
let context;
let page;
const pageErrors = [];

before(async () => {
  context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1366, height: 900 },
  });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(pathToFileURL(path.join(webBuild, 'index.html')).href);
  await page.waitForSelector('#follow:not([disabled])');
});

after(async () => {
  await context?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  assert.deepEqual(pageErrors, [], 'errors in the page');
});

// A feed written to a file (for replay) and pasted into the page.
// The squares where two FEN placements differ, by name, sorted.
function differingSquares(a, b) {
  const cells = (placement) => placement.split(' ')[0].split('/')
    .map((rank) => rank.replace(/[1-8]/g, (n) => '-'.repeat(Number(n)))).join('');
  const [from, to] = [cells(a), cells(b)];
  const squares = [];
  for (let i = 0; i < 64; ++i)
    if (from[i] !== to[i]) squares.push('abcdefgh'[i % 8] + (8 - Math.floor(i / 8)));
  return squares.sort();
}

function feedFile(name, text) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, text);
  return file;
}

async function followOnPage(file, mode) {
  await page.fill('#feed', fs.readFileSync(file, 'utf8'));
  await page.selectOption('#mode', mode);
  await page.click('#follow');
  await page.waitForFunction(() => !document.querySelector('#slider').disabled ||
                                   !document.querySelector('#error').hidden);
}

// The events replay --events writes for the feed.
function nativeEvents(file, options) {
  return replay(file, options, '--events').stdout.trim().split('\n').map((line) => JSON.parse(line));
}

const slider = () => page.$eval('#slider', (s) => Number(s.value));
const gameFen = () => page.textContent('#game-fen');
const marked = (board) =>
  page.$$eval(`#${board} rect.mark`, (rects) => rects.map((r) => r.dataset.square).sort());

async function moveEntries() {
  return page.$$eval('#moves button.move-entry', (buttons) => buttons.map((b) => ({
    record: Number(b.dataset.record),
    san: b.querySelector('.san').textContent,
    correction: b.classList.contains('correction'),
    inferred: b.classList.contains('inferred'),
  })));
}

async function goTo(index) {
  await page.$eval('#slider', (s, i) => {
    s.value = String(i);
    s.dispatchEvent(new Event('input'));
  }, index);
}

test('a settled game: the PGN is replay\'s, and the move list, the slider and the board agree', async () => {
  const file = feedFile('opera.txt', gamePositions(['--fen', path.join(games, 'opera.san')]));
  await followOnPage(file, 'snapshots');
  assert.equal(await page.textContent('#pgn'), replay(file, {}).pgn);

  const boards = fs.readFileSync(file, 'utf8').trim().split('\n').length;
  assert.equal(await page.$eval('#slider', (s) => Number(s.max)), boards - 1);
  const moves = nativeEvents(file, {}).filter((e) => e.event === 'move');
  const entries = await moveEntries();
  assert.deepEqual(entries.map((e) => e.san), moves.map((m) => m.san));
  // Each entry goes to its board: the slider moves there, the game shows
  // the position after that move, and the entry is the current one.
  for (const [i, entry] of entries.entries()) {
    await page.click(`#moves button.move-entry >> nth=${i}`);
    assert.equal(await slider(), entry.record);
    assert.equal(await gameFen(), moves[i].fen);
    assert.deepEqual(await page.$$eval('#moves button.move-entry.now .san', (b) => b.map((s) => s.textContent)),
                     [entry.san]);
  }
  // Keys step through the boards; the list follows the slider.
  await page.click('#game-board');
  await page.keyboard.press('Home');
  assert.equal(await slider(), 0);
  assert.equal(await page.$$eval('#moves button.move-entry.now', (b) => b.length), 0);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await slider(), 2);
  assert.equal(await page.$eval('#moves button.now .san', (s) => s.textContent), moves[1].san);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.$eval('#moves button.now .san', (s) => s.textContent), moves[0].san);
  assert.equal(await page.textContent('#where'), `Board 2 of ${boards} · line 2`);
  await page.keyboard.press('End');
  assert.equal(await slider(), boards - 1);
  assert.equal(await page.$eval('#state', (s) => s.className), 'state in_step');

  // The download link holds the same PGN.
  const downloaded = await page.$eval('#download', async (a) => (await fetch(a.href)).text());
  assert.equal(downloaded, await page.textContent('#pgn'));
});

// The moves each game holds once the events are applied (docs/events.md).
function playedSans(events) {
  const games = new Map();
  for (const e of events) {
    if (e.event === 'new_game') games.set(e.game, []);
    else if (e.event === 'move' || e.event === 'correction') games.get(e.game).splice(e.ply - 1, Infinity, e.san);
    else if (e.event === 'takeback') games.get(e.game).length = e.ply;
    else if (e.event === 'resume') games.delete(e.dropped);
  }
  return [...games.values()].flat();
}

async function showEveryChange(on) {
  if (await page.isChecked('#every-change') !== on) await page.click('#every-change');
}

test('a feed of every change: the moves played, and on request every correction, are replay\'s; a move under way is marked', async () => {
  const file = feedFile('century.txt',
                        gamePositions(['--placement', '--changes', '--seed', '2', '--slide', '1',
                                               path.join(games, 'century.san')]));
  await followOnPage(file, 'live');
  assert.equal(await page.textContent('#pgn'), replay(file, { mode: 'live' }).pgn);
  const events = nativeEvents(file, { mode: 'live' });
  // The moves played: as many as the game's, no correction among them.
  const played = await moveEntries();
  assert.deepEqual(played.map((e) => e.san), playedSans(events));
  assert.ok(played.every((e) => !e.correction));
  assert.equal(played.length, events.find((e) => e.event === 'game_end').plies);
  // Every change on request: each move and correction as the feed gave it.
  await showEveryChange(true);
  const entries = await moveEntries();
  const shown = events.filter((e) => e.event === 'move' || e.event === 'correction');
  assert.deepEqual(entries.map((e) => [e.san, e.correction]), shown.map((e) => [e.san, e.event === 'correction']));
  assert.ok(entries.some((e) => e.correction), 'the feed has corrections');
  await showEveryChange(false);

  // The first board where a piece is lifted: a move under way, the squares
  // where it differs from the board before marked.
  const underWay = events.find((e) => e.event === 'state' && e.state === 'move_under_way');
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const lifted = differingSquares(lines[underWay.line - 2], lines[underWay.line - 1]);
  assert.ok(lifted.length > 0);
  await goTo(underWay.line - 1);
  assert.equal(await page.$eval('#state', (s) => s.className), 'state move_under_way');
  assert.deepEqual(await marked('seen-board'), lifted);
  assert.equal(await page.$$eval('#fixes li', (items) => items.length), lifted.length);
});

test('an occupancy feed opened as a file: the PGN is replay\'s', async () => {
  const file = feedFile('evergreen.txt',
                        gamePositions(['--occupancy', '--changes', path.join(games, 'evergreen.san')]));
  await page.selectOption('#mode', 'occupancy');
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => document.querySelector('#feed').value !== '' &&
                                   !document.querySelector('#slider').disabled);
  const native = replay(file, { mode: 'occupancy' });
  assert.equal(native.status, 0);
  assert.equal(await page.textContent('#pgn'), native.pgn);
  // The board seen shows tokens, not pieces.
  assert.equal(await page.$$eval('#seen-board use', (uses) => uses.every((u) => u.getAttribute('href') === '#pc-x')), true);
});

test('a camera\'s frames: the moves and the PGN (with how long each move took) are replay\'s; the board seen is the frame', async () => {
  const frames = gamePositions(['--camera', '--random', '12', '--misread', '0.1', '--seed', '3']);
  const file = feedFile('camera.txt', frames);
  await followOnPage(file, 'camera');
  const native = replay(file, { mode: 'camera' });
  assert.equal(native.status, 0);
  assert.equal(await page.textContent('#pgn'), native.pgn);
  assert.match(native.pgn, /\[%emt /);
  const moves = nativeEvents(file, { mode: 'camera' }).filter((e) => e.event === 'move');
  assert.equal(moves.length, 12);
  assert.deepEqual((await moveEntries()).map((e) => e.san), moves.map((m) => m.san));

  // A frame the camera misread (its placement no position of the game) is
  // drawn as it was read, the squares where it differs from the game marked.
  const lines = frames.trim().split('\n');
  const positions = new Set(['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR', ...moves.map((m) => m.fen.split(' ')[0])]);
  const misread = lines.findIndex((line, i) => i > 0 && !positions.has(line.split(' ')[1]));
  assert.ok(misread > 0, 'the feed has a misread frame');
  await goTo(misread);
  const frame = lines[misread].split(' ')[1];
  assert.equal(await page.$$eval('#seen-board use:not(.ghost)', (uses) => uses.map((u) => u.getAttribute('href').slice(4)).join('')),
               frame.replace(/[/1-8]/g, ''));
  assert.deepEqual(await marked('seen-board'), differingSquares(await gameFen(), frame));
});

test('each sample sets its mode and is followed as replay follows it', async () => {
  const samples = fs.readdirSync(path.join(root, 'web/samples')).sort();
  assert.equal(await page.$$eval('#sample option', (o) => o.length - 1), samples.length);
  const flags = { snapshots: {}, live: { mode: 'live' }, occupancy: { mode: 'occupancy' }, camera: { mode: 'camera' } };
  for (const sample of samples) {
    const [name, mode] = sample.split('.');
    await page.selectOption('#sample', name);
    await page.waitForFunction((m) => document.querySelector('#mode').value === m, mode);
    assert.equal(await page.textContent('#pgn'), replay(path.join(root, 'web/samples', sample), flags[mode]).pgn, sample);
  }
});

test('faults: the diagnosis in words, the squares marked on the board seen', async () => {
  // A settled feed with a pawn missing from one board.
  const glitch = path.join(root, 'tests/e2e/replay_cases/glitch/in.txt');
  await followOnPage(glitch, 'snapshots');
  const unexplained = nativeEvents(glitch, {}).find((e) => e.event === 'unexplained');
  const note = replay(glitch, {}).stderr.match(/step \d+: (.*)\n/)[1];
  assert.deepEqual(await page.$$eval('#diagnoses button', (b) => b.map((x) => x.firstChild.textContent)), [note]);
  await page.click('#diagnoses button');
  assert.equal(await page.textContent('#notes'), note);
  assert.deepEqual(await marked('seen-board'), unexplained.squares.map((s) => s.square).sort());
  assert.ok((await moveEntries()).some((e) => e.inferred), 'the moves after the fault are inferred');
  await showEveryChange(true);
  assert.equal(await page.$$eval('#moves button.fault', (b) => b.length), 1);
  await showEveryChange(false);

  // A live board with a knight set down on a square no move reaches: out of
  // step at that board, with the squares to put right.
  const stays = path.join(root, 'tests/e2e/replay_cases/live_fault_stays/in.txt');
  await followOnPage(stays, 'live');
  const events = nativeEvents(stays, { mode: 'live' });
  const out = events.find((e) => e.event === 'state' && e.state === 'out_of_step');
  await goTo(out.line - 1);
  assert.equal(await page.$eval('#state', (s) => s.className), 'state out_of_step');
  assert.deepEqual(await marked('seen-board'), out.squares.map((s) => s.square).sort());
  assert.deepEqual(await page.$$eval('#fixes li', (items) => items.map((i) => i.textContent)),
                   ['g1: put a white knight there', 'g3: take a white knight off']);
  const liveNote = replay(stays, { mode: 'live' }).stderr.match(/step \d+: (.*)\n/)[1];
  assert.equal(await page.$eval('#diagnoses button', (b) => b.firstChild.textContent), liveNote);
  assert.equal(await page.textContent('#pgn'), replay(stays, { mode: 'live' }).pgn);
});

test('a line that is not a board is passed over as replay passes it over; a first board refused is said in the page\'s words', async () => {
  const lines = gamePositions(['--fen', path.join(games, 'special.san')]).split('\n');
  lines.splice(4, 0, 'not a board');
  const file = feedFile('bad.txt', lines.join('\n'));
  await followOnPage(file, 'snapshots');
  const native = replay(file, {});
  const [, line, reason] = native.stderr.match(/: line (\d+): (.*)\n/);
  assert.equal(await page.$eval('#error', (e) => e.hidden), true);
  assert.deepEqual(await page.$$eval('#diagnoses button', (b) => b.map((x) => x.textContent)),
                   [`${reason}line ${line}: passed over`]);
  assert.equal(await page.textContent('#pgn'), native.pgn);

  // A first board the follower refuses: nothing is followed, and the page
  // says so in its own words (its options, not replay's flags).
  const refused = path.join(root, 'tests/e2e/replay_cases/occupancy_first_board_not_the_start/in.txt');
  await page.fill('#feed', fs.readFileSync(refused, 'utf8'));
  await page.selectOption('#mode', 'occupancy');
  await page.click('#follow');
  const said = replay(refused, { mode: 'occupancy' }).stderr.match(/: line (\d+): (.*)\n/);
  assert.match(said[2], /--start FEN/);
  assert.equal(await page.textContent('#error'),
               `Line ${said[1]}: ${said[2].replace('--start FEN', 'Start from')}`);
  assert.equal(await page.textContent('#state'), 'Nothing followed');
  assert.equal(await page.$$eval('#moves button', (b) => b.length), 0);
  assert.equal(await page.textContent('#pgn'), '');
  await page.selectOption('#mode', 'snapshots');
});

test('the wrong mode: an occupancy feed in Live mode is said in the mode menu\'s words, with a hint; Follow on an empty box clears the last results', async () => {
  const file = path.join(root, 'web/samples/evergreen.occupancy.txt');
  await followOnPage(file, 'live');
  const error = await page.textContent('#error');
  assert.match(error, /it needs the Occupancy mode/);
  assert.doesNotMatch(error, /--/);
  assert.equal(await page.textContent('#hint'),
               'These boards show only which squares are occupied: follow them with the Occupancy mode.');

  // Camera frames in Snapshots mode.
  const frames = feedFile('frames.txt', gamePositions(['--camera', '--annotate', '--random', '6', '--seed', '2']));
  await followOnPage(frames, 'snapshots');
  assert.equal(await page.textContent('#hint'), 'These look like camera frames: follow them with the Camera mode.');

  // A feed followed, then an empty box: nothing of the feed is left.
  await followOnPage(feedFile('opera2.txt', gamePositions(['--fen', path.join(games, 'opera.san')])), 'snapshots');
  assert.ok((await moveEntries()).length > 0);
  assert.equal(await page.$eval('#hint', (h) => h.hidden), true);
  await page.fill('#feed', '');
  await page.click('#follow');
  assert.equal(await page.textContent('#error'), 'The feed is empty: paste boards, open a file or try a sample.');
  assert.equal(await page.$$eval('#moves button', (b) => b.length), 0);
  assert.equal(await page.textContent('#pgn'), '');
  assert.equal(await page.textContent('#where'), 'Nothing followed yet.');
  assert.equal(await page.$eval('#slider', (s) => s.disabled), true);
  assert.equal(await page.$$eval('#seen-board use', (u) => u.length), 0);
});

test('flipping turns both boards round; on a phone nothing runs off the side', async () => {
  const file = feedFile('immortal.txt',
                        gamePositions(['--placement', '--changes', path.join(games, 'immortal.san')]));
  await followOnPage(file, 'live');
  const corner = (board) => page.$eval(`#${board} text`, (t) => t.textContent);
  assert.equal(await corner('game-board'), '8');
  await page.click('#flip');
  assert.equal(await corner('game-board'), '1');
  assert.equal(await corner('seen-board'), '1');
  await page.click('#flip');

  // A board of the feed for a person to look at.
  const events = nativeEvents(file, { mode: 'live' });
  const underWay = events.filter((e) => e.event === 'state' && e.state === 'move_under_way');
  await goTo(underWay[Math.floor(underWay.length / 2)].line - 1);
  await page.screenshot({ path: path.join(webBuild, 'page.png'), fullPage: true });

  await page.setViewportSize({ width: 390, height: 844 });
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
  await page.screenshot({ path: path.join(webBuild, 'page-phone.png'), fullPage: true });
  await page.setViewportSize({ width: 1366, height: 900 });
});
