// The page: reads the feed, hands it to the follower (WebAssembly), keeps
// what each board gave, and draws it. Everything about the game comes from
// the follower; this script only draws and navigates.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);

  // Piece shapes on a 100 by 100 square; elements of class "d" are details,
  // drawn in the colour that stands out on the piece.
  const SHAPES = {
    p: '<rect x="28" y="78" width="44" height="10" rx="3"/>' +
       '<path d="M36 78C37 66 41 58 45 54H55C59 58 63 66 64 78Z"/>' +
       '<rect x="37" y="50" width="26" height="7" rx="3.5"/>' +
       '<circle cx="50" cy="37" r="12"/>',
    r: '<rect x="24" y="78" width="52" height="10" rx="3"/>' +
       '<path d="M33 78L36 46H64L67 78Z"/>' +
       '<path d="M29 46V23H38V30H45.5V23H54.5V30H62V23H71V46Z"/>' +
       '<path class="d" d="M37 68H63"/>',
    n: '<rect x="26" y="78" width="50" height="10" rx="3"/>' +
       '<path d="M33 78C33 69 38 63 45 58C39 60 31 62 26 60C20 58 19 52 22 48L40 28L44 15L51 24' +
       'C63 27 71 41 70 57L69 78Z"/>' +
       '<path class="d" d="M53 27C62 31 66 43 65 57"/>' +
       '<circle class="d dot" cx="40" cy="36" r="2.8"/>' +
       '<circle class="d dot" cx="25.5" cy="52.5" r="1.6"/>',
    b: '<rect x="24" y="80" width="52" height="8" rx="3"/>' +
       '<path d="M38 80C40 74 42 70 42 66H58C58 70 60 74 62 80Z"/>' +
       '<ellipse cx="50" cy="66" rx="13" ry="4.5"/>' +
       '<path d="M50 20C63 29 68 43 62 57C60 61 56 62 50 62C44 62 40 61 38 57C32 43 37 29 50 20Z"/>' +
       '<circle cx="50" cy="15" r="5"/>' +
       '<path class="d" d="M57 31L47 45"/>',
    q: '<rect x="22" y="79" width="56" height="9" rx="3"/>' +
       '<path d="M30 79L21 36L35 54L38 29L45 51L50 25L55 51L62 29L65 54L79 36L70 79Z"/>' +
       '<circle cx="21" cy="32" r="5"/><circle cx="38" cy="25" r="5"/>' +
       '<circle cx="50" cy="20" r="5"/><circle cx="62" cy="25" r="5"/>' +
       '<circle cx="79" cy="32" r="5"/>' +
       '<path class="d" d="M31 70H69"/>',
    k: '<rect x="22" y="79" width="56" height="9" rx="3"/>' +
       '<path d="M47 9H53V17H61V23H53V35H47V23H39V17H47Z"/>' +
       '<ellipse cx="50" cy="45" rx="7" ry="10"/>' +
       '<path d="M30 79C20 64 22 46 36 45C44 44 48 50 50 56C52 50 56 44 64 45C78 46 80 64 70 79Z"/>' +
       '<path class="d" d="M31 70H69"/>',
  };
  const PIECE_NAMES = { p: 'pawn', n: 'knight', b: 'bishop', r: 'rook', q: 'queen', k: 'king' };
  const FILES = 'abcdefgh';

  // What the follower says of the feed (its records made as boards are
  // shown), and where the page stands.
  let run = null;
  let at = 0;
  let turned = false;
  let downloadUrl = null;
  let engine = null;

  function escapeHtml(text) {
    return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  }

  function definePieces() {
    const defs = [];
    for (const [letter, shape] of Object.entries(SHAPES)) {
      defs.push(`<symbol id="pc-${letter.toUpperCase()}" viewBox="0 0 100 100" class="piece white">${shape}</symbol>`);
      defs.push(`<symbol id="pc-${letter}" viewBox="0 0 100 100" class="piece black">${shape}</symbol>`);
    }
    // A board that sees only occupancy: a token for "a piece is here".
    defs.push('<symbol id="pc-x" viewBox="0 0 100 100" class="piece token">' +
              '<circle cx="50" cy="50" r="27"/><circle class="d" cx="50" cy="50" r="15"/></symbol>');
    $('pieces').innerHTML = defs.join('');
    const style = document.createElement('style');
    style.textContent =
      '.piece * { stroke-width: 3; stroke-linejoin: round; stroke-linecap: round; }' +
      '.piece.white * { fill: #fdfcf8; stroke: #23272c; }' +
      '.piece.black * { fill: #2c3137; stroke: #121417; }' +
      '.piece.token * { fill: #56616b; stroke: #2b3137; }' +
      '.piece .d { fill: none; }' +
      '.piece.white .d { stroke: #23272c; }' +
      '.piece.black .d { stroke: #e6e1d6; stroke-width: 2.5; }' +
      '.piece.token .d { stroke: #9aa6b0; }' +
      '.piece.white .dot { fill: #23272c; stroke: none; }' +
      '.piece.black .dot { fill: #e6e1d6; stroke: none; }';
    document.head.appendChild(style);
  }

  // Square names and cells: index 0 is a8, 63 is h1, as a FEN reads.
  function squareIndex(name) {
    return (8 - Number(name[1])) * 8 + FILES.indexOf(name[0]);
  }

  function placementCells(placement) {
    const cells = [];
    for (const ch of placement) {
      if (ch === '/') continue;
      if (ch >= '1' && ch <= '8') for (let i = 0; i < Number(ch); ++i) cells.push('');
      else cells.push(ch);
    }
    return cells;
  }

  function boardCells(record) {
    if (record.occupancy) return Array.from(record.board, (c) => (c === '1' ? 'x' : ''));
    return placementCells(record.board);
  }

  function pieceName(letter) {
    if (letter === 'x') return 'a piece';
    const white = letter === letter.toUpperCase();
    return `a ${white ? 'white' : 'black'} ${PIECE_NAMES[letter.toLowerCase()]}`;
  }

  // One board: cells, squares to highlight (the last move), marked squares
  // ({index: class}) and faded pieces to show what should stand there.
  function drawBoard(svg, cells, { highlight = [], marks = {}, ghosts = {} } = {}) {
    const shapes = [];
    for (let row = 0; row < 8; ++row) {
      for (let col = 0; col < 8; ++col) {
        const file = turned ? 7 - col : col;
        const line = turned ? 7 - row : row;  // 0: rank 8
        const index = line * 8 + file;
        const x = col * 100;
        const y = row * 100;
        const dark = (file + line) % 2 === 1;
        shapes.push(`<rect x="${x}" y="${y}" width="100" height="100" class="${dark ? 'dark' : 'light'}"/>`);
        if (highlight.includes(index)) shapes.push(`<rect x="${x}" y="${y}" width="100" height="100" class="last"/>`);
        if (marks[index]) {
          shapes.push(`<rect x="${x + 3.5}" y="${y + 3.5}" width="93" height="93" rx="4" class="mark ${marks[index]}" data-square="${FILES[file]}${8 - line}"/>`);
        }
        if (ghosts[index] && !cells[index]) {
          shapes.push(`<use href="#pc-${ghosts[index]}" x="${x}" y="${y}" width="100" height="100" class="ghost"/>`);
        }
        if (cells[index]) shapes.push(`<use href="#pc-${cells[index]}" x="${x}" y="${y}" width="100" height="100"/>`);
        const on = dark ? 'on-dark' : 'on-light';
        if (col === 0) shapes.push(`<text x="${x + 5}" y="${y + 20}" class="coord ${on}">${8 - line}</text>`);
        if (row === 7) shapes.push(`<text x="${x + 84}" y="${y + 94}" class="coord ${on}">${FILES[file]}</text>`);
      }
    }
    svg.innerHTML = shapes.join('');
  }

  // ---- Following ----

  function decode(record, index) {
    return {
      index,
      line: record.line,
      board: record.board,
      occupancy: record.occupancy,
      fen: record.fen,
      turnedRound: record.turned_round,
      end: record.end,
      state: JSON.parse(record.state),
      events: record.events.map((e) => Object.assign(JSON.parse(e.json), { listing: e.listing, note: e.note })),
    };
  }

  // The record of board `index`, made the first time it is shown.
  function recordAt(index) {
    let record = run.records.get(index);
    if (!record) {
      record = decode(run.follower.record(index), index);
      run.records.set(index, record);
    }
    return record;
  }

  const LISTED = new Set(['move', 'correction', 'takeback', 'new_game', 'resume', 'unexplained']);
  const MODE_NAMES = { snapshots: 'Snapshots', live: 'Live', occupancy: 'Occupancy', camera: 'Camera' };

  // The follower's messages in the page's words: its modes and options, not
  // replay's flags.
  function pageWords(text) {
    return String(text)
      .replace(/--live --occupancy/g, 'the Occupancy mode')
      .replace(/--live --camera/g, 'the Camera mode')
      .replace(/\(--start FEN gives another\)/g, '(Start from gives another)')
      .replace(/--start FEN/g, 'a Start from position')
      .replace(/--start/g, 'the Start from position')
      .replace(/--live/g, 'the Live mode')
      .replace(/--strict/g, 'Stop at the first board that fits nothing');
  }

  // Forgets what the last Follow showed.
  function clearResults() {
    if (run && run.follower) run.follower.delete();
    run = null;
    showError('');
    showHint('');
    $('moves').innerHTML = '';
    $('listing').textContent = '';
    $('diagnoses').innerHTML = '';
    $('no-diagnoses').hidden = false;
    $('pgn').textContent = '';
    showPgn();
    const slider = $('slider');
    slider.max = '0';
    slider.value = '0';
    slider.disabled = true;
    go(0);
  }

  function follow() {
    const text = $('feed').value;
    const mode = $('mode').value;
    clearResults();
    if (!text.trim()) {
      showError('The feed is empty: paste boards, open a file or try a sample.');
      return;
    }
    const follower = new engine.Follower(mode, $('start').value.trim(), $('flip-input').checked,
                                         $('strict').checked, $('promote').value, $('tags').value);
    const problem = follower.problem();
    if (problem) {
      follower.delete();
      showError(pageWords(problem));
      return;
    }
    const pushed = follower.push(text);
    follower.finish();
    const listed = follower.listed().map((e) =>
      Object.assign(JSON.parse(e.json), { board: e.board, listing: e.listing, note: e.note }));
    run = { follower, count: follower.boards(), records: new Map(), listed, error: pushed.error,
            passed: [...pushed.passed], pgn: follower.pgn(), mode };
    if (run.error) {
      showError(`Line ${run.error.line}: ${pageWords(run.error.reason)}` +
                (run.count ? ' (the boards before it are followed)' : ''));
    }
    // A hint where the feed looks like one for another mode.
    if ((run.error && run.count === 0) || run.passed.length ||
        listed.some((e) => e.event === 'unexplained')) {
      // Its first lines, whole.
      const head = text.length <= 16384 ? text : text.slice(0, 16384).replace(/[^\n]*$/, '');
      showHint(engine.feedHint(head, mode));
    }
    buildMoves();
    buildDiagnoses();
    showPgn();
    const slider = $('slider');
    slider.max = String(Math.max(0, run.count - 1));
    slider.disabled = run.count < 2;
    go(run.count - 1);
  }

  function showHint(text) {
    $('hint').textContent = text ? `${text[0].toUpperCase()}${text.slice(1)}.` : '';
    $('hint').hidden = !text;
  }

  function showError(text) {
    $('error').textContent = text;
    $('error').hidden = !text;
  }

  // ---- The move list ----

  // The moves each game holds at the end of the feed: a correction replaces
  // the move it corrects, a takeback drops the moves after it.
  function playedMoves() {
    const games = new Map();
    for (const e of run.listed) {
      const game = games.get(e.game);
      switch (e.event) {
        case 'new_game': games.set(e.game, { start: e, moves: [] }); break;
        case 'move':
        case 'correction':
          if (!game) break;
          game.moves.length = e.ply - 1;
          game.moves.push(e);
          break;
        case 'takeback': if (game) game.moves.length = e.ply; break;
        case 'resume': games.delete(e.dropped); break;
        default: break;
      }
    }
    return games;
  }

  function moveEntry(e, lastSide, everyChange) {
    const white = e.side === 'white';
    const number = white ? `${e.move_number}.` : (lastSide === 'white' && e.event === 'move' ? '' : `${e.move_number}\u2026`);
    let cls = 'move-entry';
    let html = `${number ? `<span class="num">${number}</span>` : ''}<span class="san">${escapeHtml(e.san)}</span>`;
    if (e.event === 'correction' && everyChange) {
      cls += ' correction';
      html += `<span class="replaced" title="replaced">${escapeHtml(e.replaces_san)}</span><span class="tag">corrected</span>`;
    }
    if (e.inferred) {
      cls += ' inferred';
      html += '<span class="tag">inferred</span>';
    }
    return [cls, html];
  }

  function gameEntry(e) {
    const from = e.from === 'board' && e.game > 1 ? 'from the board seen' : '';
    return `Game ${e.game}${from ? ` <small>${from}</small>` : ''}`;
  }

  // The moves played, or with "every change" every move, correction,
  // takeback and fault as the feed gave them.
  function buildMoves() {
    const items = [];
    const entry = (board, cls, html, title) =>
      items.push(`<li><button type="button" class="${cls}" data-record="${board}"${title ? ` title="${escapeHtml(title)}"` : ''}>${html}</button></li>`);
    const everyChange = $('every-change').checked;
    if (!everyChange) {
      for (const game of playedMoves().values()) {
        entry(game.start.board, 'line-entry game-entry', gameEntry(game.start), game.start.listing.trim());
        let lastSide = null;
        for (const e of game.moves) {
          entry(e.board, ...moveEntry(e, lastSide, false), e.listing.trim());
          lastSide = e.side;
        }
      }
    } else {
      let lastSide = null;
      for (const e of run.listed) {
        switch (e.event) {
          case 'new_game':
            entry(e.board, 'line-entry game-entry', gameEntry(e), e.listing.trim());
            lastSide = null;
            break;
          case 'move':
          case 'correction':
            entry(e.board, ...moveEntry(e, lastSide, true), e.listing.trim());
            lastSide = e.side;
            break;
          case 'takeback':
            entry(e.board, 'line-entry takeback', `\u21B6 Taken back to ply ${e.ply}`, e.listing.trim());
            lastSide = null;
            break;
          case 'resume':
            entry(e.board, 'line-entry takeback', `Game ${e.game} goes on (game ${e.dropped} dropped)`, '');
            lastSide = null;
            break;
          case 'unexplained':
            entry(e.board, 'line-entry fault', '\u26A0 A board that fits nothing', e.note);
            lastSide = null;
            break;
          default:
            break;
        }
      }
    }
    $('moves').innerHTML = items.join('');
    $('listing').textContent =
      (run.count && recordAt(0).turnedRound ? "# boards seen from Black's side: turned round\n" : '') +
      run.listed.map((e) => e.listing).join('');
    if (run.count) go(at);
  }

  function buildDiagnoses() {
    const items = [];
    for (const e of run.listed) {
      if (e.event !== 'unexplained') continue;
      items.push(`<li><button type="button" data-record="${e.board}">${escapeHtml(pageWords(e.note))}` +
                 `<span class="where">board ${e.board + 1}, line ${e.line}</span></button></li>`);
    }
    for (const passed of run.passed) {
      items.push(`<li><button type="button" data-record="${Math.max(0, boardAtLine(passed.line))}">` +
                 `${escapeHtml(pageWords(passed.reason))}<span class="where">line ${passed.line}: passed over</span></button></li>`);
    }
    if (run.error) {
      items.push(`<li><button type="button" data-record="${Math.max(0, run.count - 1)}">` +
                 `${escapeHtml(pageWords(run.error.reason))}<span class="where">line ${run.error.line}: following ended here</span></button></li>`);
    }
    $('diagnoses').innerHTML = items.join('');
    $('no-diagnoses').hidden = items.length > 0;
  }

  // The last board read before a line.
  function boardAtLine(line) {
    let low = 0;
    let high = run.count - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (recordAt(middle).line <= line && !recordAt(middle).end) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // ---- The PGN ----

  function showPgn() {
    const pgn = run ? run.pgn : '';
    $('pgn').textContent = pgn;
    const empty = !pgn;
    $('copy').disabled = empty;
    const link = $('download');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = empty ? null : URL.createObjectURL(new Blob([pgn], { type: 'application/x-chess-pgn' }));
    link.href = downloadUrl || '#';
    link.setAttribute('aria-disabled', String(empty));
    $('copied').textContent = empty ? 'No game yet.' : '';
  }

  async function copyPgn() {
    const text = $('pgn').textContent;
    try {
      await navigator.clipboard.writeText(text);
    } catch (_) {
      const range = document.createRange();
      range.selectNodeContents($('pgn'));
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      document.execCommand('copy');
      selection.removeAllRanges();
    }
    $('copied').textContent = 'Copied.';
    setTimeout(() => { $('copied').textContent = ''; }, 2000);
  }

  // ---- One board of the feed ----

  // The last move that led to this board's position: the latest event at or
  // before this board that changed the game.
  function lastMove(index) {
    for (let i = run.listed.length - 1; i >= 0; --i) {
      const e = run.listed[i];
      if (e.board > index) continue;
      if (e.event === 'move' || e.event === 'correction') return [squareIndex(e.uci.slice(0, 2)), squareIndex(e.uci.slice(2, 4))];
      if (LISTED.has(e.event)) return [];
    }
    return [];
  }

  function go(index) {
    if (!run || run.count === 0) {
      drawBoard($('game-board'), placementCells('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR'));
      drawBoard($('seen-board'), []);
      $('state').className = 'state';
      $('state').textContent = run ? 'Nothing followed' : 'Waiting for a feed';
      $('state-words').textContent = run ? 'The feed gave no board the follower could take.'
        : 'Paste a feed or try a sample, then Follow.';
      $('fixes').innerHTML = '';
      $('notes').innerHTML = '';
      $('where').textContent = run ? 'No board followed.' : 'Nothing followed yet.';
      $('game-fen').textContent = '';
      $('to-move').textContent = '';
      $('legend').hidden = true;
      for (const id of ['first', 'prev', 'next', 'last']) $(id).disabled = true;
      return;
    }
    at = Math.max(0, Math.min(run.count - 1, index));
    const record = recordAt(at);

    // The squares to mark: where the board differs from the game now, and
    // those of a diagnosis made at this board.
    const state = record.state.state;
    const marks = {};
    const ghosts = {};
    const mark = (squares, cls) => {
      for (const s of squares) {
        const i = squareIndex(s.square);
        marks[i] = cls;
        if (s.expected !== '-' && s.seen !== 'x') ghosts[i] = s.expected;
      }
    };
    mark(record.state.squares, state === 'move_under_way' ? 'busy' : 'fault');
    const diagnoses = record.events.filter((e) => e.event === 'unexplained');
    for (const e of diagnoses) mark(e.squares, 'fault');

    const fenFields = record.fen.split(' ');
    const faint = {};
    for (const [i, cls] of Object.entries(marks)) faint[i] = `${cls} faint`;
    drawBoard($('game-board'), placementCells(fenFields[0]), { highlight: lastMove(at), marks: faint });
    drawBoard($('seen-board'), boardCells(record), { marks, ghosts });
    $('game-board').setAttribute('aria-label', `The game's position: ${record.fen}`);
    $('game-fen').textContent = record.fen;
    $('to-move').textContent = `${fenFields[1] === 'w' ? 'White' : 'Black'} to move`;
    const legend = $('legend');
    legend.hidden = Object.keys(marks).length === 0;
    legend.innerHTML = state === 'move_under_way' && diagnoses.length === 0
      ? '<i class="busy"></i>differs from the game: a move under way'
      : '<i></i>differs from the game';

    $('slider').value = String(at);
    const total = run.count;
    $('where').innerHTML = record.end
      ? `<b>End of the feed</b> · after board ${total - 1} of ${total - 1}`
      : `<b>Board ${at + 1}</b> of ${recordAt(total - 1).end ? total - 1 : total} · line ${record.line}`;
    $('first').disabled = $('prev').disabled = at === 0;
    $('last').disabled = $('next').disabled = at === total - 1;

    showState(record, diagnoses);
    for (const button of document.querySelectorAll('#moves button, #diagnoses button')) {
      const r = Number(button.dataset.record);
      button.classList.toggle('now', r === at);
      button.classList.toggle('ahead', r > at);
      if (r === at) button.setAttribute('aria-current', 'step');
      else button.removeAttribute('aria-current');
    }
    // With no entry at this board, the latest before it is the game so far.
    const latest = $('moves').querySelector('button.now') ? null : lastBefore($('moves'), at);
    for (const button of document.querySelectorAll('#moves button.latest')) button.classList.remove('latest');
    if (latest) latest.classList.add('latest');
    keepInView($('moves'), $('moves').querySelector('button.now') || latest);
  }

  function lastBefore(list, index) {
    let found = null;
    for (const button of list.querySelectorAll('button')) if (Number(button.dataset.record) <= index) found = button;
    return found;
  }

  // Scrolls a list, not the page, to show an entry.
  function keepInView(list, item) {
    if (!item) return;
    const top = item.offsetTop - list.offsetTop;
    const bottom = top + item.offsetHeight;
    if (top < list.scrollTop) list.scrollTop = top - 4;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight + 4;
  }

  function showState(record, diagnoses) {
    const state = record.state.state;
    const squares = record.state.squares;
    const words = {
      in_step: ['In step', 'The board shows the game\u2019s position.'],
      move_under_way: ['Move under way', `${squares.length === 1 ? 'One square differs' : `${squares.length} squares differ`} from the game while a move is made.`],
      out_of_step: ['Out of step', 'The board is neither the game nor a move under way. To put it right:'],
    }[state];
    const box = $('state');
    box.className = `state ${state}`;
    box.textContent = words[0];
    $('state-words').textContent = words[1];
    $('fixes').innerHTML = state === 'in_step' ? '' : squares.map((s) => `<li>${fixWords(s, state)}</li>`).join('');
    const notes = diagnoses.map((e) => `<p>${escapeHtml(pageWords(e.note))}</p>`);
    if (run.error && at === run.count - 1) {
      notes.push(`<p>Line ${run.error.line}: ${escapeHtml(pageWords(run.error.reason))}; following ended there.</p>`);
    }
    $('notes').innerHTML = notes.join('');
  }

  function fixWords(s, state) {
    const square = `<span class="sq">${s.square}</span>`;
    if (state === 'move_under_way') {
      if (s.seen === '-') return `${square}: ${pieceName(s.expected)} lifted`;
      if (s.expected === '-') return `${square}: ${pieceName(s.seen)} set down`;
      return `${square}: ${pieceName(s.seen)} where the game has ${pieceName(s.expected)}`;
    }
    if (s.seen === '-') return `${square}: put ${pieceName(s.expected)} there`;
    if (s.expected === '-') return `${square}: take ${pieceName(s.seen)} off`;
    if (s.seen === 'x') return `${square}: should hold ${pieceName(s.expected)}`;
    return `${square}: replace ${pieceName(s.seen)} by ${pieceName(s.expected)}`;
  }

  // ---- Input ----

  function loadSamples() {
    const select = $('sample');
    for (const block of document.querySelectorAll('script.sample')) {
      const text = block.textContent.replace(/^\n/, '');
      const first = text.split('\n')[0];
      const option = document.createElement('option');
      option.value = block.dataset.name;
      option.textContent = first.startsWith('#') ? first.replace(/^#\s*/, '') : block.dataset.name;
      option.dataset.mode = block.dataset.mode;
      option.dataset.feed = text;
      select.appendChild(option);
    }
    select.addEventListener('change', () => {
      const option = select.selectedOptions[0];
      if (!option || !option.value) return;
      $('feed').value = option.dataset.feed;
      $('mode').value = option.dataset.mode;
      select.value = '';
      if (engine) follow();
    });
  }

  function step(delta) {
    if (run && run.count) go(at + delta);
  }

  function wire() {
    $('follow').addEventListener('click', follow);
    $('file').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (!file) return;
      $('feed').value = await file.text();
      event.target.value = '';
      if (engine) follow();
    });
    $('slider').addEventListener('input', (event) => go(Number(event.target.value)));
    $('first').addEventListener('click', () => go(0));
    $('prev').addEventListener('click', () => step(-1));
    $('next').addEventListener('click', () => step(1));
    $('last').addEventListener('click', () => go(Infinity));
    $('flip').addEventListener('click', () => {
      turned = !turned;
      $('flip').setAttribute('aria-pressed', String(turned));
      go(at);
    });
    $('copy').addEventListener('click', copyPgn);
    $('every-change').addEventListener('change', () => { if (run) buildMoves(); });
    const jump = (event) => {
      const button = event.target.closest('button[data-record]');
      if (button) go(Number(button.dataset.record));
    };
    $('moves').addEventListener('click', jump);
    $('diagnoses').addEventListener('click', jump);
    document.addEventListener('keydown', (event) => {
      const target = event.target;
      if (target.closest('textarea, input, select') || event.altKey || event.ctrlKey || event.metaKey) return;
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -1, ArrowDown: 1 };
      if (event.key in moves) step(moves[event.key]);
      else if (event.key === 'Home') go(0);
      else if (event.key === 'End') go(Infinity);
      else return;
      event.preventDefault();
    });
  }

  definePieces();
  loadSamples();
  wire();
  go(0);
  createMoveHandler().then((module) => {
    engine = module;
    $('follow').disabled = false;
    $('loading').remove();
  }, (error) => {
    $('loading').textContent = `The follower could not start: ${error}`;
  });
})();
