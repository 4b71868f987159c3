// The page's follower under node (WEB_BUILD/follower.js, as make web builds
// it), a whole feed pushed, finished and its PGN made, as the page does on
// Follow: the Evergreen game as every change of an occupancy board, and the
// five test games as FEN lines, each 20 times over. Medians of ROUNDS runs
// (after one to warm up), and the size of the page. The feeds come from
// game_positions beside REPLAY's build.
// Usage: node bench/page_throughput.mjs WEB_BUILD BUILD [ROUNDS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [webBuild, build, roundsArg] = process.argv.slice(2);
if (!webBuild || !build) {
  console.error('usage: node bench/page_throughput.mjs WEB_BUILD BUILD [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsArg || 5);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const games = path.join(root, 'tests/games');
const positions = (args) =>
  execFileSync(path.join(build, 'game_positions'), args, { encoding: 'utf8' });

const repeat = (text, times) => Array(times).fill(text).join('');
const feeds = [
  { name: 'occupancy, Evergreen every change', mode: 'occupancy',
    text: repeat(positions(['--changes', '--occupancy', path.join(games, 'evergreen.san')]), 20) },
  { name: 'snapshots, five games as FEN lines', mode: 'snapshots',
    text: repeat(['opera', 'century', 'special', 'immortal', 'evergreen']
      .map((game) => positions(['--fen', path.join(games, `${game}.san`)])).join(''), 20) },
];

const require = createRequire(import.meta.url);
const module = await require(path.resolve(webBuild, 'follower.js'))();

function followOnce(feed) {
  const follower = new module.Follower(feed.mode, '', false, false, '', '');
  try {
    const start = process.hrtime.bigint();
    follower.push(feed.text);
    follower.finish();
    const pgn = follower.pgn();
    const took = Number(process.hrtime.bigint() - start) / 1e6;
    return { took, boards: follower.boards(), pgn };
  } finally {
    follower.delete();
  }
}

for (const feed of feeds) {
  const first = followOnce(feed);
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const run = followOnce(feed);
    if (run.pgn !== first.pgn) throw new Error(`${feed.name}: the PGN changed between runs`);
    times.push(run.took);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor((times.length - 1) / 2)];
  console.log(`page ${feed.name}, ${first.boards} boards: median ${median.toFixed(0)} ms ` +
              `(${times[0].toFixed(0)} .. ${times[times.length - 1].toFixed(0)}, ${rounds} runs)`);
}
const size = fs.statSync(path.join(webBuild, 'index.html')).size;
console.log(`page ${path.join(webBuild, 'index.html')}: ${size.toLocaleString('en')} bytes`);
